// The application base: networking started and stopped in order (also when it
// never started), window moves committed after the window settles and not in
// kiosk mode, and saved positions pulled onto the screen.
#include "ApplicationBase.h"
#include "TraceCapture.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSyscallThread.h"

#include <QtCore/QDataStream>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Makes the kiosk flag settable from the tests and gives the window state slot an empty body.
class cTestApplication : public cApplicationBase
{
    Q_OBJECT
public:
    using cApplicationBase::SetKioskModeFlag;

protected Q_SLOTS:
    void ApplicationSetWindowStateSlot() override { }
};

} // namespace

// The tests share one settings store, which init() empties before each test and each data row, so
// a geometry saved by one application object does not reach the next test.
class tst_ApplicationBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QSettings().clear(); }

    void networkingStartsAndStops();
    void stopWithoutStartIsQuiet();
    void movesAreCommittedWhenTheWindowSettles();
    void kioskModeRecordsNoMoves();
    void clamp_data();
    void clamp();
    void fit_data();
    void fit();
    void firstStartFitsTheScreen();
    void placedFit_data();
    void placedFit();
    void restoredGeometryFitsTheScreen_data();
    void restoredGeometryFitsTheScreen();
    void noPrimaryUnitNoSignal();
};

void tst_ApplicationBase::networkingStartsAndStops()
{
    // Repeating the cycle in one process shows that a stop clears the global router and connection
    // manager well enough for another start.
    for (int cycle = 0; cycle < 3; ++cycle) {
        cTestApplication app;
        QVERIFY(!app.IsNetworkingStarted());
        app.StartNetworking();
        QVERIFY(app.IsNetworkingStarted());
        QVERIFY(IsSystemRunning());
        QVERIFY(cNetworkConnection::Current() != nullptr);
        QVERIFY(GetRegistryRouter() != nullptr);
        app.StopNetworking();
        QVERIFY(!app.IsNetworkingStarted());
        QVERIFY(!IsSystemRunning());
        QVERIFY(cNetworkConnection::Current() == nullptr);
        QVERIFY(GetRegistryRouter() == nullptr);
    }
    // The destructor stops what is still running.
    {
        cTestApplication app;
        app.StartNetworking();
    }
    QVERIFY(cNetworkConnection::Current() == nullptr);
    QVERIFY(GetRegistryRouter() == nullptr);
}

void tst_ApplicationBase::stopWithoutStartIsQuiet()
{
    // Creation, stop and destruction all lie inside the capture, so a message from the destructor
    // would count too.
    const QStringList messages = CaptureTraceMessages([] {
        cTestApplication app;
        app.StopNetworking();
    });
    QCOMPARE(messages, QStringList());
}

void tst_ApplicationBase::movesAreCommittedWhenTheWindowSettles()
{
    // Held by pointer so that the test can destroy it midway and look at what it saved.
    auto owner = std::make_unique<cTestApplication>();
    cTestApplication &app = *owner;
    QWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window is not passed in: the application has to find it, so it is shown and exposed
    // beforehand.
    app.SetupApplicationWindow();
    QCOMPARE(app.GetWindow(), &window);
    // Lets changes caused by the setup itself settle, so that startX is a committed position.
    QTRY_VERIFY(!app.IsGeometryChangePending());
    const int startX = app.GetWindowX();

    // The window's own signal marks the moment when the move is known but the application must
    // still hold the old position.
    QSignalSpy reported(&window, &QWindow::xChanged);
    window.setPosition(startX + 40, app.GetWindowY() + 30);
    QTRY_VERIFY(!reported.isEmpty());
    // Reported, not yet committed.
    QVERIFY(app.IsGeometryChangePending());
    QCOMPARE(app.GetWindowX(), startX);
    QTRY_VERIFY(!app.IsGeometryChangePending());
    // Compared with where the window is, not with startX + 40, since the platform has the last
    // word on placement.
    QCOMPARE(app.GetWindowX(), window.x());
    QCOMPARE(app.GetWindowY(), window.y());

    // Saved at the end of the object.
    const int committedX = app.GetWindowX();
    owner.reset();
    // The position must be available right after construction, before any window is set up for
    // this object.
    cTestApplication second;
    QCOMPARE(second.GetWindowX(), committedX);
}

void tst_ApplicationBase::kioskModeRecordsNoMoves()
{
    cTestApplication app;
    QWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    app.SetupApplicationWindow();
    QTRY_VERIFY(!app.IsGeometryChangePending());
    const int x = app.GetWindowX();
    // Set only after the setup has settled, so x is committed and the move below is made wholly in
    // kiosk mode.
    app.SetKioskModeFlag(true);
    QSignalSpy reported(&window, &QWindow::xChanged);
    window.setPosition(x + 50, app.GetWindowY());
    QTRY_VERIFY(!reported.isEmpty());
    // Outside kiosk mode a move is still pending at this point, as the test above shows, so false
    // here means it was ignored and not merely committed already.
    QVERIFY(!app.IsGeometryChangePending());
    QCOMPARE(app.GetWindowX(), x);
}

void tst_ApplicationBase::clamp_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("clamped"); // for a primary screen of 800 by 800
    // Clamping leaves a partly visible window alone: this one reaches x = 1124 on a screen 800
    // wide and still stays.
    QTest::newRow("defaults on screen") << QRect(100, 100, 1024, 768) << QRect(100, 100, 1024, 768);
    // It spans x from -200 to 100, so its right part shows and nothing moves.
    QTest::newRow("left edge off, right edge on")
        << QRect(-200, 100, 300, 200) << QRect(-200, 100, 300, 200);
    // Wholly outside, it is brought back against the far edges: x = 800 - 300 = 500, y = 800 - 200
    // = 600.
    QTest::newRow("far right and below")
        << QRect(5000, 5000, 300, 200) << QRect(500, 600, 300, 200);
    // The right edge is at -400 + 300 = -100, so nothing shows, and both coordinates become 0.
    QTest::newRow("above and left") << QRect(-400, -50, 300, 200) << QRect(0, 0, 300, 200);
    // The size is limited to 800 by 800, which leaves only x = 0; y = 100 is kept although the
    // bottom then reaches 900.
    QTest::newRow("too large, off to the right")
        << QRect(5000, 100, 2000, 2000) << QRect(0, 100, 800, 800);
}

void tst_ApplicationBase::clamp()
{
    QFETCH(QRect, saved);
    QFETCH(QRect, clamped);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (available != QRect(0, 0, 800, 800))
        QSKIP("needs the offscreen platform's 800 by 800 screen");
    // The four values are changed in place, so the function works on copies of the saved
    // rectangle.
    int x = saved.x(), y = saved.y(), width = saved.width(), height = saved.height();
    cApplicationBase::ClampGeometryToScreens(x, y, width, height);
    QCOMPARE(QRect(x, y, width, height), clamped);
}

void tst_ApplicationBase::fit_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("fitted"); // of the default 100, 100, 1024 by 768
    QTest::newRow("room to spare")
        << QRect(0, 0, 1920, 1080) << QMargins() << QRect(100, 100, 1024, 768);
    // The size fits exactly, which leaves no room for the offset of 100 in either direction.
    QTest::newRow("1024 by 768") << QRect(0, 0, 1024, 768) << QMargins() << QRect(0, 0, 1024, 768);
    // Only the width is cut. The height keeps its offset, since 100 + 768 = 868 is within 1024.
    QTest::newRow("768 by 1024") << QRect(0, 0, 768, 1024) << QMargins() << QRect(0, 100, 768, 768);
    // The margins come off the available area: width 1024 - 2 - 2 = 1020, height 738 - 28 - 2 =
    // 708, and the corner moves to 0 + 2 and 30 + 28 = 58.
    QTest::newRow("panel at the top, title bar")
        << QRect(0, 30, 1024, 738) << QMargins(2, 28, 2, 2) << QRect(2, 58, 1020, 708);
    // The default x counts from this screen's left edge, -1280 + 100 = -1180, while y is reduced
    // to 800 - 768 = 32.
    QTest::newRow("second screen, left of the first")
        << QRect(-1280, 0, 1280, 800) << QMargins() << QRect(-1180, 32, 1024, 768);
}

void tst_ApplicationBase::fit()
{
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QFETCH(QRect, fitted);
    int x = 100, y = 100, width = 1024, height = 768;
    cApplicationBase::FitGeometryInto(available, frame, x, y, width, height);
    QCOMPARE(QRect(x, y, width, height), fitted);
}

// No saved geometry: the default window lies on the offscreen platform's
// 800 by 800 screen, and is applied so, frame included.
void tst_ApplicationBase::firstStartFitsTheScreen()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (available != QRect(0, 0, 800, 800))
        QSKIP("needs the offscreen platform's 800 by 800 screen");
    cTestApplication app;
    // The width is cut from 1024 to 800, so x is 0. The height fits, but from y = 100 it would end
    // at 868, so y becomes 800 - 768 = 32.
    QCOMPARE(QRect(app.GetWindowX(), app.GetWindowY(), app.GetWindowWidth(), app.GetWindowHeight()),
             QRect(0, 32, 800, 768));
    QWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    app.SetupApplicationWindow();
    // Shown, the window has a frame (the offscreen platform draws one): the
    // frame lies on the screen too.
    const QMargins frame = window.frameMargins();
    // Side margins narrow the window and the bottom one lifts it: with 2 on each of those sides
    // this is 2, 30, 796 by 768. The height stays whole as long as the top margin fits into the
    // space left above.
    const QRect expected(frame.left(), 32 - frame.bottom(), 800 - frame.left() - frame.right(),
                         768);
    QTRY_COMPARE(window.geometry(), expected);
    QVERIFY(available.contains(window.frameGeometry()));
}

void tst_ApplicationBase::placedFit_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("placed");
    QTest::addColumn<QRect>("fitted");
    const QRect portrait(0, 0, 768, 1024);
    // The height of 768 already fits into 1024, so only the width is cut.
    QTest::newRow("landscape window on a portrait screen")
        << portrait << QMargins() << QRect(0, 0, 1024, 768) << QRect(0, 0, 768, 768);
    QTest::newRow("fits: unchanged")
        << portrait << QMargins() << QRect(40, 300, 600, 500) << QRect(40, 300, 600, 500);
    // The right edge, 500 + 600 = 1100, passes 768, so x becomes 768 - 600 = 168 and the size is
    // kept.
    QTest::newRow("off the right, moved back")
        << portrait << QMargins() << QRect(500, 100, 600, 500) << QRect(168, 100, 600, 500);
    // The bottom, 900 + 500 = 1400, passes 1024, so y becomes 1024 - 500 = 524.
    QTest::newRow("off the bottom, moved up")
        << portrait << QMargins() << QRect(0, 900, 600, 500) << QRect(0, 524, 600, 500);
    // The contents start at 2, 28 so that the frame around them starts at 0, 0.
    QTest::newRow("above and left, frame kept on the screen")
        << portrait << QMargins(2, 28, 2, 2) << QRect(-50, -50, 600, 500) << QRect(2, 28, 600, 500);
    QTest::newRow("panel at the top, title bar")
        << QRect(0, 30, 1024, 738) << QMargins(2, 28, 2, 2) << QRect(0, 0, 1024, 768)
        << QRect(2, 58, 1020, 708);
    // Here x is a desktop position and not an offset: -1000 + 1024 = 24 passes the screen's right
    // edge at 0, so x becomes -1024.
    QTest::newRow("second screen, left of the first")
        << QRect(-1280, 0, 1280, 800) << QMargins() << QRect(-1000, 100, 1024, 768)
        << QRect(-1024, 32, 1024, 768);
}

void tst_ApplicationBase::placedFit()
{
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QFETCH(QRect, placed);
    QFETCH(QRect, fitted);
    int x = placed.x(), y = placed.y(), width = placed.width(), height = placed.height();
    cApplicationBase::FitPlacedGeometryInto(available, frame, x, y, width, height);
    QCOMPARE(QRect(x, y, width, height), fitted);
}

// A saved geometry, from a larger screen or not, on the offscreen platform's
// 800 by 800 screen: the window and its frame lie on the screen, and a
// geometry that fitted already is kept.
void tst_ApplicationBase::restoredGeometryFitsTheScreen_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<bool>("fits");
    QTest::newRow("1024 by 768 at the corner") << QRect(0, 0, 1024, 768) << false;
    // The right edge would be at 400 + 600 = 1000, beyond 800, although the size itself fits.
    QTest::newRow("right part off the screen") << QRect(400, 100, 600, 400) << false;
    QTest::newRow("inside") << QRect(100, 150, 500, 400) << true;
}

void tst_ApplicationBase::restoredGeometryFitsTheScreen()
{
    QFETCH(QRect, saved);
    QFETCH(bool, fits);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (available != QRect(0, 0, 800, 800))
        QSKIP("needs the offscreen platform's 800 by 800 screen");
    {
        QByteArray data;
        QDataStream stream(&data, QIODevice::WriteOnly);
        // Five qint32 values in this order make up the stored entry, and it must be written before
        // the application object is created.
        stream << qint32(saved.x()) << qint32(saved.y()) << qint32(saved.width())
               << qint32(saved.height()) << qint32(0);
        QSettings().setValue(QStringLiteral("SCG"), data);
    }
    cTestApplication app;
    QWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    app.SetupApplicationWindow();
    // The frame is tested, not just the contents, so a title bar off the screen fails as well.
    QTRY_VERIFY2(available.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())));
    // For the other rows only containment is checked here; placedFit covers exact positions.
    if (fits)
        QCOMPARE(window.geometry(), saved);
}

void tst_ApplicationBase::noPrimaryUnitNoSignal()
{
    cTestApplication app;
    QSignalSpy changed(&app, &cApplicationBase::primaryUnitChanged);
    // No unit was made primary, so removing it changes nothing and must not be announced.
    app.disconnectAndRemovePrimaryUnit();
    QCOMPARE(changed.count(), 0);
}

int main(int argc, char **argv)
{
    // Declared first, so the directory is removed only after the application and the test object
    // are gone.
    QTemporaryDir configHome;
    // Set before the first QSettings is made, so that clearing and saving settings touches the
    // temporary directory and not the user's own configuration.
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QGuiApplication application(argc, argv);
    // A default-constructed QSettings derives its location from these two names, so they are
    // needed before init() runs.
    QCoreApplication::setOrganizationName(QStringLiteral("Zenkor"));
    QCoreApplication::setApplicationName(QStringLiteral("Surfex App Test"));
    tst_ApplicationBase test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applicationbase.moc"
