// The button and LED items with their real widgets in a real window (xcb,
// OpenGL): the looks, the press tint, the recolouring of the default
// pictures, the lamp following the console, the disabled overlay and the
// press handling with its hold time. Pixels are probed at computed places;
// the screenshots stay in the build folder.
#include "ConfigTestKit.h"
#include "ControlWidgetTimers.h"
#include "IntProperty.h"
#include "ViewTestKit.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetButtonWidgetKorvo.h"
#include "ZKNetButtonWidgetTessel.h"
#include "ZKNetDeviceControlSwitchDriver.h"
#include "ZKNetLEDWidgetKorvo.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetTestKit.h"

#include <QtCore/QDir>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <cstdio>
#include <memory>

using namespace ViewTestKit;

namespace {

constexpr UWORD kConsoleConnection = 3;

QStringList &QmlWarnings()
{
    static QStringList warnings;
    return warnings;
}

void RecordQmlWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QStringLiteral("qrc:/")) || message.contains(QStringLiteral("QML"))))
        QmlWarnings().append(message);
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

struct sRgb
{
    int r, g, b;
};

sRgb Pixel(const QImage &image, QPointF at)
{
    const QColor c = image.pixelColor(at.toPoint());
    return {c.red(), c.green(), c.blue()};
}

bool Near(const sRgb &a, const sRgb &b, int tolerance = 8)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance
        && std::abs(a.b - b.b) <= tolerance;
}

QString Text(const sRgb &c)
{
    return QStringLiteral("(%1,%2,%3)").arg(c.r).arg(c.g).arg(c.b);
}

} // namespace

class tst_ControlWidgetItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void buttonLooks_data();
    void buttonLooks();
    void pressTint_data();
    void pressTint();
    void pressHandling_data();
    void pressHandling();
    void exitScreensaver();
    void ledFollowsTheConsole();
    void disabledOverlay();
    void tesselDeviceControlErrorLook();

private:
    template<typename T>
    T *MakeWidget(const QString &attributes, QRectF fractions);
    QQuickItem *MakeItem(const QString &file, cWidget *widget);
    QImage Grab(const QString &name);
    void Settle();

    std::unique_ptr<cTestKernel> mKernel;
    std::unique_ptr<cFakeUnit> mUnit;
    std::unique_ptr<cStageTestConfig> mConfig;
    cViewHost mApplication;
    std::unique_ptr<QQmlEngine> mEngine;
    std::unique_ptr<QQuickWindow> mWindow;
    std::vector<std::unique_ptr<QQuickItem>> mItems;
    std::vector<std::unique_ptr<cWidget>> mWidgets;
    int mNextId = 1;
    const QColor mBackground {QStringLiteral("#406080")};
};

void tst_ControlWidgetItems::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "needs the xcb platform");
    QDir().mkpath(QStringLiteral(SURFEX_SCREENSHOT_DIR));
    qInstallMessageHandler(RecordQmlWarnings);
    cTestKernel::sOptions options;
    options.mDispatchThread = true;
    mKernel = std::make_unique<cTestKernel>(options);
    SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1));
    mUnit = std::make_unique<cFakeUnit>(kConsoleConnection, true);
    mKernel->Hook().AddConnection(kConsoleConnection, "Console", true);
    mKernel->Hook().AttachUnit(kConsoleConnection, mUnit.get());
    mUnit->AddObject("Lamp", 2);

    mConfig = std::make_unique<cStageTestConfig>();
    mApplication.mConfig = mConfig.get();
    mEngine = std::make_unique<QQmlEngine>();
    InstallHost(*mEngine, mApplication);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    mWindow = std::make_unique<QQuickWindow>();
    QVERIFY(ShowWindow(*mWindow, QSize(400, 200), mBackground));
    QCOMPARE(mWindow->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    mWindow->contentItem()->setSize(QSizeF(400, 200));
}

void tst_ControlWidgetItems::cleanupTestCase()
{
    // The items print no warning.
    QCOMPARE(QmlWarnings(), QStringList());
    mItems.clear();
    mWidgets.clear();
    mWindow.reset();
    mEngine.reset();
    mKernel->StopDispatch();
    mKernel->Hook().AttachUnit(kConsoleConnection, nullptr);
    DestroySystemBuilder();
    mUnit.reset();
    mConfig.reset();
    mKernel.reset();
}

template<typename T>
T *tst_ControlWidgetItems::MakeWidget(const QString &attributes, QRectF fractions)
{
    const int id = mNextId++;
    auto *widget = static_cast<T *>(T::Create(id, nullptr, *mConfig));
    const QString xml = QStringLiteral("<Widget id=\"%1\" type=\"%2\" unitId=\"0\" x=\"%3\" "
                                       "y=\"%4\" width=\"%5\" height=\"%6\" %7/>")
                            .arg(id)
                            .arg(widget->GetType())
                            .arg(fractions.x())
                            .arg(fractions.y())
                            .arg(fractions.width())
                            .arg(fractions.height())
                            .arg(attributes);
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    widget->ReadXml(reader);
    mWidgets.emplace_back(widget);
    return widget;
}

QQuickItem *tst_ControlWidgetItems::MakeItem(const QString &file, cWidget *widget)
{
    QQuickItem *item = CreateView(*mEngine, QStringLiteral("qrc:/Widgets/") + file, widget,
                                  mWindow->contentItem());
    if (item)
        mItems.emplace_back(item);
    return item;
}

void tst_ControlWidgetItems::Settle()
{
    // The pictures are rendered again at their size within a second of a resize.
    QTest::qWait(1200);
}

QImage tst_ControlWidgetItems::Grab(const QString &name)
{
    QTest::qWait(50);
    return ViewTestKit::Grab(*mWindow, QStringLiteral(SURFEX_SCREENSHOT_DIR), name);
}

void tst_ControlWidgetItems::buttonLooks_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QColor>("centre");

    // The off picture is not recolourable: drawn as it is.
    QTest::newRow("off picture") << "" << false << QColor(QStringLiteral("#2B2E33"));
    // The on picture carries the marker colour: recoloured to the On Colour.
    QTest::newRow("on picture, red") << "" << true << QColor(QStringLiteral("#FF0000"));
    QTest::newRow("on picture, blue")
        << "colour=\"#0000FF\"" << true << QColor(QStringLiteral("#0000FF"));
    QTest::newRow("on picture, yellow")
        << "colour=\"#FFFF00\"" << true << QColor(QStringLiteral("#FFFF00"));
    // "_basic": a plain face in the state's colour.
    QTest::newRow("plain off") << "offImageResourceId=\"_basic\" offColour=\"#D7D6D5\"" << false
                               << QColor(QStringLiteral("#D7D6D5"));
    QTest::newRow("plain on") << "onImageResourceId=\"_basic\" colour=\"#00FF00\"" << true
                              << QColor(QStringLiteral("#00FF00"));
}

void tst_ControlWidgetItems::buttonLooks()
{
    QFETCH(QString, attributes);
    QFETCH(bool, on);
    QFETCH(QColor, centre);
    auto *button = MakeWidget<cZKNetButtonWidgetKorvo>(attributes, QRectF(0.1, 0.1, 0.4, 0.48));
    QQuickItem *item = MakeItem(QStringLiteral("ZKNetButton.qml"), button);
    QVERIFY(item);
    if (on)
        button->GetBooleanDriver()->SetValue(true);
    Settle();
    const QImage image = Grab(
        QStringLiteral("button-%1")
            .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u',')));
    // The face is 160 x 96 at (40, 20); below its highlight stripe.
    const sRgb probe = Pixel(image, QPointF(120, 80));
    const sRgb want {centre.red(), centre.green(), centre.blue()};
    QVERIFY2(Near(probe, want, 12),
             qPrintable(Text(probe) + QStringLiteral(" want ") + Text(want)));
    // Outside the face the window shows.
    const sRgb outside = Pixel(image, QPointF(20, 10));
    QVERIFY(Near(outside, {mBackground.red(), mBackground.green(), mBackground.blue()}, 2));
    mItems.pop_back();
}

void tst_ControlWidgetItems::pressTint_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QColor>("face");
    QTest::newRow("off picture") << "" << false << QColor(QStringLiteral("#2B2E33"));
    QTest::newRow("recoloured on picture") << "" << true << QColor(QStringLiteral("#FF0000"));
    QTest::newRow("plain face") << "offImageResourceId=\"_basic\"" << false
                                << QColor(QStringLiteral("#D7D6D5"));
}

void tst_ControlWidgetItems::pressTint()
{
    QFETCH(QString, attributes);
    QFETCH(bool, on);
    QFETCH(QColor, face);
    auto *button = MakeWidget<cZKNetButtonWidgetKorvo>(
        attributes + QStringLiteral(" holdTime=\"5000\""), QRectF(0.1, 0.1, 0.4, 0.48));
    QQuickItem *item = MakeItem(QStringLiteral("ZKNetButton.qml"), button);
    QVERIFY(item);
    if (on)
        button->GetBooleanDriver()->SetValue(true);
    Settle();
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    const QImage before = Grab(QStringLiteral("press-before-%1").arg(tag));
    // Held (the hold time keeps the press from doing anything yet).
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    const QImage pressed = Grab(QStringLiteral("press-held-%1").arg(tag));
    QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    const QImage after = Grab(QStringLiteral("press-after-%1").arg(tag));

    const sRgb want {face.red(), face.green(), face.blue()};
    const sRgb tinted {face.red() * 4 / 5, face.green() * 4 / 5, face.blue() * 4 / 5};
    const sRgb b = Pixel(before, QPointF(120, 80));
    const sRgb p = Pixel(pressed, QPointF(120, 80));
    const sRgb a = Pixel(after, QPointF(120, 80));
    QVERIFY2(Near(b, want, 12), qPrintable(Text(b)));
    QVERIFY2(Near(p, tinted, 12), qPrintable(Text(p) + QStringLiteral(" want ") + Text(tinted)));
    QVERIFY2(Near(a, want, 12), qPrintable(Text(a)));
    // The picture's transparent corner stays untinted, the picture stays drawn.
    if (!attributes.contains(QStringLiteral("_basic"))) {
        const sRgb corner = Pixel(pressed, QPointF(40.5, 20.5));
        QVERIFY2(Near(corner, {mBackground.red(), mBackground.green(), mBackground.blue()}, 10),
                 qPrintable(Text(corner)));
    }
    mItems.pop_back();
}

void tst_ControlWidgetItems::pressHandling_data()
{
    QTest::addColumn<int>("holdTime");
    // "in" / "out": where the release happens; "hold": the hold timer fires first.
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("toggled");
    QTest::addColumn<bool>("timerRunningWhileHeld");

    QTest::newRow("tap") << 0 << "in" << true << false;
    QTest::newRow("slide off") << 0 << "out" << false << false;
    QTest::newRow("short hold") << 1000 << "in" << false << true;
    QTest::newRow("long hold") << 1000 << "hold" << true << true;
    QTest::newRow("hold slides off") << 1000 << "out" << false << true;
}

void tst_ControlWidgetItems::pressHandling()
{
    QFETCH(int, holdTime);
    QFETCH(QString, gesture);
    QFETCH(bool, toggled);
    QFETCH(bool, timerRunningWhileHeld);
    auto *button = MakeWidget<cZKNetButtonWidgetKorvo>(
        QStringLiteral("function=\"mute\" holdTime=\"%1\"").arg(holdTime),
        QRectF(0.1, 0.1, 0.4, 0.48));
    QQuickItem *item = MakeItem(QStringLiteral("ZKNetButton.qml"), button);
    QVERIFY(item);
    QObject *timer = FindItem(item, QStringLiteral("buttonFace"))
                         ->findChild<QObject *>(QStringLiteral("holdTimer"));
    QVERIFY(timer);
    QTest::qWait(50);
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    QCOMPARE(timer->property("running").toBool(), timerRunningWhileHeld);
    QCOMPARE(button->value(), false);
    if (gesture == QStringLiteral("hold")) {
        // The timer is driven here, not waited for.
        QVERIFY(QMetaObject::invokeMethod(timer, "triggered"));
        QCOMPARE(button->value(), true);
    }
    if (gesture == QStringLiteral("out")) {
        QTest::mouseMove(mWindow.get(), QPoint(300, 190));
        QCOMPARE(timer->property("running").toBool(), false);
        QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 190));
    } else {
        QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    }
    QCOMPARE(timer->property("running").toBool(), false);
    QCOMPARE(button->value(), toggled);
    mItems.pop_back();
}

void tst_ControlWidgetItems::exitScreensaver()
{
    auto *button = MakeWidget<cZKNetButtonWidgetKorvo>(
        QStringLiteral("function=\"exit_screensaver\""), QRectF(0.1, 0.1, 0.4, 0.48));
    QQuickItem *item = MakeItem(QStringLiteral("ZKNetButton.qml"), button);
    QVERIFY(item);
    QTest::qWait(50);
    const int before = mApplication.mExitScreensaverCalls;
    // The touch itself asks the application, not the lifting of it.
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    QCOMPARE(mApplication.mExitScreensaverCalls, before + 1);
    QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    QCOMPARE(mApplication.mExitScreensaverCalls, before + 1);
    mItems.pop_back();
}

void tst_ControlWidgetItems::ledFollowsTheConsole()
{
    auto *led = MakeWidget<cZKNetLEDWidgetKorvo>(QStringLiteral("function=\"mute\" text=\"Vox\" "
                                                                "textColour=\"#FFFFFF\""),
                                                 QRectF(0.6, 0.1, 0.2, 0.4));
    QQuickItem *item = MakeItem(QStringLiteral("ZKNetLEDIndicator.qml"), led);
    QVERIFY(item);
    led->SetOnline();
    led->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                             {{"Console/Lamp", PARAMETER_BASE}});
    QTRY_VERIFY(GetSystemBuilder()->IsIdle());
    QTRY_COMPARE(mUnit->Subscriptions().size(), size_t(1));
    Settle();
    // The lamp is 80 x 80 at (240, 20); its centre, right of the highlight.
    const QPointF centre(290, 65);
    sRgb off = Pixel(Grab(QStringLiteral("led-off")), centre);
    QVERIFY2(Near(off, {0x1A, 0x1C, 0x1F}, 10), qPrintable(Text(off)));
    mUnit->Publish(mUnit->HandleOf("Lamp"), 0, {1});
    QTRY_VERIFY(led->value());
    QTest::qWait(50);
    const QImage lit = Grab(QStringLiteral("led-on"));
    const sRgb on = Pixel(lit, centre);
    QVERIFY2(Near(on, {0xFF, 0, 0}, 12), qPrintable(Text(on)));
    // The caption lies below the lamp.
    bool captionDrawn = false;
    for (int x = 250; x < 310 && !captionDrawn; ++x) {
        for (int y = 102; y < 125 && !captionDrawn; ++y)
            captionDrawn = Pixel(lit, QPointF(x, y)).r > 200 && Pixel(lit, QPointF(x, y)).b > 200;
    }
    QVERIFY(captionDrawn);
    mUnit->Publish(mUnit->HandleOf("Lamp"), 0, {0});
    QTRY_VERIFY(!led->value());
    QTest::qWait(50);
    off = Pixel(Grab(QStringLiteral("led-off-again")), centre);
    QVERIFY2(Near(off, {0x1A, 0x1C, 0x1F}, 10), qPrintable(Text(off)));
    led->SetOffline();
    QTRY_VERIFY(GetSystemBuilder()->IsIdle());
    mItems.pop_back();
}

void tst_ControlWidgetItems::tesselDeviceControlErrorLook()
{
    auto *button = MakeWidget<cZKNetButtonWidgetTessel>(
        QStringLiteral("function=\"device_control\" offImageResourceId=\"_basic\" "
                       "onImageResourceId=\"_basic\" deviceErrorImageResourceId=\"_basic\" "
                       "offColour=\"#D7D6D5\" colour=\"#00FF00\" "
                       "deviceErrorColour=\"#FF00FF\""),
        QRectF(0.1, 0.1, 0.4, 0.48));
    QQuickItem *item = MakeItem(QStringLiteral("ZKNetButton.qml"), button);
    QVERIFY(item);
    button->SetOnline(); // the unit is away: the drivers are made, nothing is asked yet
    auto *driver = button->GetDeviceControlDriver();
    QVERIFY(driver);
    driver->SetValueFromNetwork(true, true);
    Settle();
    const QPointF face(120, 80);
    sRgb shown = Pixel(Grab(QStringLiteral("tessel-device-on")), face);
    QVERIFY2(Near(shown, {0, 0xFF, 0}, 12), qPrintable(Text(shown)));
    // Not healthy: the error colour, whatever the switch.
    driver->SetValueFromNetwork(true, false);
    QTRY_VERIFY(button->altValue());
    shown = Pixel(Grab(QStringLiteral("tessel-device-error")), face);
    QVERIFY2(Near(shown, {0xFF, 0, 0xFF}, 12), qPrintable(Text(shown)));
    driver->SetValueFromNetwork(false, true);
    QTRY_VERIFY(!button->altValue());
    shown = Pixel(Grab(QStringLiteral("tessel-device-off")), face);
    QVERIFY2(Near(shown, {0xD7, 0xD6, 0xD5}, 12), qPrintable(Text(shown)));
    mItems.pop_back();
}

void tst_ControlWidgetItems::disabledOverlay()
{
    auto *button = MakeWidget<cZKNetButtonWidgetKorvo>(
        QStringLiteral("offImageResourceId=\"_basic\" offColour=\"#D7D6D5\""),
        QRectF(0.1, 0.1, 0.4, 0.48));
    QQuickItem *item = MakeItem(QStringLiteral("ZKNetButton.qml"), button);
    QVERIFY(item);
    Settle();
    const sRgb clear = Pixel(Grab(QStringLiteral("disabled-not")), QPointF(120, 80));
    button->setDisabled(true);
    const QImage covered = Grab(QStringLiteral("disabled"));
    const sRgb dim = Pixel(covered, QPointF(120, 80));
    // The overlay darkens the face well beyond any press tint.
    QVERIFY2(dim.r < clear.r - 60, qPrintable(Text(clear) + QStringLiteral(" -> ") + Text(dim)));
    // And takes the touches.
    QTest::mouseClick(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    QCOMPARE(button->GetBooleanDriver()->GetValue(), false);
    button->setDisabled(false);
    QTest::mouseClick(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    QCOMPARE(button->GetBooleanDriver()->GetValue(), true);
    mItems.pop_back();
}

QTEST_MAIN(tst_ControlWidgetItems)
#include "tst_controlwidgetitems.moc"
