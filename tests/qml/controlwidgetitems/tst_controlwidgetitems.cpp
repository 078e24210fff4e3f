// The button and LED items with their real widgets in a real window (xcb,
// OpenGL): the looks, the press tint, the recolouring of the default
// pictures, the lamp following the console, the Tessel LED's error look, the
// panel LEDs' bar (drawn in the editor only), the disabled overlay and the
// press handling with its hold time. Pixels are probed at computed places;
// the screenshots stay in the build folder.
#include "ConfigTestKit.h"
#include "ControlWidgetTimers.h"
#include "IntProperty.h"
#include "PlaybackNetObjects.h"
#include "ViewTestKit.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetButtonWidgetKorvo.h"
#include "ZKNetButtonWidgetTessel.h"
#include "ZKNetDeviceControlSwitchDriver.h"
#include "ZKNetLEDWidgetKorvo.h"
#include "ZKNetLEDWidgetTessel.h"
#include "ZKNetPanelLEDWidgetKorvo.h"
#include "ZKNetPanelLEDWidgetTessel.h"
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

// Ties the fake unit to the connection named "Console" in the hook. The same number is used to add
// the connection, to attach the unit and to detach it again, so these calls must stay in step.
constexpr UWORD kConsoleConnection = 3;

// A function-local static, because the message handler is a plain function with no test object to
// write to. It is built on first use, so the handler can append whenever a message comes.
QStringList &QmlWarnings()
{
    static QStringList warnings;
    return warnings;
}

// Once installed it takes the place of Qt's own handler for the whole process, so it has to print
// each message itself or the test log would lose them.
void RecordQmlWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only messages that mention a resource path or QML are kept, so a complaint from the platform
    // or a driver does not fail the comparison in cleanupTestCase. Debug and info output is left
    // out even when it comes from QML.
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QStringLiteral("qrc:/")) || message.contains(QStringLiteral("QML"))))
        QmlWarnings().append(message);
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Plain ints rather than bytes, so that Near can subtract two channels and get a negative number
// without wrapping, and the tint in pressTint can multiply before it divides.
struct sRgb
{
    int r, g, b;
};

// toPoint rounds to the nearest pixel, halves upwards for these positive values: (40.5, 20.5)
// reads pixel (41, 21). The position is used directly as an image pixel, so the probes count on
// one image pixel per window unit.
sRgb Pixel(const QImage &image, QPointF at)
{
    const QColor c = image.pixelColor(at.toPoint());
    return {c.red(), c.green(), c.blue()};
}

// Each channel is compared on its own and the limit is inclusive. With a tolerance of 12, a wanted
// (43,46,51) accepts (55,58,63) but not (56,46,51).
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

// One fixture serves the whole run. Qt Test calls initTestCase first and cleanupTestCase last, and
// fills the table from a slot ending in _data before it runs the slot of the same name once per
// row. Kernel, fake unit, engine and window are shared, so each test has to remove its item from
// the window, and drop its console subscription if it made one, before the next test starts.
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
    void tesselLedLooks_data();
    void tesselLedLooks();
    void panelLedBar_data();
    void panelLedBar();
    void tesselPlaybackPausedLook();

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
    // The views on show. MakeItem appends and each test pops its own at the end, so the next view
    // does not end up drawn over an old one or competing for its touches.
    std::vector<std::unique_ptr<QQuickItem>> mItems;
    // Widgets are kept until cleanupTestCase although their items go after each test, so a view
    // never outlives the widget it was made for.
    std::vector<std::unique_ptr<cWidget>> mWidgets;
    // Counts up over the whole run, so no two widgets share an id.
    int mNextId = 1;
    // Also the expected colour, (64,96,128), wherever an item must leave the window uncovered.
    const QColor mBackground {QStringLiteral("#406080")};
};

// Builds the shared fixture from the bottom up: kernel, system builder and fake console, then
// configuration, engine and window. A failed check here makes Qt Test skip all the test functions.
void tst_ControlWidgetItems::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "needs the xcb platform");
    QDir().mkpath(QStringLiteral(SURFEX_SCREENSHOT_DIR));
    // Installed before the engine exists, so that warnings from loading the views are collected as
    // well as those from using them.
    qInstallMessageHandler(RecordQmlWarnings);
    cTestKernel::sOptions options;
    // Console values are then delivered from a thread of their own. That is why the tests wait
    // with the QTRY macros after publishing instead of comparing at once.
    options.mDispatchThread = true;
    mKernel = std::make_unique<cTestKernel>(options);
    // Registered globally, and taken down by DestroySystemBuilder in cleanupTestCase.
    SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1));
    mUnit = std::make_unique<cFakeUnit>(kConsoleConnection, true);
    mKernel->Hook().AddConnection(kConsoleConnection, "Console", true);
    mKernel->Hook().AttachUnit(kConsoleConnection, mUnit.get());
    // The one console object the tests link to, by the path "Console/Lamp". The LED test publishes
    // its parameter 0, the panel LED test its parameter 1, so the two do not read each other's
    // values.
    mUnit->AddObject("Lamp", 2);

    mConfig = std::make_unique<cStageTestConfig>();
    // A bare pointer to the configuration, which therefore has to stay alive for as long as the
    // views and widgets are in use.
    mApplication.mConfig = mConfig.get();
    mEngine = std::make_unique<QQmlEngine>();
    InstallHost(*mEngine, mApplication);
    // Qt wants the graphics API chosen before the first QQuickWindow is constructed; set later,
    // the choice would have no effect on this window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    mWindow = std::make_unique<QQuickWindow>();
    // The probe positions in the tests are worked out from this size. A fraction of 0.1 is 40
    // pixels across but 20 down, so changing the size means computing the probes anew.
    QVERIFY(ShowWindow(*mWindow, QSize(400, 200), mBackground));
    // The scene graph can still end up on another backend, such as software rendering, where the
    // looks would not be tested as intended.
    QCOMPARE(mWindow->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    // This item is the parent of the views, and the fractions given to MakeWidget are meant as
    // parts of 400 x 200.
    mWindow->contentItem()->setSize(QSizeF(400, 200));
}

// Takes the fixture apart in dependency order: items before their widgets, and both before window
// and engine. Only then does the console side go, with the kernel last because its hook is still
// needed on the way.
void tst_ControlWidgetItems::cleanupTestCase()
{
    // The items print no warning.
    QCOMPARE(QmlWarnings(), QStringList());
    mItems.clear();
    mWidgets.clear();
    mWindow.reset();
    mEngine.reset();
    // Delivery stops before the unit is detached and destroyed, so that no console message is
    // still on its way to either the unit or the builder.
    mKernel->StopDispatch();
    // The hook was given a bare pointer to the unit, so the pointer is cleared before the unit is
    // deleted.
    mKernel->Hook().AttachUnit(kConsoleConnection, nullptr);
    DestroySystemBuilder();
    mUnit.reset();
    mConfig.reset();
    mKernel.reset();
}

// Sets a widget up through its XML reader, so that attributes left out of the text take the
// widget's own defaults; several rows below test just those defaults. The fractions are parts of
// the window. mWidgets owns the result, and the returned pointer stays valid until
// cleanupTestCase.
template<typename T>
T *tst_ControlWidgetItems::MakeWidget(const QString &attributes, QRectF fractions)
{
    const int id = mNextId++;
    auto *widget = static_cast<T *>(T::Create(id, nullptr, *mConfig));
    // The extra attributes go in as raw XML, so they must be well formed and must not repeat one
    // already listed here, which XML forbids. They are filled in last, so a percent sign in them
    // is not taken for a placeholder by a later arg call.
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
    // Moves the reader from the start of the document onto the Widget element; before that it has
    // no attributes to offer.
    reader.readNextStartElement();
    widget->ReadXml(reader);
    mWidgets.emplace_back(widget);
    return widget;
}

// Creates the view in the window's content item and keeps it in mItems. The result can be null,
// and a null item is not stored, so callers check it before going on to the pop_back at their end.
QQuickItem *tst_ControlWidgetItems::MakeItem(const QString &file, cWidget *widget)
{
    QQuickItem *item = CreateView(*mEngine, QStringLiteral("qrc:/Widgets/") + file, widget,
                                  mWindow->contentItem());
    if (item)
        mItems.emplace_back(item);
    return item;
}

// To be called after creating an item and before the first Grab, since until then a probe could
// hit a picture that is missing or still has its earlier size.
void tst_ControlWidgetItems::Settle()
{
    // The pictures are rendered again at their size within a second of a resize.
    QVERIFY(WaitForPictures(*mWindow, mWindow->contentItem()));
}

QImage tst_ControlWidgetItems::Grab(const QString &name)
{
    // Runs the event loop for a moment so that a press, release or property change made just
    // before is drawn. Callers can therefore grab straight after sending a mouse event.
    QTest::qWait(50);
    // The namespace is spelled out because this member hides the function of the same name.
    return ViewTestKit::Grab(*mWindow, QStringLiteral(SURFEX_SCREENSHOT_DIR), name);
}

void tst_ControlWidgetItems::buttonLooks_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("on");
    // The colour expected at the probed point of the face.
    QTest::addColumn<QColor>("centre");

    // The off picture is not recolourable: drawn as it is.
    QTest::newRow("off picture") << "" << false << QColor(QStringLiteral("#2B2E33"));
    // The on picture carries the marker colour: recoloured to the On Colour.
    QTest::newRow("on picture, red") << "" << true << QColor(QStringLiteral("#FF0000"));
    // The row above gives no colour and expects red, which pins the default On Colour; this row
    // and the next show that the attribute replaces it.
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

// Draws one button per row and compares a single pixel of its face. The state is set directly on
// the boolean driver, so no console is involved.
void tst_ControlWidgetItems::buttonLooks()
{
    QFETCH(QString, attributes);
    QFETCH(bool, on);
    QFETCH(QColor, centre);
    // In the 400 x 200 window these fractions give x = 0.1 * 400 = 40, y = 0.1 * 200 = 20, width
    // 0.4 * 400 = 160 and height 0.48 * 200 = 96. The other button tests use the same place and so
    // share the point (120, 80).
    auto *button = MakeWidget<cZKNetButtonWidgetKorvo>(attributes, QRectF(0.1, 0.1, 0.4, 0.48));
    QQuickItem *item = MakeItem(QStringLiteral("ZKNetButton.qml"), button);
    QVERIFY(item);
    if (on)
        button->GetBooleanDriver()->SetValue(true);
    Settle();
    // The row's name becomes the file name: "on picture, red" is saved as button-on-picture-red.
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
    // (20, 10) lies left of and above the face's corner at (40, 20). Nothing is blended there,
    // hence the narrow tolerance.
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
    // No offColour is given, so this row also pins the default colour of a plain off face.
    QTest::newRow("plain face") << "offImageResourceId=\"_basic\"" << false
                                << QColor(QStringLiteral("#D7D6D5"));
}

// Compares the same pixel before, during and after a press. The value must not change in between,
// or the face would take the other state's colour and hide the effect of the tint.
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
    // The tint leaves four fifths of each channel: the plain face (215,214,213) becomes
    // (172,171,170), and a red of 255 becomes 204.
    const sRgb tinted {face.red() * 4 / 5, face.green() * 4 / 5, face.blue() * 4 / 5};
    const sRgb b = Pixel(before, QPointF(120, 80));
    const sRgb p = Pixel(pressed, QPointF(120, 80));
    const sRgb a = Pixel(after, QPointF(120, 80));
    QVERIFY2(Near(b, want, 12), qPrintable(Text(b)));
    QVERIFY2(Near(p, tinted, 12), qPrintable(Text(p) + QStringLiteral(" want ") + Text(tinted)));
    QVERIFY2(Near(a, want, 12), qPrintable(Text(a)));
    // The picture's transparent corner stays untinted, the picture stays drawn.
    if (!attributes.contains(QStringLiteral("_basic"))) {
        // Reads pixel (41, 21), just inside the item's corner, where a tint laid over the whole
        // rectangle would show up. Plain faces are left out because they have no picture with a
        // transparent corner.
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
    // Expected only when there is a hold time; with 0 the timer must stay idle.
    QTest::addColumn<bool>("timerRunningWhileHeld");

    // Without a hold time the release does the switching, and only when it happens on the button.
    QTest::newRow("tap") << 0 << "in" << true << false;
    QTest::newRow("slide off") << 0 << "out" << false << false;
    // With a hold time the timer does the switching: letting go or sliding off before it fires
    // leaves the value alone, and the release after it fired must not switch back.
    QTest::newRow("short hold") << 1000 << "in" << false << true;
    QTest::newRow("long hold") << 1000 << "hold" << true << true;
    QTest::newRow("hold slides off") << 1000 << "out" << false << true;
}

// Plays one gesture against a fresh button, checking the timer and the value at each stage and not
// just at the end. That way a button that switches on the press itself, or twice in one gesture,
// is caught.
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
    // Both objects are found by name in the view, so renaming either in the QML breaks this test.
    QObject *timer = FindItem(item, QStringLiteral("buttonFace"))
                         ->findChild<QObject *>(QStringLiteral("holdTimer"));
    QVERIFY(timer);
    QTest::qWait(50);
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    QCOMPARE(timer->property("running").toBool(), timerRunningWhileHeld);
    // Whatever the hold time, touching the button changes nothing yet.
    QCOMPARE(button->value(), false);
    if (gesture == QStringLiteral("hold")) {
        // The timer is driven here, not waited for.
        QVERIFY(QMetaObject::invokeMethod(timer, "triggered"));
        QCOMPARE(button->value(), true);
    }
    if (gesture == QStringLiteral("out")) {
        // The face ends at x = 200 and y = 116, so (300, 190) is well outside. Leaving the face
        // must stop the timer by itself, before the release comes.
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
    // The host is shared by all tests, so calls are counted from here and not from zero.
    const int before = mApplication.mExitScreensaverCalls;
    // The touch itself asks the application, not the lifting of it.
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    QCOMPARE(mApplication.mExitScreensaverCalls, before + 1);
    QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    QCOMPARE(mApplication.mExitScreensaverCalls, before + 1);
    mItems.pop_back();
}

// Follows a value all the way from the fake console through the subscription to the widget and the
// pixel, on, off and on the way back.
void tst_ControlWidgetItems::ledFollowsTheConsole()
{
    auto *led = MakeWidget<cZKNetLEDWidgetKorvo>(QStringLiteral("function=\"mute\" text=\"Vox\" "
                                                                "textColour=\"#FFFFFF\""),
                                                 QRectF(0.6, 0.1, 0.2, 0.4));
    QQuickItem *item = MakeItem(QStringLiteral("ZKNetLEDIndicator.qml"), led);
    QVERIFY(item);
    led->SetOnline();
    // The test hands the widget the reply to its name request itself, pairing the object's path
    // with the parameter to follow. The widget has to be online first.
    led->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                             {{"Console/Lamp", PARAMETER_BASE}});
    // Linking runs in the background. Publishing before the builder is idle and the subscription
    // exists could lose the value.
    QTRY_VERIFY(GetSystemBuilder()->IsIdle());
    // Exactly one, so this also relies on earlier tests having left no subscription behind.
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
    // Looks for any white pixel in a strip just under the lamp, which ends at y = 100. Asking for
    // both red and blue above 200 rules out the window, whose red is 64, and the lit lamp, which
    // has no blue.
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
    // Unlinking also takes time; waiting keeps it from running into the next test.
    QTRY_VERIFY(GetSystemBuilder()->IsIdle());
    mItems.pop_back();
}

void tst_ControlWidgetItems::tesselDeviceControlErrorLook()
{
    // Each look gets a plain face in a colour of its own, so one pixel tells which of the three is
    // shown.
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
    // The first argument is the switch, the second the health, as if the console had reported
    // them.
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

void tst_ControlWidgetItems::tesselPlaybackPausedLook()
{
    // The track number here has to match the first argument of PlaybackStateSlot below for the
    // button to light.
    auto *button = MakeWidget<cZKNetButtonWidgetTessel>(
        QStringLiteral("function=\"playback\" playbackTrack=\"2\" offImageResourceId=\"_basic\" "
                       "onImageResourceId=\"_basic\" altImageResourceId=\"_basic\" "
                       "offColour=\"#D7D6D5\" colour=\"#00FF00\" altColour=\"#FFA000\""),
        QRectF(0.1, 0.1, 0.4, 0.48));
    QQuickItem *item = MakeItem(QStringLiteral("ZKNetButton.qml"), button);
    QVERIFY(item);
    button->SetOnline(); // the unit is away: the player object is made, nothing is asked yet
    cSurfexControllerPlaybackNetObject *player = button->GetPlaybackObject();
    QVERIFY(player);
    Settle();
    const QPointF face(120, 80);
    // Stopped: the off look.
    sRgb shown = Pixel(Grab(QStringLiteral("tessel-playback-stopped")), face);
    QVERIFY2(Near(shown, {0xD7, 0xD6, 0xD5}, 12), qPrintable(Text(shown)));
    // Its track plays: lit.
    player->PlaybackStateSlot(2, true, 0, QStringLiteral("Track 2"));
    QTRY_VERIFY(button->value());
    shown = Pixel(Grab(QStringLiteral("tessel-playback-playing")), face);
    QVERIFY2(Near(shown, {0, 0xFF, 0}, 12), qPrintable(Text(shown)));
    // Paused: the paused colour.
    player->PlaybackStateSlot(2, true, 1, QStringLiteral("Track 2"));
    QTRY_VERIFY(button->altValue());
    shown = Pixel(Grab(QStringLiteral("tessel-playback-paused")), face);
    QVERIFY2(Near(shown, {0xFF, 0xA0, 0}, 12), qPrintable(Text(shown)));
    // Another track of the player: this button's track is stopped.
    player->PlaybackStateSlot(3, true, 0, QStringLiteral("Track 3"));
    QTRY_VERIFY(!button->value());
    QVERIFY(!button->altValue());
    shown = Pixel(Grab(QStringLiteral("tessel-playback-other-track")), face);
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
    // The same click at the same point now switches the button, which shows that the first one was
    // held back by the overlay and did not simply miss.
    QTest::mouseClick(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    QCOMPARE(button->GetBooleanDriver()->GetValue(), true);
    mItems.pop_back();
}

void tst_ControlWidgetItems::tesselLedLooks_data()
{
    QTest::addColumn<QString>("attributes");
    // The device's switch and health as the console reports them.
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("healthy");
    QTest::addColumn<QColor>("centre");

    // Names no pictures or colours, so the rows using it test the defaults: blue for an error, red
    // for on.
    const QString pictures = QStringLiteral("function=\"device_control\"");
    // The default error picture is the on lamp, recoloured to the error colour.
    QTest::newRow("error on the on picture") << pictures << true << false << QColor(0, 0, 0xFF);
    QTest::newRow("error whatever the switch") << pictures << false << false << QColor(0, 0, 0xFF);
    QTest::newRow("healthy on") << pictures << true << true << QColor(0xFF, 0, 0);
    QTest::newRow("healthy off") << pictures << false << true << QColor(0x1A, 0x1C, 0x1F);
    const QString plain
        = QStringLiteral("function=\"device_control\" offImageResourceId=\"_basic\" "
                         "onImageResourceId=\"_basic\" deviceErrorImageResourceId=\"_basic\" "
                         "offColour=\"#D7D6D5\" colour=\"#00FF00\" deviceErrorColour=\"#FF00FF\"");
    QTest::newRow("plain error") << plain << true << false << QColor(0xFF, 0, 0xFF);
    QTest::newRow("plain on") << plain << true << true << QColor(0, 0xFF, 0);
    QTest::newRow("plain off") << plain << false << true << QColor(0xD7, 0xD6, 0xD5);
    // Another function never shows the error look.
    QTest::newRow("gpo, error colour unused")
        << "function=\"gpo_toggle\" deviceErrorColour=\"#FF00FF\"" << false << false
        << QColor(0x1A, 0x1C, 0x1F);
}

// Shows one lamp per row with the switch and health fed straight into its driver, and compares one
// pixel.
void tst_ControlWidgetItems::tesselLedLooks()
{
    QFETCH(QString, attributes);
    QFETCH(bool, on);
    QFETCH(bool, healthy);
    QFETCH(QColor, centre);
    auto *led = MakeWidget<cZKNetLEDWidgetTessel>(attributes, QRectF(0.6, 0.1, 0.2, 0.4));
    QQuickItem *item = MakeItem(QStringLiteral("ZKNetLEDIndicator.qml"), led);
    QVERIFY(item);
    // The unit is away: the drivers are made, nothing is asked yet.
    led->SetOnline();
    // There is a device control driver only for that function. The gpo row gets null here, goes
    // through the boolean driver and ignores its health column.
    if (auto *driver = led->GetDeviceControlDriver())
        driver->SetValueFromNetwork(on, healthy);
    else
        led->GetBooleanDriver()->SetValue(on);
    Settle();
    const QImage image = Grab(
        QStringLiteral("tessel-led-%1")
            .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u',')));
    // The lamp is 80 x 80 at (240, 20); its centre, right of the highlight.
    const sRgb probe = Pixel(image, QPointF(290, 65));
    const sRgb want {centre.red(), centre.green(), centre.blue()};
    QVERIFY2(Near(probe, want, 12),
             qPrintable(Text(probe) + QStringLiteral(" want ") + Text(want)));
    mItems.pop_back();
}

void tst_ControlWidgetItems::panelLedBar_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");
    // Whether the console's switch is on, and whether the item is in the runner.
    QTest::addColumn<bool>("console");
    QTest::addColumn<bool>("runner");
    // The lit band's colour; invalid: nothing drawn.
    QTest::addColumn<QColor>("band");

    const QString k = QStringLiteral("zknet_panel_led");
    const QString t = QStringLiteral("tsl_zknet_panel_led");
    // The console's switch is off and the band is still red: without a mode the bar is lit
    // whatever the console says, and red is the default colour.
    QTest::newRow("new: always on, red") << k << "" << false << false << QColor(Qt::red);
    // The colour name "green" means half green, 0x80, and not the full green of Qt::green.
    QTest::newRow("always on, green")
        << k << "comboColour=\"green\"" << false << false << QColor(0, 0x80, 0);
    QTest::newRow("mixer controlled, console off")
        << k << "mode=\"mixer_controlled\" comboColourOff=\"blue\"" << false << false
        << QColor(Qt::blue);
    QTest::newRow("mixer controlled, console on")
        << k << "mode=\"mixer_controlled\" comboColour=\"cyan\" comboColourOff=\"blue\"" << true
        << false << QColor(Qt::cyan);
    // With no comboColourOff set, the off state shows dark grey, not an unlit or missing band.
    QTest::newRow("mixer controlled, off colour off")
        << t << "mode=\"mixer_controlled\" comboColour=\"yellow\"" << false << false
        << QColor(QStringLiteral("darkgrey"));
    QTest::newRow("tessel mixer controlled, on")
        << t << "mode=\"mixer_controlled\" comboColour=\"purple\"" << true << false
        << QColor(QStringLiteral("purple"));
    // The switch is on here, so the empty picture comes from the runner and not from an unlit
    // state.
    QTest::newRow("runner draws nothing") << k << "" << true << true << QColor();
    QTest::newRow("tessel runner draws nothing")
        << t << "mode=\"mixer_controlled\"" << false << true << QColor();
}

// Links a panel LED to the console's switch, publishes a value and probes the bar's parts from the
// outside in. In the runner the same points must show the bare window.
void tst_ControlWidgetItems::panelLedBar()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    QFETCH(bool, console);
    QFETCH(bool, runner);
    QFETCH(QColor, band);
    const QString function = QStringLiteral("function=\"mute\" ") + attributes;
    // A bar of 200 x 200 at (100, 0).
    const QRectF place(0.25, 0.0, 0.5, 1.0);
    // The two widget classes meet in their common base, which has all this test needs. One branch
    // is cast because the conditional operator does not find that base by itself.
    cZKNetLEDIndicatorWidget *panel = type == QStringLiteral("zknet_panel_led")
        ? static_cast<cZKNetLEDIndicatorWidget *>(
            MakeWidget<cZKNetPanelLEDWidgetKorvo>(function, place))
        : MakeWidget<cZKNetPanelLEDWidgetTessel>(function, place);
    QQuickItem *item = MakeItem(QStringLiteral("ZKNetPanelLEDControl.qml"), panel);
    QVERIFY(item);
    item->setProperty("runner", runner);
    panel->SetOnline();
    // Asks for the parameter one past the base, which is index 1 in the Publish call below.
    panel->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                               {{"Console/Lamp", PARAMETER_BASE + 1}});
    QTRY_VERIFY(GetSystemBuilder()->IsIdle());
    // Linked, and the console's current value (Sync, once it has one) delivered,
    // before it changes.
    QTRY_COMPARE(mUnit->Subscriptions().size(), size_t(1));
    // The unit is shared by the rows, so after the first one it may still hold the last row's
    // value. If that arrived after the new value it would undo it, hence the wait; with no value
    // stored there is nothing to wait for.
    if (!mUnit->ParameterValue(mUnit->HandleOf("Lamp"), 1).empty())
        QTRY_VERIFY(!panel->GetBooleanDriver()->GetPublishers().empty());
    mUnit->Publish(mUnit->HandleOf("Lamp"), 1, {UBYTE(console ? 1 : 0)});
    QTRY_COMPARE(panel->value(), console);
    // The item hears of it through the widget's signal, queued from the console's thread.
    QTRY_COMPARE(item->property("value").toBool(), console || panel->property("alwaysOn").toBool());
    Settle();
    const QImage image = Grab(QStringLiteral("panel-led-%1")
                                  .arg(QString::fromLatin1(QTest::currentDataTag())
                                           .replace(u' ', u'-')
                                           .remove(u',')
                                           .remove(u':')));
    const sRgb background {mBackground.red(), mBackground.green(), mBackground.blue()};
    // The panel inside is 192 x 192, inset 4 px on each side; its screen is
    // 153.6 wide and high, centred; the highlight strip is 38.4 wide at 115.2
    // of the panel.
    const QPointF ring(102, 100), screen(160, 100), highlight(104 + 134, 100),
        panelEdge(104 + 8, 100), beside(50, 100);
    if (!band.isValid()) {
        for (const QPointF &at : {ring, screen, highlight, panelEdge, beside})
            QVERIFY2(Near(Pixel(image, at), background, 2), qPrintable(Text(Pixel(image, at))));
        // The early return needs the same unlinking as the end of the test, or the next row would
        // find two subscriptions instead of one.
        panel->SetOffline();
        QTRY_VERIFY(GetSystemBuilder()->IsIdle());
        QTRY_COMPARE(mUnit->Subscriptions().size(), size_t(0));
        mItems.pop_back();
        return;
    }
    const sRgb lit {band.red(), band.green(), band.blue()};
    QVERIFY2(Near(Pixel(image, ring), lit, 12),
             qPrintable(Text(Pixel(image, ring)) + QStringLiteral(" want ") + Text(lit)));
    // The gradient darkens to dark grey at the top and bottom.
    const sRgb top = Pixel(image, QPointF(200, 0.5));
    QVERIFY2(Near(top, {0xA9, 0xA9, 0xA9}, 40), qPrintable(Text(top)));
    QVERIFY2(Near(Pixel(image, screen), {0x26, 0x26, 0x26}, 4),
             qPrintable(Text(Pixel(image, screen))));
    QVERIFY2(Near(Pixel(image, panelEdge), {0x0F, 0x0F, 0x0F}, 4),
             qPrintable(Text(Pixel(image, panelEdge))));
    // White at a tenth over the screen.
    QVERIFY2(Near(Pixel(image, highlight), {0x3C, 0x3C, 0x3C}, 6),
             qPrintable(Text(Pixel(image, highlight))));
    QVERIFY(Near(Pixel(image, beside), background, 2));
    panel->SetOffline();
    QTRY_VERIFY(GetSystemBuilder()->IsIdle());
    QTRY_COMPARE(mUnit->Subscriptions().size(), size_t(0));
    mItems.pop_back();
}

// Supplies main with the application object the window needs. The moc file is included below it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_ControlWidgetItems)
#include "tst_controlwidgetitems.moc"
