// The meter views in a real window: after a reading of L dB the bar meter's
// cover ends where the level puts it (vertical and horizontal), the
// gain-reduction bar shows red or grey from the top down by the reduction,
// the chromatic lamp shows the widget's colour, a meter over a picture darkens
// the picture's rows on the cover's side of the level's edge and leaves the
// others as the picture alone shows them, and the clip item rebuilds its
// vertices only when its level or size changes. A demo meter drawn beside
// them moves on its own and is never probed.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "ConfigTestKit.h"
#include "EmbeddedAssets.h"
#include "ImageProperty.h"
#include "MeterClipItem.h"
#include "ViewTestKit.h"
#include "WidgetXml.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetChromaticMeterWidget.h"
#include "ZKNetGRMeterWidget.h"
#include "ZKNetMeterDriver.h"
#include "ZKNetMeterWidget.h"
#include "ZKNetTestKit.h"

#include <QtCore/QDir>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QImage>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using namespace ViewTestKit;

namespace {

int Brightness(QColor c)
{
    return std::max({c.red(), c.green(), c.blue()});
}

QStringList sQmlWarnings;
QtMessageHandler sPreviousHandler = nullptr;

void RecordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && (message.contains(".qml:") || message.contains("qrc:/")))
        sQmlWarnings << message;
    sPreviousHandler(type, context, message);
}

} // namespace

class tst_MeterViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void barCoverEndsAtTheLevel_data();
    void barCoverEndsAtTheLevel();
    void gainReductionBar_data();
    void gainReductionBar();
    void chromaticLamp();
    void pictureDimmedAboveTheLevel();
    void pictureCoverEdgeRows_data();
    void pictureCoverEdgeRows();
    void coverRebuiltOnlyWhenItMoves();

private:
    QQuickItem *CreateItem(const QString &file, cWidget *widget, const QRectF &box);
    QImage Grab(const QString &name);

    std::unique_ptr<cTestKernel> mKernel;
    QQmlEngine mEngine;
    cViewHost mHost;
    cPlainTestConfig mConfig;
    std::unique_ptr<QQuickWindow> mWindow;
    std::vector<std::unique_ptr<QQuickItem>> mItems;
    std::vector<std::unique_ptr<cWidget>> mWidgets;
};

void tst_MeterViews::initTestCase()
{
    sPreviousHandler = qInstallMessageHandler(RecordWarnings);
    RegisterEmbeddedAssets();
    cMeterClipItem::RegisterQmlType();
    qRegisterMetaType<cFontProperty *>("cFontProperty*");
    mKernel = std::make_unique<cTestKernel>();
    mHost.mConfig = &mConfig;
    InstallHost(mEngine, mHost);
    mWindow = std::make_unique<QQuickWindow>();
    QVERIFY(ShowWindow(*mWindow, QSize(600, 500), Qt::white));
    QDir().mkpath(SURFEX_SCREENSHOT_DIR);
}

void tst_MeterViews::cleanup()
{
    mItems.clear();
    mWidgets.clear();
    QVERIFY2(sQmlWarnings.isEmpty(), qPrintable(sQmlWarnings.join('\n')));
}

QQuickItem *tst_MeterViews::CreateItem(const QString &file, cWidget *widget, const QRectF &box)
{
    mWidgets.emplace_back(widget);
    PlaceWidget(*widget, box, mWindow->size());
    QQuickItem *item = CreateView(mEngine, file, widget, mWindow->contentItem());
    if (item)
        mItems.emplace_back(item);
    return item;
}

QImage tst_MeterViews::Grab(const QString &name)
{
    return ViewTestKit::Grab(*mWindow, QStringLiteral(SURFEX_SCREENSHOT_DIR), name);
}

void tst_MeterViews::barCoverEndsAtTheLevel_data()
{
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<float>("level");
    for (const char *orientation : {"vertical", "horizontal"}) {
        for (float level : {-25.5f, -11.0f, 0.0f, 9.0f})
            QTest::addRow("%s %g dB", orientation, double(level)) << orientation << level;
    }
}

void tst_MeterViews::barCoverEndsAtTheLevel()
{
    QFETCH(QString, orientation);
    QFETCH(float, level);
    const bool vertical = orientation == "vertical";
    auto *meter = MakeWidget<cZKNetMeterWidgetKorvo>(
                      1, mConfig,
                      "orientation=\"" + orientation + "\" meterRadius=\"0\" textLabel=\"In 1\"")
                      .release();
    const QRectF box = vertical ? QRectF(100, 60, 40, 290) : QRectF(60, 200, 290, 40);
    QVERIFY(CreateItem("qrc:/Widgets/ZKNetMeter.qml", meter, box));
    // A demo meter beside it, never probed: it moves on its own.
    auto *demo = MakeWidget<cZKNetMeterWidgetTessel>(2, mConfig, "").release();
    demo->StartDemoMode();
    QVERIFY(CreateItem("qrc:/Widgets/ZKNetMeter.qml", demo, QRectF(450, 60, 30, 200)));

    meter->GetMeterDriver()->SetValue(level);
    // The lit part is the fraction (L + 40) / 58 of the bar from its bottom
    // (vertical) or its left end (horizontal).
    const double lit = (double(level) + 40.0) / 58.0;
    const double length = 290;
    QTest::qWait(100);
    const QImage image = Grab("meter-" + orientation + "-" + QString::number(level));

    for (double across : {0.3, 0.5, 0.7}) {
        for (double offset : {-4.0, 4.0}) {
            // offset < 0: into the dark cover; > 0: into the lit part.
            QPointF probe;
            if (vertical) {
                const double edge = box.top() + length * (1 - lit);
                probe = QPointF(box.left() + box.width() * across, edge + offset);
            } else {
                const double edge = box.left() + length * lit;
                probe = QPointF(edge - offset, box.top() + box.height() * across);
            }
            const QColor colour = image.pixelColor(probe.toPoint());
            if (offset < 0)
                QVERIFY2(
                    Brightness(colour) < 70,
                    qPrintable(
                        QString("%1 at %2,%3").arg(colour.name()).arg(probe.x()).arg(probe.y())));
            else
                QVERIFY2(
                    Brightness(colour) > 110,
                    qPrintable(
                        QString("%1 at %2,%3").arg(colour.name()).arg(probe.x()).arg(probe.y())));
        }
    }
    // The lit part's colour is the gradient's at that height: green below +2 dB.
    const QPointF lowIn = vertical ? QPointF(box.center().x(), box.bottom() - 5)
                                   : QPointF(box.left() + 5, box.center().y());
    const QColor low = image.pixelColor(lowIn.toPoint());
    QVERIFY2(low.green() > 100 && low.red() < 60 && low.blue() < 60, qPrintable(low.name()));
    // The label lies under the content.
    QQuickItem *label = FindItem(mItems.front().get(), "meterLabel");
    QVERIFY(label);
    const QRectF labelBox = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
    QVERIFY(labelBox.top() >= box.bottom() - 1);
}

void tst_MeterViews::gainReductionBar_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<float>("level");
    QTest::newRow("on, 10 dB") << true << 8.0f;
    QTest::newRow("on, 20 dB") << true << -2.0f;
    QTest::newRow("off, 5 dB") << false << 13.0f;
}

void tst_MeterViews::gainReductionBar()
{
    QFETCH(bool, on);
    QFETCH(float, level);
    auto *meter = MakeWidget<cZKNetGRMeterWidgetKorvo>(3, mConfig, "meterRadius=\"0\"").release();
    const QRectF box(200, 50, 40, 300);
    QVERIFY(CreateItem("qrc:/Widgets/ZKNetGRMeter.qml", meter, box));
    meter->GetOnOffDriver()->SetValueFromNetwork(on);
    meter->GetMeterDriver()->SetValue(level);
    QTest::qWait(100);
    const QImage image = Grab(QString("grmeter-%1-%2").arg(on ? "on" : "off").arg(level));
    // Lit from the top down by (18 - v) / 25 of the bar, dark below.
    const double edge = box.top() + box.height() * (18.0 - double(level)) / 25.0;
    const int x = int(box.center().x());
    const QColor lit = image.pixelColor(x, int(edge - 4));
    const QColor dark = image.pixelColor(x, int(edge + 4));
    if (on)
        QVERIFY2(lit.red() > 200 && lit.green() < 40 && lit.blue() < 40, qPrintable(lit.name()));
    else
        QVERIFY2(std::abs(lit.red() - 128) < 20 && std::abs(lit.green() - 128) < 20
                     && std::abs(lit.blue() - 128) < 20,
                 qPrintable(lit.name()));
    QVERIFY2(Brightness(dark) < 40, qPrintable(dark.name()));
}

void tst_MeterViews::chromaticLamp()
{
    auto *lamp
        = MakeWidget<cZKNetChromaticMeterWidgetKorvo>(4, mConfig, "textLabel=\"\"").release();
    lamp->GetOnImageProperty()->setStringValue("_basic");
    const QRectF box(300, 100, 80, 80);
    QVERIFY(CreateItem("qrc:/Widgets/ZKNetChromaticMeter.qml", lamp, box));
    for (const auto &[level, expected] :
         {std::pair<float, QRgb>(20.0f, 0xD35400), std::pair<float, QRgb>(-78.0f, 0x001326),
          std::pair<float, QRgb>(3.0f, 0xF1C40F)}) {
        lamp->GetMeterDriver()->SetValue(level);
        QTest::qWait(50);
        const QImage image = Grab(QString("chromatic-%1").arg(level));
        const QColor shown = image.pixelColor(box.center().toPoint());
        const QColor want(expected);
        QVERIFY2(std::abs(shown.red() - want.red()) <= 2
                     && std::abs(shown.green() - want.green()) <= 2
                     && std::abs(shown.blue() - want.blue()) <= 2,
                 qPrintable(shown.name() + " for " + want.name()));
    }
}

void tst_MeterViews::pictureDimmedAboveTheLevel()
{
    // Over a picture the cover is seen only through the picture's outline.
    auto *meter = MakeWidget<cZKNetMeterWidgetKorvo>(6, mConfig,
                                                     "onImageResourceId=\"default_led_on_0\" "
                                                     "showMeterScale=\"off\"")
                      .release();
    const QRectF box(100, 60, 60, 290);
    QQuickItem *item = CreateItem("qrc:/Widgets/ZKNetMeter.qml", meter, box);
    QVERIFY(item);
    QVERIFY(WaitForPictures(*mWindow, item)); // the picture, rendered again at its size
    QCOMPARE(FindItem(item, "meterPicture")->property("status").toInt(), 1);
    meter->GetMeterDriver()->SetValue(18.0f);
    QTest::qWait(100);
    const QImage full = Grab("meter-picture-18");
    meter->GetMeterDriver()->SetValue(-11.0f);
    QTest::qWait(100);
    const QImage half = Grab("meter-picture--11");
    const QPoint upper = QPointF(box.center().x(), box.top() + box.height() * 0.3).toPoint();
    const QPoint lower = QPointF(box.center().x(), box.top() + box.height() * 0.7).toPoint();
    // Above the level the picture is dimmed to a fifth; below it is untouched.
    QVERIFY2(Brightness(full.pixelColor(upper)) > 60, qPrintable(full.pixelColor(upper).name()));
    QVERIFY2(Brightness(half.pixelColor(upper)) < Brightness(full.pixelColor(upper)) * 0.5,
             qPrintable(half.pixelColor(upper).name() + " " + full.pixelColor(upper).name()));
    QCOMPARE(half.pixelColor(lower).name(), full.pixelColor(lower).name());
    // The window's white around the picture's outline stays white.
    QCOMPARE(half.pixelColor(QPoint(int(box.left()) + 1, int(box.top()) + 1)).name(),
             full.pixelColor(QPoint(int(box.left()) + 1, int(box.top()) + 1)).name());
}

void tst_MeterViews::pictureCoverEdgeRows_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<float>("clear");
    QTest::addColumn<float>("level");
    // The place of the edge along the bar, from its top (its maxDb end), and
    // whether the cover lies above it (a bar meter) or below it (gain reduction).
    QTest::addColumn<double>("edge");
    QTest::addColumn<bool>("coverAbove");
    for (const char *orientation : {"vertical", "horizontal"}) {
        for (float level : {-30.6f, -11.0f, 3.3f, 12.0f})
            QTest::addRow("meter %s %g dB", orientation, double(level))
                << "qrc:/Widgets/ZKNetMeter.qml" << orientation << 18.0f << level
                << (18.0 - double(level)) / 58.0 << true;
    }
    for (float level : {8.2f, -2.5f})
        QTest::addRow("gain reduction %g", double(level))
            << "qrc:/Widgets/ZKNetGRMeter.qml"
            << "vertical" << -7.0f << level << (18.0 - double(level)) / 25.0 << false;
}

void tst_MeterViews::pictureCoverEdgeRows()
{
    // The bar's rows across the edge, compared with the same picture without a
    // cover: dimmed to a fifth (a tenth for gain reduction) on the cover's side,
    // as they were on the other, the edge itself within a row of the level's.
    QFETCH(QString, view);
    QFETCH(QString, orientation);
    QFETCH(float, clear);
    QFETCH(float, level);
    QFETCH(double, edge);
    QFETCH(bool, coverAbove);
    const bool vertical = orientation == "vertical";
    const QString attributes = "onImageResourceId=\"default_btn_off_0\" showMeterScale=\"off\" "
                               "orientation=\""
        + orientation + "\"";
    std::unique_ptr<cWidget> made;
    cZKNetMeterDriver *driver = nullptr;
    if (view.contains("GR")) {
        auto meter = MakeWidget<cZKNetGRMeterWidgetKorvo>(7, mConfig, attributes);
        meter->GetOnOffDriver()->SetValueFromNetwork(true);
        driver = meter->GetMeterDriver();
        made = std::move(meter);
    } else {
        auto meter = MakeWidget<cZKNetMeterWidgetKorvo>(7, mConfig, attributes);
        driver = meter->GetMeterDriver();
        made = std::move(meter);
    }
    // At fractional places, so that the edge falls between pixel rows.
    const QRectF box = vertical ? QRectF(100.4, 40.3, 50, 310.6) : QRectF(40.3, 200.4, 310.6, 50);
    QQuickItem *item = CreateItem(view, made.release(), box);
    QVERIFY(item);
    QQuickItem *bar = FindItem(item, view.contains("GR") ? "grMeterBar" : "meterBar");
    QVERIFY(bar);
    QTest::qWait(1200); // the picture and its re-rasterising timer
    driver->SetValue(clear);
    QTest::qWait(100);
    const QString name = QString("meter-cover-%1-%2-%3")
                             .arg(view.contains("GR") ? "gr" : "bar", orientation)
                             .arg(level);
    const QImage lit = Grab(name + "-clear");
    driver->SetValue(level);
    QTest::qWait(100);
    const QImage shown = Grab(name);

    const double length = bar->height();
    const double across = bar->width() * 0.5;
    const double dim = coverAbove ? 0.2 : 0.1;
    int covered = 0;
    int kept = 0;
    for (double along = 1.5; along < length - 1.0; along += 1.0) {
        // Pixels along the bar's middle, in the bar's own coordinates (its end
        // rows left out: they are shared with the window's background).
        const QPoint at = bar->mapToScene(QPointF(across, along)).toPoint();
        const int before = Brightness(lit.pixelColor(at));
        const int now = Brightness(shown.pixelColor(at));
        if (before < 30)
            continue; // the picture's outline: too dark to tell
        const double past = along - edge * length; // > 0: below the edge
        const bool underCover = coverAbove ? past < 0 : past > 0;
        if (std::abs(past) <= 1.0)
            continue; // the edge row, blended
        const QString where = QString("%1 px along (edge at %2): %3 for %4")
                                  .arg(along)
                                  .arg(edge * length)
                                  .arg(now)
                                  .arg(before);
        if (underCover) {
            QVERIFY2(std::abs(now - before * dim) <= 3, qPrintable(where));
            ++covered;
        } else {
            QVERIFY2(std::abs(now - before) <= 2, qPrintable(where));
            ++kept;
        }
    }
    // Both sides were seen.
    QVERIFY2(covered > 10 && kept > 10, qPrintable(QString("%1 %2").arg(covered).arg(kept)));
}

void tst_MeterViews::coverRebuiltOnlyWhenItMoves()
{
    auto *meter = MakeWidget<cZKNetMeterWidgetKorvo>(5, mConfig, "").release();
    const QRectF box(100, 60, 40, 290);
    QQuickItem *item = CreateItem("qrc:/Widgets/ZKNetMeter.qml", meter, box);
    QVERIFY(item);
    auto *cover = qobject_cast<cMeterClipItem *>(FindItem(item, "meterClip"));
    QVERIFY(cover);
    meter->GetMeterDriver()->SetValue(-10.0f);
    QTest::qWait(100);
    Grab("meter-rebuilds");
    const int settled = cover->GetGeometryRebuilds();
    QVERIFY(settled > 0);
    // A new colour, and a level that leaves the cover where it is: no rebuild.
    cover->setColor(QColor(0, 0, 0, 150));
    meter->GetMeterDriver()->SetValue(-10.001f);
    QTest::qWait(100);
    Grab("meter-rebuilds-colour");
    QCOMPARE(cover->GetGeometryRebuilds(), settled);
    // A new level and a new size each rebuild once they are drawn.
    meter->GetMeterDriver()->SetValue(5.0f);
    QTest::qWait(100);
    Grab("meter-rebuilds-level");
    QCOMPARE(cover->GetGeometryRebuilds(), settled + 1);
    meter->setHeightFraction(float(200.0 / mWindow->height()));
    QTest::qWait(100);
    Grab("meter-rebuilds-size");
    QCOMPARE(cover->GetGeometryRebuilds(), settled + 2);
}

QTEST_MAIN(tst_MeterViews)
#include "tst_meterviews.moc"
