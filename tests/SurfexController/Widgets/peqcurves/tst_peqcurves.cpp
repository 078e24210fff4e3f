// The parametric-EQ graph's maths: each band type's response at sample
// frequencies against its closed form, the width (Q) limits, the notch depth,
// the shelves, the pixel mapping, band curves and their dB sum.

#undef QT_NO_CAST_FROM_ASCII

#include "BrixPEQCurves.h"
#include "ZKNetValueConversions.h"

#include <QtTest/QtTest>

#include <cmath>

using namespace BrixPEQCurves;

namespace {

// Gain words count 256 steps to the dB around an offset that IntToUWORD adds, so 12 dB goes in as
// 3072 and -6 dB as -1536. The int conversion cuts towards zero, which loses nothing for the whole
// dB values used here.
UWORD Gain(double dB)
{
    return IntToUWORD(int(dB * 256));
}

// A frequency code holds a rounded frequency, so tests that need the band's true centre decode
// this word again instead of using 1000.
const UWORD k1k = FrequencyToUWORD(1000);

} // namespace

class tst_PEQCurves : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void responseAtSampleFrequencies_data();
    void responseAtSampleFrequencies();
    void widthLimits_data();
    void widthLimits();
    void mapping();
    void bellCurvePeaksAtItsColumn();
    void notchColumnReachesItsDepth();
    void drawnShelvesFollowTheAnalogueShelf_data();
    void drawnShelvesFollowTheAnalogueShelf();
    void combinedCurveIsTheDbSum();
    void combinedLeavesOutCurvesOfAnotherLength();
};

// Each row is one band and one sample point. Width is Q times 256, so 512 means Q 2, and ratio
// places the sample relative to the band's own frequency, with 2.0 being an octave up.
void tst_PEQCurves::responseAtSampleFrequencies_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("gainDb");
    QTest::addColumn<double>("ratio"); // sample frequency / f0
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");

    // Bell, Q 2: 1 + A^2 ... closed form at x = f / f0: |H|^2 = ((1-x^2)^2 +
    // (xA/Q)^2) / ((1-x^2)^2 + (x/Q)^2); symmetric in log frequency.
    QTest::newRow("bell +12 at f0") << 1 << 512 << 12.0 << 1.0 << 12.0 << 0.01;
    // With A = 3.981, x = 2 and Q = 2 the numerator is 9 + 15.85 and the denominator 9 + 1. The
    // quotient 2.485 is 3.953 dB.
    QTest::newRow("bell +12 an octave up") << 1 << 512 << 12.0 << 2.0 << 3.953 << 0.01;
    QTest::newRow("bell +12 an octave down") << 1 << 512 << 12.0 << 0.5 << 3.953 << 0.01;
    QTest::newRow("bell +12 far away") << 1 << 512 << 12.0 << 100.0 << 0.0 << 0.02;
    // A cut mirrors the boost of the same size. Putting A = 0.251 into the boost formula would
    // give 9.063 / 10 an octave up, only about -0.43 dB, where the next row expects -3.953.
    QTest::newRow("bell -12 at f0") << 1 << 512 << -12.0 << 1.0 << -12.0 << 0.01;
    QTest::newRow("bell -12 an octave up") << 1 << 512 << -12.0 << 2.0 << -3.953 << 0.01;
    QTest::newRow("bell 0 dB is flat") << 1 << 512 << 0.0 << 1.3 << 0.0 << 0.001;
    // The generic peaking rule (type 0 and unknown codes) also peaks at A.
    QTest::newRow("type 0 +12 at f0") << 0 << 512 << 12.0 << 1.0 << 12.0 << 0.01;
    QTest::newRow("code 9 -6 at f0") << 9 << 512 << -6.0 << 1.0 << -6.0 << 0.01;
    QTest::newRow("type 0 far away") << 0 << 512 << 12.0 << 100.0 << 0.0 << 0.05;
    // Shelves: the analogue first-order shelf with its corner at f0, half the
    // gain (in dB) there. Low shelf |H|^2 = (x^2 + A) / (x^2 + 1/A), high shelf
    // |H|^2 = (A^2 x^2 + A) / (x^2 + A), x = f / f0, A the linear gain.
    QTest::newRow("low shelf +12 far below") << 2 << 512 << 12.0 << 0.001 << 12.0 << 0.01;
    // With A = 3.981 and x = 0.5 this is 4.231 / 0.5012 = 8.442, or 9.2645 dB. The octave above
    // has the remaining 2.7355 dB, since the curve is symmetric about half the gain.
    QTest::newRow("low shelf +12 an octave below") << 2 << 512 << 12.0 << 0.5 << 9.2645 << 0.01;
    QTest::newRow("low shelf +12 at f0") << 2 << 512 << 12.0 << 1.0 << 6.0 << 0.01;
    QTest::newRow("low shelf +12 an octave above") << 2 << 512 << 12.0 << 2.0 << 2.7355 << 0.01;
    QTest::newRow("low shelf +12 far above") << 2 << 512 << 12.0 << 1000.0 << 0.0 << 0.01;
    QTest::newRow("low shelf -6 an octave below") << 2 << 512 << -6.0 << 0.5 << -4.7552 << 0.01;
    QTest::newRow("low shelf -6 at f0") << 2 << 512 << -6.0 << 1.0 << -3.0 << 0.01;
    QTest::newRow("high shelf +12 far below") << 3 << 512 << 12.0 << 0.001 << 0.0 << 0.01;
    // The high shelf is the low shelf mirrored about f0, so the two octave values change places.
    QTest::newRow("high shelf +12 an octave below") << 3 << 512 << 12.0 << 0.5 << 2.7355 << 0.01;
    QTest::newRow("high shelf +12 at f0") << 3 << 512 << 12.0 << 1.0 << 6.0 << 0.01;
    QTest::newRow("high shelf +12 an octave above") << 3 << 512 << 12.0 << 2.0 << 9.2645 << 0.01;
    QTest::newRow("high shelf +12 far above") << 3 << 512 << 12.0 << 1000.0 << 12.0 << 0.01;
    // The fixed shelves are -9 dB whatever the gain word says.
    QTest::newRow("fixed low shelf far below") << 17 << 512 << 12.0 << 0.001 << -9.0 << 0.01;
    // The corner rule holds for the fixed shelves too: half of -9 dB at f0, although the gain word
    // says +12.
    QTest::newRow("fixed low shelf at f0") << 17 << 512 << 12.0 << 1.0 << -4.5 << 0.01;
    QTest::newRow("fixed high shelf far above") << 18 << 512 << 6.0 << 1000.0 << -9.0 << 0.01;
    QTest::newRow("fixed high shelf far below") << 18 << 512 << 6.0 << 0.001 << 0.0 << 0.01;
    // Second-order Butterworth low- and high-pass; gain and width ignored.
    QTest::newRow("low-pass at f0") << 4 << 512 << 12.0 << 1.0 << -3.0103 << 0.01;
    // At x = 10 the power is 1 / (1 + 10^4), which is -40 dB within the tolerance. Width and gain
    // differ from the neighbouring rows to show that neither counts.
    QTest::newRow("low-pass a decade up") << 4 << 3000 << -6.0 << 10.0 << -40.0 << 0.01;
    QTest::newRow("low-pass far below") << 4 << 512 << 12.0 << 0.01 << 0.0 << 0.01;
    QTest::newRow("high-pass at f0") << 10 << 0 << 12.0 << 1.0 << -3.0103 << 0.01;
    QTest::newRow("high-pass a decade down") << 10 << 512 << 0.0 << 0.1 << -40.0 << 0.01;
    QTest::newRow("high-pass far above") << 10 << 512 << 0.0 << 100.0 << 0.0 << 0.01;
    // Notch: -40 dB at f0, nearly nothing an octave away; the gain is ignored.
    QTest::newRow("notch at f0") << 16 << 512 << 12.0 << 1.0 << -40.0 << 0.01;
    // The notch is much narrower than a bell of the same width word. A second-order notch with Q 2
    // would leave 9 / 10 of the power here, about -0.46 dB.
    QTest::newRow("notch an octave up") << 16 << 512 << 12.0 << 2.0 << -0.025 << 0.005;
    // All-passes are flat.
    QTest::newRow("first-order all-pass") << 21 << 512 << 12.0 << 2.0 << 0.0 << 1e-9;
    QTest::newRow("second-order all-pass at f0") << 22 << 512 << 12.0 << 1.0 << 0.0 << 1e-9;
    QTest::newRow("second-order all-pass off f0") << 22 << 512 << -9.0 << 0.3 << 0.0 << 1e-9;
}

void tst_PEQCurves::responseAtSampleFrequencies()
{
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(double, gainDb);
    QFETCH(double, ratio);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    // Decoded from the word, so that ratio 1.0 falls on the band's real centre. Using 1000 would
    // sample slightly beside it, which matters most for the narrow notch.
    const double f0 = UWORDToFrequency(k1k);
    const double got = BandResponseDb(type, k1k, UWORD(width), Gain(gainDb), f0 * ratio);
    // An absolute tolerance is needed because many rows expect 0 dB, where the relative comparison
    // of QCOMPARE is of no use.
    QVERIFY2(std::abs(got - expected) <= tolerance,
             qPrintable(QString("got %1 dB, expected %2").arg(got).arg(expected)));
}

void tst_PEQCurves::widthLimits_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("q");
    QTest::addColumn<double>("octaveUpDb"); // bell +12 dB, an octave above f0
    // Q is width / 256, held between 0.5 and 12, so 0, 127 and 128 all give 0.5, and 3072 and
    // everything above give 12. At Q 0.5 an octave up, (9 + 253.6) / (9 + 16) = 10.5, which is
    // 10.213 dB.
    QTest::newRow("0") << 0 << 0.5 << 10.213;
    QTest::newRow("127") << 127 << 0.5 << 10.213;
    QTest::newRow("128") << 128 << 0.5 << 10.213;
    QTest::newRow("768") << 768 << 3.0 << 2.301;
    QTest::newRow("3072") << 3072 << 12.0 << 0.194;
    QTest::newRow("3073") << 3073 << 12.0 << 0.194;
    QTest::newRow("65535") << 65535 << 12.0 << 0.194;
}

void tst_PEQCurves::widthLimits()
{
    QFETCH(int, width);
    QFETCH(double, q);
    QFETCH(double, octaveUpDb);
    QCOMPARE(QFromWidth(UWORD(width)), q);
    // Checks that the response itself keeps the limits, and not only the conversion function.
    const double got = BandResponseDb(1, k1k, UWORD(width), Gain(12), UWORDToFrequency(k1k) * 2.0);
    QVERIFY2(std::abs(got - octaveUpDb) < 0.01, qPrintable(QString::number(got)));
}

void tst_PEQCurves::mapping()
{
    QCOMPARE(FrequencyToX(20.0, 1000), 0);
    QCOMPARE(FrequencyToX(20000.0, 1000), 999); // the code truncates just below 20 kHz
    // Before it is cut to a column, the position is within 0.0001 of the right edge. Just under
    // 1000 becomes column 999 above.
    QVERIFY(std::abs(FrequencyToXFraction(20000.0) - 1.0) < 1e-4);
    QVERIFY(std::abs(XToFrequency(0, 1000) - 20.0) < 0.01);
    QVERIFY(std::abs(XToFrequency(1000, 1000) - 20000.0) < 1.0);
    // Positions beyond the item are held at its edges, so a column outside cannot give a frequency
    // outside 20 Hz to 20 kHz.
    QCOMPARE(XToFrequency(5000, 1000), XToFrequency(1000, 1000));
    QCOMPARE(XToFrequency(-40, 1000), XToFrequency(0, 1000));
    QCOMPARE(GainToY(20, 400), 0.0);
    QCOMPARE(GainToY(0, 400), 200.0);
    QCOMPARE(GainToY(-20, 400), 400.0);
    // The item's height spans +20 dB at the top to -20 dB at the bottom, so y = (20 - gain) / 40 *
    // height. For 12 dB and 400 that is 8 / 40 * 400 = 80.
    QCOMPARE(GainToY(12, 400), 80.0);
    QCOMPARE(YToGain(80, 400), 12.0);
    QCOMPARE(YToGain(400, 400), -20.0);
}

void tst_PEQCurves::bellCurvePeaksAtItsColumn()
{
    const double W = 1000, H = 400;
    const tCurve curve = ComputeBandCurve(1, k1k, 512, Gain(12), W, H);
    // Columns 0 to 1000 make 1001 points. Two more on the 0 dB line, first right and then left,
    // close the outline so that it can be filled.
    QCOMPARE(curve.size(), 1003);
    QCOMPARE(curve.at(1001), QPointF(W, H / 2));
    QCOMPARE(curve.at(1002), QPointF(0, H / 2));
    int peak = 0;
    for (int i = 0; i <= 1000; ++i) {
        QCOMPARE(curve.at(i).x(), double(i));
        // y grows downwards, so the smallest y is the highest gain.
        if (curve.at(i).y() < curve.at(peak).y())
            peak = i;
    }
    // One column of slack covers the cut from a fractional position to a whole column and the
    // rounding in the frequency code.
    QVERIFY2(std::abs(peak - FrequencyToX(1000, W)) <= 1, qPrintable(QString::number(peak)));
    QVERIFY2(std::abs(curve.at(peak).y() - 0.2 * H) < 0.5,
             qPrintable(QString::number(curve.at(peak).y())));
    // The edges lie a factor of about 20 or more from the band's frequency, where the bell has
    // almost returned to 0 dB.
    QVERIFY(std::abs(curve.at(0).y() - H / 2) < 1.0);
    QVERIFY(std::abs(curve.at(1000).y() - H / 2) < 1.0);
    // A fractional width: every whole column below W + 1, so 0 .. 100, then two.
    QCOMPARE(ComputeBandCurve(1, k1k, 512, Gain(12), 99.5, H).size(), 103);
}

void tst_PEQCurves::notchColumnReachesItsDepth()
{
    const double W = 1000, H = 400;
    const tCurve curve = ComputeBandCurve(16, k1k, 512, Gain(0), W, H);
    const int column = FrequencyToX(UWORDToFrequency(k1k), W);
    // -40 dB is 1.5 heights down, below the item.
    QVERIFY2(std::abs(curve.at(column).y() - 1.5 * H) < 0.01 * H,
             qPrintable(QString::number(curve.at(column).y())));
    // A y of 0.6 heights is -4 dB. The 1000 columns cover three decades, so 20 columns are a
    // factor of about 1.15 in frequency, and the notch has to be nearly over by then.
    QVERIFY(curve.at(column - 20).y() < 0.6 * H);
    QVERIFY(std::abs(curve.at(0).y() - H / 2) < 1.0);
}

void tst_PEQCurves::drawnShelvesFollowTheAnalogueShelf_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("gainDb"); // what the gain word says
    QTest::addColumn<double>("shelfDb"); // the shelf drawn
    QTest::newRow("low shelf +12") << 2 << 12.0 << 12.0;
    QTest::newRow("low shelf -9") << 2 << -9.0 << -9.0;
    QTest::newRow("high shelf +12") << 3 << 12.0 << 12.0;
    QTest::newRow("high shelf -6") << 3 << -6.0 << -6.0;
    // The gain word says +6 here, so a shelf drawn from it would go up instead of down to -9.
    QTest::newRow("fixed low shelf") << 17 << 6.0 << -9.0;
    QTest::newRow("fixed high shelf") << 18 << 6.0 << -9.0;
}

void tst_PEQCurves::drawnShelvesFollowTheAnalogueShelf()
{
    QFETCH(int, type);
    QFETCH(double, gainDb);
    QFETCH(double, shelfDb);
    // Every column of the drawn curve against the first-order analogue shelf
    // whose corner (half the gain in dB) is the band's frequency.
    const double W = 1000, H = 400;
    const UWORD code = FrequencyToUWORD(500);
    const double f0 = UWORDToFrequency(code);
    const double A = std::pow(10.0, shelfDb / 20.0);
    const bool low = type == 2 || type == 17;
    const tCurve curve = ComputeBandCurve(type, code, 512, Gain(gainDb), W, H);
    // Stops at column W, because the two closing points after it lie on the 0 dB line and not on
    // the response.
    for (int i = 0; i <= int(W); ++i) {
        const double x = XToFrequency(i, W) / f0;
        // At the corner, x = 1, both forms reduce to A, so the power ratio is A and the level is
        // half the shelf's gain in dB.
        const double power
            = low ? (x * x + A) / (x * x + 1.0 / A) : (A * A * x * x + A) / (x * x + A);
        const double expected = 10.0 * std::log10(power);
        const double drawn = YToGain(curve.at(i).y(), H);
        QVERIFY2(
            std::abs(drawn - expected) < 1e-6,
            qPrintable(
                QString("column %1: %2 dB drawn, %3 expected").arg(i).arg(drawn).arg(expected)));
    }
    // The corner: half the shelf in the band's own column.
    const int corner = FrequencyToX(f0, W);
    // The band's column is cut to a whole number and can lie up to one column, about 0.7 % in
    // frequency, below the corner, hence the wider tolerance.
    QVERIFY(std::abs(YToGain(curve.at(corner).y(), H) - shelfDb / 2) < 0.05);
}

void tst_PEQCurves::combinedCurveIsTheDbSum()
{
    const double W = 500, H = 200;
    const tCurve boost = ComputeBandCurve(1, k1k, 512, Gain(6), W, H);
    const tCurve cut = ComputeBandCurve(1, k1k, 512, Gain(-6), W, H);
    const tCurve shelf = ComputeBandCurve(2, FrequencyToUWORD(100), 512, Gain(9), W, H);

    tCurve flat;
    // Adding to an empty curve takes over the band's points as they are, so a caller needs no flat
    // curve to start from.
    AddToCombinedCurve(flat, boost, H);
    QCOMPARE(flat, boost);
    AddToCombinedCurve(flat, cut, H);
    // Equal boost and cut cancel at every column only because a cut is the exact mirror of a
    // boost. The loop includes the closing points, which have to stay on the 0 dB line as well.
    for (const QPointF &p : flat)
        QVERIFY2(std::abs(p.y() - H / 2) < 1e-6, qPrintable(QString::number(p.y())));

    tCurve sum;
    AddToCombinedCurve(sum, boost, H);
    AddToCombinedCurve(sum, shelf, H);
    for (int i = 0; i < sum.size() - 2; ++i) {
        const double dB = YToGain(sum.at(i).y(), H);
        // Gains add up as distances from the middle line. At height 200, +6 dB is y 70 and +9 dB
        // is y 55, and their sum of +15 dB is y 25.
        const double expected = YToGain(boost.at(i).y(), H) + YToGain(shelf.at(i).y(), H);
        QVERIFY(std::abs(dB - expected) < 1e-9);
    }
    QCOMPARE(sum.at(sum.size() - 2), QPointF(W, H / 2));
    QCOMPARE(sum.last(), QPointF(0, H / 2));
}

void tst_PEQCurves::combinedLeavesOutCurvesOfAnotherLength()
{
    tCurve combined = ComputeBandCurve(1, k1k, 512, Gain(6), 100, 100);
    const tCurve before = combined;
    // A width of 100 gives 103 points and a width of 120 gives 123. Points pair up by index, so a
    // curve of another length has no matching columns and is left out whole.
    AddToCombinedCurve(combined, ComputeBandCurve(1, k1k, 512, Gain(6), 120, 100), 100);
    QCOMPARE(combined, before);
    AddToCombinedCurve(combined, tCurve {QPointF(0, 0), QPointF(1, 1)}, 100);
    QCOMPARE(combined, before);
}

QTEST_GUILESS_MAIN(tst_PEQCurves)
#include "tst_peqcurves.moc"
