// The PEQ and rooms views in a real window: the graph's band fill where the
// curve is (grey when the PEQ is bypassed as a whole, none when only the
// combined curve is shown), the handles on their bands, drags that stop at
// 20 Hz, 20 kHz and +-15 dB and leave a low-pass's gain alone, the rooms
// plan's tiles, borders and placeholder, and a partition button switched by a
// click.

#undef QT_NO_CAST_FROM_ASCII

#include "BrixPEQCurves.h"
#include "BrixPEQPaintedItem.h"
#include "ComboProperty.h"
#include "ConfigTestKit.h"
#include "EmbeddedAssets.h"
#include "RoomLayoutItems.h"
#include "ViewTestKit.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetPEQWidgetTessel.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetRoomsWidget.h"
#include "ZKNetTestKit.h"
#include "ZKNetUBYTEDriver.h"
#include "ZKNetValueConversions.h"
#include "ZKNetVectorUBYTEDriver.h"
#include "ZoneWidgetQmlTypes.h"

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using namespace BrixPEQCurves;
using namespace ViewTestKit;

namespace {

class cPEQ : public cZKNetPEQWidgetTessel
{
public:
    explicit cPEQ(const cConfigBase &config)
        : cZKNetPEQWidgetTessel(1, nullptr, config)
    {
        CreateProperties();
    }
};

class cRooms : public cZKNetRoomsWidget
{
public:
    explicit cRooms(const cConfigBase &config)
        : cZKNetRoomsWidget(2, nullptr, config)
    {
        cZKNetWidget::CreateProperties();
    }
};

std::vector<int> Plan(const QString &text)
{
    std::vector<int> cells(256, 255);
    const QStringList rows = text.split('/');
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x) {
            bool ok = false;
            const int room = QString(rows[y][x]).toInt(&ok, 16);
            if (ok)
                cells[y * 16 + x] = room;
        }
    return cells;
}

bool Near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class tst_ZoneWidgetViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void peqGraphAndHandles();
    void peqFullyBypassedAndCombinedOnly();
    void peqDragStopsAtTheLimits();
    void peqLowPassMovesInFrequencyOnly();
    void roomsPlan();

private:
    QQuickItem *CreateItem(const QString &file, cWidget *widget, const QRectF &box);
    QImage Grab(const QString &name);

    std::unique_ptr<cTestKernel> mKernel;
    QQmlEngine mEngine;
    cViewHost mHost;
    cPlainTestConfig mConfig;
    std::unique_ptr<QQuickWindow> mWindow;
    std::unique_ptr<QQuickItem> mItem;
    std::unique_ptr<cWidget> mWidget;
};

void tst_ZoneWidgetViews::initTestCase()
{
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    CollectWarnings();
    RegisterEmbeddedAssets();
    ZoneWidgetQmlTypes::Register();
    mKernel = std::make_unique<cTestKernel>();
    mHost.mConfig = &mConfig;
    InstallHost(mEngine, mHost);
    mWindow = std::make_unique<QQuickWindow>();
    QVERIFY(ShowWindow(*mWindow, QSize(800, 500), Qt::white));
    QDir().mkpath(SURFEX_SCREENSHOT_DIR);
}

void tst_ZoneWidgetViews::cleanup()
{
    mItem.reset();
    mWidget.reset();
    QCOMPARE(TakeWarnings(), QStringList());
}

QQuickItem *tst_ZoneWidgetViews::CreateItem(const QString &file, cWidget *widget, const QRectF &box)
{
    PlaceWidget(*widget, box, mWindow->size());
    return CreateView(mEngine, file, widget, mWindow->contentItem());
}

QImage tst_ZoneWidgetViews::Grab(const QString &name)
{
    QTest::qWait(200);
    return ViewTestKit::Grab(*mWindow, QStringLiteral(SURFEX_SCREENSHOT_DIR), name);
}

void tst_ZoneWidgetViews::peqGraphAndHandles()
{
    auto *peq = new cPEQ(mConfig);
    mWidget.reset(peq);
    const QRectF box(0, 0, 800, 500);
    mItem.reset(CreateItem("qrc:/Widgets/ZKNetPEQTessel.qml", peq, box));
    QVERIFY(mItem);
    QQuickItem *graph = FindItem(mItem.get(), "peqPaintedItem");
    QVERIFY(graph);
    QTRY_VERIFY(graph->width() > 0);
    const QImage image = Grab("peq-default");
    const QPointF origin = graph->mapToScene(QPointF(0, 0));
    const double W = graph->width(), H = graph->height();
    // The margins: 5 % of the content on every side.
    QVERIFY(std::abs(origin.x() - 0.05 * mItem->width()) < 2);

    // Band 4 (507 Hz, +12 dB): its cyan fill between the peak and 0 dB.
    const int x4 = FrequencyToX(UWORDToFrequency(peq->GetBandFrequency(3)), W);
    const QColor fill = image.pixelColor((origin + QPointF(x4, 0.4 * H)).toPoint());
    QVERIFY2(fill.green() > 60 && fill.blue() > 60 && fill.red() < 60, qPrintable(fill.name()));
    // Above the peak, only the background (black) and faint grid.
    const QColor above = image.pixelColor((origin + QPointF(x4 + 3, 0.1 * H)).toPoint());
    QVERIFY2(above.lightness() < 80, qPrintable(above.name()));

    // Each handle sits on its band: frequency column, gain row.
    for (int band = 0; band < 8; ++band) {
        QQuickItem *handle = FindItem(mItem.get(), "peqHandle" + QString::number(band));
        QVERIFY(handle);
        QVERIFY(handle->isVisible());
        QQuickItem *dot = FindItem(handle, "peqHandleDot");
        QVERIFY(dot);
        const QPointF centre = dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2));
        const double x = FrequencyToX(UWORDToFrequency(peq->GetBandFrequency(band)), W);
        const double y = GainToY(UWORDToInt(peq->GetBandGain(band)) / 256.0, H);
        QVERIFY(std::abs(centre.x() - (origin.x() + x)) < 1);
        QVERIFY(std::abs(centre.y() - (origin.y() + y)) < 1);
        // Handle size 0.015 of the widget's width.
        QVERIFY(std::abs(dot->width() - 2 * 0.015 * mItem->width()) < 0.5);
    }
    // A bypassed band hides its handle.
    static_cast<cZKNetUBYTEDriver *>(peq->LinkOrderDrivers()[1 + 2 * 5 + 1])->SetValue(1);
    QTRY_VERIFY(!FindItem(mItem.get(), "peqHandle2")->isVisible());
    Grab("peq-band3-bypassed");
    auto *item = qobject_cast<cBrixPEQPaintedItem *>(graph);
    // The combined curve leaves the bypassed band out: at band 3's column it
    // is the sum of the others only.
    const int x3 = FrequencyToX(UWORDToFrequency(peq->GetBandFrequency(2)), W);
    double others = 0;
    for (int band = 0; band < 8; ++band)
        if (band != 2)
            others += YToGain(item->BandCurve(band).at(x3).y(), H);
    QVERIFY(std::abs(YToGain(item->CombinedCurve().at(x3).y(), H) - others) < 1e-6);
    // Every band bypassed: no fills or lines, a flat combined curve.
    for (int band = 0; band < 8; ++band)
        static_cast<cZKNetUBYTEDriver *>(peq->LinkOrderDrivers()[1 + band * 5 + 1])->SetValue(1);
    const QImage none = Grab("peq-all-bypassed");
    for (const QPointF &p : item->CombinedCurve())
        QVERIFY(std::abs(p.y() - H / 2) < 1e-9);
    const QColor empty = none.pixelColor((origin + QPointF(x4, 0.4 * H)).toPoint());
    QVERIFY2(empty.lightness() < 60, qPrintable(empty.name()));
}

void tst_ZoneWidgetViews::peqFullyBypassedAndCombinedOnly()
{
    auto *peq = new cPEQ(mConfig);
    mWidget.reset(peq);
    mItem.reset(CreateItem("qrc:/Widgets/ZKNetPEQTessel.qml", peq, QRectF(0, 0, 800, 500)));
    QVERIFY(mItem);
    QQuickItem *graph = FindItem(mItem.get(), "peqPaintedItem");
    QTRY_VERIFY(graph->width() > 0);
    const QPointF origin = graph->mapToScene(QPointF(0, 0));
    const double W = graph->width(), H = graph->height();
    // Band 4 (507 Hz, +12 dB) alone fills this place, halfway up to its peak.
    const int x4 = FrequencyToX(UWORDToFrequency(peq->GetBandFrequency(3)), W);
    const QPoint inBand4 = (origin + QPointF(x4, 0.4 * H)).toPoint();

    // The PEQ bypassed as a whole: the bands' fills in the bypassed fill
    // colour (grey at alpha 100 over the black background).
    static_cast<cZKNetUBYTEDriver *>(peq->LinkOrderDrivers()[0])->SetValue(1);
    QTRY_VERIFY(peq->IsFullyBypassed());
    QImage image = Grab("peq-fully-bypassed");
    const QColor grey = image.pixelColor(inBand4);
    QVERIFY2(Near(grey, QColor(50, 50, 50), 12), qPrintable(grey.name()));

    // "Show Only": the combined curve without the bands' fills (the combined
    // fill is transparent by default), so the place is background again.
    static_cast<cZKNetUBYTEDriver *>(peq->LinkOrderDrivers()[0])->SetValue(0);
    for (auto *p : peq->findChildren<cComboProperty *>(Qt::FindDirectChildrenOnly))
        if (p->name() == "Combined Mode")
            p->SetComboIndex(1, false);
    QVERIFY(peq->IsCombinedOnly());
    image = Grab("peq-combined-only");
    const QColor none = image.pixelColor(inBand4);
    QVERIFY2(none.lightness() < 40, qPrintable(none.name()));
}

void tst_ZoneWidgetViews::peqDragStopsAtTheLimits()
{
    auto *peq = new cPEQ(mConfig);
    mWidget.reset(peq);
    mItem.reset(CreateItem("qrc:/Widgets/ZKNetPEQTessel.qml", peq, QRectF(0, 0, 800, 500)));
    QVERIFY(mItem);
    QQuickItem *graph = FindItem(mItem.get(), "peqPaintedItem");
    QTRY_VERIFY(graph->width() > 0);
    Grab("peq-before-drag");
    QQuickItem *dot = FindItem(FindItem(mItem.get(), "peqHandle3"), "peqHandleDot");
    const QPoint start = dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2)).toPoint();
    // Up past the top and left past the left edge: +15 dB, 20 Hz.
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, start);
    const QPoint corner(2, 2);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(mWindow.get(), start + (corner - start) * step / 10);
    QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, corner);
    QTRY_COMPARE(peq->GetBandGain(3), IntToUWORD(15 * 256));
    QVERIFY(std::abs(UWORDToFrequency(peq->GetBandFrequency(3)) - 20.0) < 0.05);
    Grab("peq-dragged-top-left");
    // Down past the bottom and right past the right edge: -15 dB, 20 kHz.
    const QPoint now = dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2)).toPoint();
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, now);
    // Past the graph's right and bottom edges, inside the window.
    const QPoint end(797, 497);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(mWindow.get(), now + (end - now) * step / 10);
    QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, end);
    QTRY_COMPARE(peq->GetBandGain(3), IntToUWORD(-15 * 256));
    // The finger's last position lands in the graph's last column or past it.
    QVERIFY2(peq->GetBandFrequency(3)
                 >= FrequencyToUWORD(XToFrequency(graph->width() - 1, graph->width())),
             qPrintable(QString::number(UWORDToFrequency(peq->GetBandFrequency(3)))));
    // The handle followed what the drivers took: at the right edge, -15 dB.
    const QPointF centre = dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2));
    const QPointF origin = graph->mapToScene(QPointF(0, 0));
    QVERIFY(std::abs(centre.y() - origin.y() - GainToY(-15, graph->height())) < 1);
    QVERIFY(centre.x() - origin.x() > graph->width() - 2);
    Grab("peq-dragged-bottom-right");
    // Far past the edges through the handle's own call: the last whole column
    // (the graph is not a whole number of pixels wide), near 20 kHz, and +15 dB.
    auto *point = qobject_cast<cBrixPEQDragPoint *>(
        qobject_cast<cBrixPEQPaintedItem *>(graph)->dragPoints()->get(3));
    point->setDragPos(100000, -5000);
    const double last = UWORDToFrequency(peq->GetBandFrequency(3));
    QVERIFY2(last > 19700 && last <= 20000, qPrintable(QString::number(last)));
    QCOMPARE(peq->GetBandGain(3), IntToUWORD(15 * 256));
}

void tst_ZoneWidgetViews::peqLowPassMovesInFrequencyOnly()
{
    auto *peq = new cPEQ(mConfig);
    mWidget.reset(peq);
    static_cast<cZKNetUBYTEDriver *>(peq->LinkOrderDrivers()[1])->SetValue(4);
    mItem.reset(CreateItem("qrc:/Widgets/ZKNetPEQTessel.qml", peq, QRectF(0, 0, 800, 500)));
    QVERIFY(mItem);
    QQuickItem *graph = FindItem(mItem.get(), "peqPaintedItem");
    QTRY_VERIFY(graph->width() > 0);
    QQuickItem *dot = FindItem(FindItem(mItem.get(), "peqHandle0"), "peqHandleDot");
    const QPointF origin = graph->mapToScene(QPointF(0, 0));
    const QPoint start = dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2)).toPoint();
    QVERIFY(std::abs(start.y() - origin.y() - graph->height() / 2) < 1);
    const UWORD gain = peq->GetBandGain(0);
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(mWindow.get(), start + QPoint(20 * step, -20 * step));
    QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, start + QPoint(100, -100));
    QTRY_VERIFY(UWORDToFrequency(peq->GetBandFrequency(0)) > 60);
    QCOMPARE(peq->GetBandGain(0), gain);
    const QPointF centre = dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2));
    QVERIFY(std::abs(centre.y() - origin.y() - graph->height() / 2) < 1);
    Grab("peq-lowpass-dragged");
}

void tst_ZoneWidgetViews::roomsPlan()
{
    auto *rooms = new cRooms(mConfig);
    mWidget.reset(rooms);
    const QRectF box(100, 50, 404, 404);
    mItem.reset(CreateItem("qrc:/Widgets/ZKNetRooms.qml", rooms, box));
    QVERIFY(mItem);
    QQuickItem *plan = FindItem(mItem.get(), "roomsPlan");
    QTRY_VERIFY(plan->width() > 0);
    // No plan yet: the grey placeholder.
    QImage image = Grab("rooms-empty");
    const QPointF o = plan->mapToScene(QPointF(0, 0));
    const double W = plan->width(), H = plan->height();
    QVERIFY2(Near(image.pixelColor((o + QPointF(W / 2, H / 2)).toPoint()), QColor("grey"), 8),
             qPrintable(image.pixelColor((o + QPointF(W / 2, H / 2)).toPoint()).name()));

    rooms->SetCellGrid(Plan("0011/0011/2233/2233"));
    image = Grab("rooms-four");
    const auto at = [&](double fx, double fy) {
        return image.pixelColor((o + QPointF(fx * W, fy * H)).toPoint());
    };
    // Tiles in their rooms' colours, away from the labels' glyphs.
    QVERIFY2(Near(at(0.05, 0.05), QColor("#a00000")), qPrintable(at(0.05, 0.05).name()));
    QVERIFY2(Near(at(0.95, 0.05), QColor("#006e00")), qPrintable(at(0.95, 0.05).name()));
    QVERIFY2(Near(at(0.05, 0.95), QColor("#6e6e00")), qPrintable(at(0.05, 0.95).name()));
    QVERIFY2(Near(at(0.95, 0.95), QColor("#006396")), qPrintable(at(0.95, 0.95).name()));
    // The border between rooms 0 and 1 is a 3 px black bar on x = W / 2.
    for (int dx : {-1, 0, 1})
        QVERIFY2(Near(image.pixelColor((o + QPointF(W / 2 + dx, 0.08 * H)).toPoint()),
                      QColor(0, 0, 0), 20),
                 qPrintable(QString::number(dx)));
    QVERIFY(
        Near(image.pixelColor((o + QPointF(W / 2 + 3, 0.08 * H)).toPoint()), QColor("#006e00")));

    // A partition button: white until switched; without a driver a click
    // changes nothing.
    QQuickItem *button = FindItem(mItem.get(), "roomLink0_1");
    QVERIFY(button);
    const QPoint centre
        = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QVERIFY(std::abs(centre.x() - (o.x() + W / 2)) <= 1);
    QVERIFY(std::abs(centre.y() - (o.y() + H / 4)) <= 1);
    QVERIFY(std::abs(button->width() - 0.05 * std::min(W, H)) < 0.5);
    QVERIFY(Near(image.pixelColor(centre), Qt::white, 10));
    QTest::mouseClick(mWindow.get(), Qt::LeftButton, Qt::NoModifier, centre);
    image = Grab("rooms-click-without-driver");
    QVERIFY(Near(image.pixelColor(centre), Qt::white, 10));
    // With its driver the click switches the partition and the button turns black.
    auto *link = qobject_cast<cRoomLink *>(rooms->roomLinks()->get(0));
    LockRegistryRouter();
    link->CreateLinkDriver("tsl_zknet_rooms2_link");
    UnlockRegistryRouter();
    QTest::mouseClick(mWindow.get(), Qt::LeftButton, Qt::NoModifier, centre);
    QTRY_VERIFY(link->value());
    image = Grab("rooms-partition-switched");
    QVERIFY2(Near(image.pixelColor(centre), Qt::black, 10),
             qPrintable(image.pixelColor(centre).name()));

    // Rooms 0 and 1 combined: room 1's tiles take room 0's colour.
    rooms->SetOnline();
    std::vector<UBYTE> lowest(16);
    for (int k = 0; k < 16; ++k)
        lowest[k] = UBYTE(k);
    lowest[1] = 0;
    rooms->GetLowestDriver()->SetValueFromNetwork(lowest);
    rooms->CheckLowestCombinedRoomsChangedSlot();
    image = Grab("rooms-combined");
    QVERIFY2(Near(at(0.95, 0.05), QColor("#a00000")), qPrintable(at(0.95, 0.05).name()));
    // Combiners off: no buttons.
    for (auto *p : rooms->findChildren<cComboProperty *>(Qt::FindDirectChildrenOnly))
        if (p->name() == "Combiners")
            p->SetComboIndex(1, false);
    QTRY_VERIFY(!FindItem(mItem.get(), "roomLink0_1"));
}

QTEST_MAIN(tst_ZoneWidgetViews)
#include "tst_zonewidgetviews.moc"
