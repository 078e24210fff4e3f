/*
 * Checks the names of the channel colour codes, the conversion between RGB and lightness, chroma
 * and hue, and the blending of two colours. Blend tests measure a result's hue with the helper's
 * own RgbToLch, so they rest on the reference values and the round trip checked before them.
 * Tolerances are needed because QColor results are built from whole channel steps. Hues are
 * compared on a circle, where 359 and 1 are 2 degrees apart.
 */
#include "ChannelColourHelper.h"
#include "TraceCapture.h"

#include <QtTest/QtTest>

#include <cmath>

namespace {

// Rounds to the nearest channel step instead of cutting, which keeps the hue of the result closer
// to the one asked for.
QColor FromLch(double L, double c, double h)
{
    double r, g, b;
    cChannelColourHelper::LchToRgb(L, c, h, r, g, b);
    return QColor(int(std::lround(r)), int(std::lround(g)), int(std::lround(b)));
}

// A colour without chroma has no hue and gives NaN, as the white and black rows expect.
// Comparisons with NaN are false, so a blend that lost its hue fails the hue tests.
double HueOf(const QColor &colour)
{
    double L, c, h;
    cChannelColourHelper::RgbToLch(colour.red(), colour.green(), colour.blue(), L, c, h);
    return h;
}

// Distance of two hues on the circle, in degrees.
double HueDistance(double a, double b)
{
    // For 350 and 10 the difference is 340, more than half the circle, so the distance is 360 -
    // 340 = 20.
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// The tolerance covers red, green and blue only; alpha must match exactly.
bool Near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && a.alpha() == b.alpha();
}

} // namespace

class tst_ChannelColours : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void channelColourNames_data();
    void channelColourNames();
    void knownLchValues_data();
    void knownLchValues();
    void roundTripOnAGrid();
    void blendEnds_data();
    void blendEnds();
    void blendWithItselfKeepsTheColour();
    void blendWithAGreyEndTakesTheOtherHue();
    void greysBlendToGreys();
    void hueTakesTheShortWay_data();
    void hueTakesTheShortWay();
    void factorOutsideTheUnitRange();
};

void tst_ChannelColours::channelColourNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("report");

    // The position in this array is the code, so the order is part of the expectation.
    const char *names[]
        = {"darkgrey", "red", "green", "yellow", "blue", "magenta", "cyan", "lightgrey"};
    for (int code = 0; code < 8; ++code)
        QTest::addRow("%d", code) << code << QString::fromLatin1(names[code]) << QString();
    // 8 and -1 lie just outside the valid range on either side; both fall back to the name of code
    // 0 and are reported.
    QTest::newRow("8") << 8 << QStringLiteral("darkgrey")
                       << QStringLiteral("ERROR: Un-known channel colour 8");
    QTest::newRow("-1") << -1 << QStringLiteral("darkgrey")
                        << QStringLiteral("ERROR: Un-known channel colour -1");
}

void tst_ChannelColours::channelColourNames()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, report);

    QString result;
    const QStringList messages = CaptureTraceMessages(
        [&] { result = cChannelColourHelper::ChannelColourToQString(code); });
    QCOMPARE(result, name);
    // A name must also be one that Qt can turn into a colour.
    QVERIFY(QColor::isValidColorName(result));
    // An empty report column means that no message may appear at all, so valid codes must stay
    // silent.
    QCOMPARE(messages, report.isEmpty() ? QStringList() : QStringList {report});
}

void tst_ChannelColours::knownLchValues_data()
{
    // Reference values of CIE L*a*b* (D65) for sRGB primaries and greys.
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("L");
    QTest::addColumn<double>("c");
    QTest::addColumn<double>("h");

    // With zero chroma the hue is undefined, which the NaN in the last column stands for.
    QTest::newRow("white") << QColor(255, 255, 255) << 100.0 << 0.0 << qQNaN();
    QTest::newRow("black") << QColor(0, 0, 0) << 0.0 << 0.0 << qQNaN();
    QTest::newRow("red") << QColor(255, 0, 0) << 53.2408 << 104.5518 << 39.9990;
    QTest::newRow("green") << QColor(0, 255, 0) << 87.7347 << 119.7759 << 136.0160;
    QTest::newRow("blue") << QColor(0, 0, 255) << 32.2970 << 133.8076 << 306.2849;
}

void tst_ChannelColours::knownLchValues()
{
    QFETCH(QColor, colour);
    QFETCH(double, L);
    QFETCH(double, c);
    QFETCH(double, h);

    double gotL, gotC, gotH;
    cChannelColourHelper::RgbToLch(colour.red(), colour.green(), colour.blue(), gotL, gotC, gotH);
    QVERIFY2(std::fabs(gotL - L) < 0.01, qPrintable(QString::number(gotL)));
    QVERIFY2(std::fabs(gotC - c) < 0.02, qPrintable(QString::number(gotC)));
    // NaN is unequal even to itself, so an expected NaN needs its own check instead of a
    // difference.
    if (std::isnan(h))
        QVERIFY2(std::isnan(gotH), qPrintable(QString::number(gotH)));
    else
        QVERIFY2(std::fabs(gotH - h) < 0.02, qPrintable(QString::number(gotH)));
}

void tst_ChannelColours::roundTripOnAGrid()
{
    int worst = 0;
    // Steps of 15 hit 255 exactly and give 18 levels a channel, 5832 colours in all. Black and
    // white are among them, so LchToRgb is also given a NaN hue.
    for (int r = 0; r <= 255; r += 15) {
        for (int g = 0; g <= 255; g += 15) {
            for (int b = 0; b <= 255; b += 15) {
                double L, c, h, r2, g2, b2;
                cChannelColourHelper::RgbToLch(r, g, b, L, c, h);
                cChannelColourHelper::LchToRgb(L, c, h, r2, g2, b2);
                // The fraction is cut off, so a difference of 1.9 counts as 1 and the limit below
                // admits anything under 2.
                const int error
                    = int(std::max({std::fabs(r2 - r), std::fabs(g2 - g), std::fabs(b2 - b)}));
                // Only a new worst case is checked, since an error no larger than an earlier one
                // has passed already.
                if (error > worst) {
                    worst = error;
                    QVERIFY2(worst <= 1,
                             qPrintable(QStringLiteral("%1,%2,%3 came back as %4,%5,%6")
                                            .arg(r)
                                            .arg(g)
                                            .arg(b)
                                            .arg(r2)
                                            .arg(g2)
                                            .arg(b2)));
                }
            }
        }
    }
}

void tst_ChannelColours::blendEnds_data()
{
    QTest::addColumn<QColor>("from");
    QTest::addColumn<QColor>("to");

    QTest::newRow("green to red") << QColor(0, 200, 0) << QColor(220, 0, 0);
    QTest::newRow("yellow to blue") << QColor(230, 220, 20) << QColor(20, 40, 200);
    // This row and the next two have one end without a hue, and the blend must still arrive at
    // both ends.
    QTest::newRow("red to grey") << QColor(220, 30, 30) << QColor(128, 128, 128);
    QTest::newRow("white to blue") << QColor(255, 255, 255) << QColor(0, 0, 255);
    QTest::newRow("blue to black") << QColor(0, 0, 255) << QColor(0, 0, 0);
    // Alpha has no tolerance in Near, so the blend must give exactly 40 at factor 0 and 240 at
    // factor 1.
    QTest::newRow("alpha") << QColor(0, 200, 0, 40) << QColor(220, 0, 0, 240);
}

void tst_ChannelColours::blendEnds()
{
    QFETCH(QColor, from);
    QFETCH(QColor, to);

    QVERIFY2(Near(cChannelColourHelper::BlendColours(from, to, 0.0), from, 1),
             qPrintable(cChannelColourHelper::BlendColours(from, to, 0.0).name()));
    QVERIFY2(Near(cChannelColourHelper::BlendColours(from, to, 1.0), to, 1),
             qPrintable(cChannelColourHelper::BlendColours(from, to, 1.0).name()));
}

void tst_ChannelColours::blendWithItselfKeepsTheColour()
{
    const QColor colours[] = {QColor(12, 34, 56), QColor(250, 128, 7), QColor(90, 200, 160),
                              QColor(255, 255, 255), QColor(0, 0, 0)};
    for (const QColor &colour : colours) {
        for (double factor : {0.0, 0.3, 0.5, 1.0}) {
            const QColor blended = cChannelColourHelper::BlendColours(colour, colour, factor);
            // Truncation can take a channel one step down, never up.
            QVERIFY(colour.red() - blended.red() >= 0 && colour.red() - blended.red() <= 1);
            QVERIFY(colour.green() - blended.green() >= 0 && colour.green() - blended.green() <= 1);
            QVERIFY(colour.blue() - blended.blue() >= 0 && colour.blue() - blended.blue() <= 1);
        }
    }
}

void tst_ChannelColours::blendWithAGreyEndTakesTheOtherHue()
{
    const QColor red(220, 30, 30);
    const QColor grey(128, 128, 128);
    const double redHue = HueOf(red);
    // The factors stop short of 0 and 1 because a blend that is fully grey has no hue to measure.
    for (double factor : {0.1, 0.5, 0.9}) {
        const QColor towardsGrey = cChannelColourHelper::BlendColours(red, grey, factor);
        const QColor fromGrey = cChannelColourHelper::BlendColours(grey, red, factor);
        // Near the grey end little chroma is left, and one channel step turns the hue noticeably,
        // hence the margin of 3 degrees.
        QVERIFY2(HueDistance(HueOf(towardsGrey), redHue) < 3.0, qPrintable(towardsGrey.name()));
        QVERIFY2(HueDistance(HueOf(fromGrey), redHue) < 3.0, qPrintable(fromGrey.name()));
    }
}

void tst_ChannelColours::greysBlendToGreys()
{
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // Starts below 0 so that black, the first step, also counts as an increase.
    int previous = -1;
    for (int step = 0; step <= 10; ++step) {
        const QColor grey = cChannelColourHelper::BlendColours(black, white, step / 10.0);
        QVERIFY(std::abs(grey.red() - grey.green()) <= 1);
        QVERIFY(std::abs(grey.green() - grey.blue()) <= 1);
        // Each tenth must be strictly brighter than the one before, so a blend that stands still
        // or turns back fails.
        QVERIFY2(grey.red() > previous, qPrintable(grey.name()));
        previous = grey.red();
    }
}

void tst_ChannelColours::hueTakesTheShortWay_data()
{
    QTest::addColumn<double>("fromHue");
    QTest::addColumn<double>("toHue");
    QTest::addColumn<double>("middleHue");

    // The short way is 20 degrees through 0; a plain average of the two numbers would give 180,
    // the opposite hue.
    QTest::newRow("350 to 10") << 350.0 << 10.0 << 0.0;
    QTest::newRow("10 to 350") << 10.0 << 350.0 << 0.0;
    // The ends are less than 180 apart, so here the plain average is right.
    QTest::newRow("100 to 200") << 100.0 << 200.0 << 150.0;
    // The numbers differ by 240, so the short way is 120 degrees upwards: 300 + 60 = 360, which is
    // 0.
    QTest::newRow("300 to 60") << 300.0 << 60.0 << 0.0;
}

void tst_ChannelColours::hueTakesTheShortWay()
{
    QFETCH(double, fromHue);
    QFETCH(double, toHue);
    QFETCH(double, middleHue);

    // Moderate chroma keeps both ends inside the sRGB gamut.
    const QColor from = FromLch(60.0, 30.0, fromHue);
    const QColor to = FromLch(60.0, 30.0, toHue);
    const QColor middle = cChannelColourHelper::BlendColours(from, to, 0.5);
    QVERIFY2(HueDistance(HueOf(middle), middleHue) < 4.0,
             qPrintable(QString::number(HueOf(middle))));
    for (double factor : {0.25, 0.75}) {
        const double hue = HueOf(cChannelColourHelper::BlendColours(from, to, factor));
        const double span = HueDistance(fromHue, toHue);
        // A hue on the short arc is no farther from either end than the ends are from each other.
        // From 350 to 10 the span is 20; the long way round would give 265 at factor 0.25, which
        // is 85 from the start.
        QVERIFY2(HueDistance(hue, fromHue) <= span + 4.0 && HueDistance(hue, toHue) <= span + 4.0,
                 qPrintable(QString::number(hue)));
    }
}

void tst_ChannelColours::factorOutsideTheUnitRange()
{
    const QColor from(60, 120, 60, 200);
    const QColor to(80, 160, 80, 200);
    // The factor is not limited to 1: 2.0 carries on past the second colour, so green rises above
    // 160. Alpha is equal at both ends and therefore stays 200.
    const QColor beyond = cChannelColourHelper::BlendColours(from, to, 2.0);
    QVERIFY(beyond.isValid());
    QCOMPARE(beyond.alpha(), 200);
    QVERIFY(beyond.green() > to.green());

    const QColor clamped
        = cChannelColourHelper::BlendColours(QColor(0, 0, 200), QColor(0, 0, 255), 4.0);
    // QColor is invalid when a channel is outside 0 to 255, so this holds only if the helper
    // limits the channels of a blend that goes beyond full blue.
    QVERIFY(clamped.isValid());
    QVERIFY(clamped.blue() <= 255 && clamped.red() >= 0);

    // An alpha driven outside 0..255 gives no colour at all.
    QVERIFY(!cChannelColourHelper::BlendColours(QColor(0, 0, 0, 0), QColor(0, 0, 0, 255), 2.0)
                 .isValid());
    // Carried on in a straight line, alpha would be 255 - 2 * 255 = -255 here and 510 in the check
    // above.
    QVERIFY(!cChannelColourHelper::BlendColours(QColor(0, 0, 0, 255), QColor(0, 0, 0, 0), 2.0)
                 .isValid());
}

// Colours are plain values, so the tests run without an application object.
QTEST_APPLESS_MAIN(tst_ChannelColours)
#include "tst_channelcolours.moc"
