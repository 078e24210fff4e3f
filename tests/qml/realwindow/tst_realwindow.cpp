// The real program in a real window: started with fresh settings under the
// test's own X server (xcb, OpenGL through Mesa), driven with the mouse as a
// person would, photographed, and ended through its File menu.
#include "RealWindowKit.h"

#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include <algorithm>
#include <cmath>

namespace {

// The size of the X server's screen.
QSize ScreenSize()
{
    const QStringList parts
        = RunTool(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")})
              .simplified()
              .split(QLatin1Char(' '));
    return parts.size() == 2 ? QSize(parts.at(0).toInt(), parts.at(1).toInt()) : QSize();
}

// What the screen shows, of every window: parts of a window beyond the
// screen's edge are not in it.
QImage ScreenScreenshot(const QString &name)
{
    return Screenshot(QStringLiteral("root"), name);
}

bool IsBright(const QImage &image, int x, int y, int minimum)
{
    return image.rect().contains(x, y) && QColor(image.pixel(x, y)).value() >= minimum;
}

// How many of twelve probes find a light outline on the rectangle's edges:
// three places on each side, each searched a few pixels across the edge,
// since the edge's place is rounded differently by the scene graph.
int OutlineProbesFound(const QImage &image, const QRectF &r, int minimum)
{
    const int reach = 3;
    int found = 0;
    for (const double t : {0.3, 0.5, 0.7}) {
        const int x = qRound(r.left() + t * r.width());
        const int y = qRound(r.top() + t * r.height());
        const struct
        {
            int x, y, dx, dy;
        } probes[] = {{qRound(r.left()), y, 1, 0},
                      {qRound(r.right()) - 1, y, 1, 0},
                      {x, qRound(r.top()), 0, 1},
                      {x, qRound(r.bottom()) - 1, 0, 1}};
        for (const auto &probe : probes) {
            for (int d = -reach; d <= reach; ++d) {
                if (IsBright(image, probe.x + d * probe.dx, probe.y + d * probe.dy, minimum)) {
                    ++found;
                    break;
                }
            }
        }
    }
    return found;
}

// How much the brightness varies over a 20 x 20 grid inside the rectangle
// (its standard deviation, 0 to 255). A control drawn there (a picture, a
// caption, an outline) varies; a place covered by a flat or gradient fill
// hardly does.
double BrightnessSpread(const QImage &image, const QRectF &r)
{
    double sum = 0;
    double squares = 0;
    int count = 0;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            const int x = qRound(r.left() + r.width() * (0.05 + 0.9 * i / 19.0));
            const int y = qRound(r.top() + r.height() * (0.05 + 0.9 * j / 19.0));
            if (!image.valid(x, y))
                continue;
            const double v = qGray(image.pixel(x, y));
            sum += v;
            squares += v * v;
            ++count;
        }
    }
    if (count == 0)
        return 0;
    const double mean = sum / count;
    return std::sqrt(std::max(0.0, squares / count - mean * mean));
}

QString Describe(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x(), 0, 'f', 1)
        .arg(r.y(), 0, 'f', 1)
        .arg(r.width(), 0, 'f', 1)
        .arg(r.height(), 0, 'f', 1);
}

// A widget of the sample configuration: its type and its place as fractions
// of its parent.
struct sPlacedWidget
{
    QString type;
    QRectF fractions;
};

sPlacedWidget ReadPlacedWidget(const QXmlStreamReader &xml)
{
    const QXmlStreamAttributes a = xml.attributes();
    return {a.value(QLatin1String("type")).toString(),
            QRectF(a.value(QLatin1String("x")).toDouble(), a.value(QLatin1String("y")).toDouble(),
                   a.value(QLatin1String("width")).toDouble(),
                   a.value(QLatin1String("height")).toDouble())};
}

// The tab container of the sample configuration's first layout of the given
// orientation ("1" portrait, "2" landscape) and the widgets on each of its
// tabs, in the file's order.
bool ReadDemoTabs(const QString &orientation, sPlacedWidget *container,
                  QList<QList<sPlacedWidget>> *tabs)
{
    QFile file(QStringLiteral(SURFEX_SAMPLE_CONFIG));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    bool inLayout = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("SurfexControllerConfig")
            || xml.name() == QLatin1String("Layouts")) {
            continue;
        }
        if (xml.name() == QLatin1String("Layout") && !inLayout
            && xml.attributes().value(QLatin1String("orientation")) == orientation) {
            inLayout = true;
            continue;
        }
        if (!inLayout || xml.name() != QLatin1String("Widget")) {
            xml.skipCurrentElement();
            continue;
        }
        const sPlacedWidget widget = ReadPlacedWidget(xml);
        if (widget.type != QLatin1String("tab_container")) {
            xml.skipCurrentElement();
            continue;
        }
        *container = widget;
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("Tab")) {
                xml.skipCurrentElement();
                continue;
            }
            QList<sPlacedWidget> tab;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("Widget"))
                    tab << ReadPlacedWidget(xml);
                xml.skipCurrentElement();
            }
            *tabs << tab;
        }
        return !tabs->isEmpty();
    }
    return false;
}

QRectF Place(const QRectF &fractions, const QRectF &parent)
{
    return QRectF(parent.x() + fractions.x() * parent.width(),
                  parent.y() + fractions.y() * parent.height(), fractions.width() * parent.width(),
                  fractions.height() * parent.height());
}

// Rows of an image that carry text or lines: pixels well above the dark page
// background.
bool RowInked(const QImage &image, int y, int minimum)
{
    for (int x = 0; x < image.width(); ++x) {
        if (IsBright(image, x, y, minimum))
            return true;
    }
    return false;
}

// The longest run of light pixels along a row.
int LongestBrightRun(const QImage &image, int y, int minimum)
{
    int longest = 0;
    int run = 0;
    for (int x = 0; x < image.width(); ++x) {
        run = IsBright(image, x, y, minimum) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The controls of one tab that its background rectangle covers in this
// picture, described; counts the controls probed. Drawn: a control's outline
// shows (a boxed control), or its own picture and caption vary where the
// background's fill would not.
QStringList CoveredControls(const QImage &shown, const QList<sPlacedWidget> &tab,
                            const QRectF &area, int tabIndex, int *probed)
{
    static const QStringList outlined
        = {QStringLiteral("zknet_button"), QStringLiteral("zknet_fader"),
           QStringLiteral("zknet_source_sel"), QStringLiteral("zknet_rotary")};
    QStringList faults;
    QRectF background;
    *probed = 0;
    for (const sPlacedWidget &widget : tab) {
        const QRectF place = Place(widget.fractions, area);
        if (widget.type == QLatin1String("rect") && background.isNull()) {
            background = place;
            continue;
        }
        if (background.isNull() || !outlined.contains(widget.type) || !background.contains(place))
            continue;
        ++*probed;
        const int outline = OutlineProbesFound(shown, place, 85);
        const double spread = BrightnessSpread(shown, place);
        if (outline < 12 && spread < 12.0)
            faults << QStringLiteral("tab %1: %2 at %3 is covered (%4 of 12 outline probes, "
                                     "brightness spread %5)")
                          .arg(tabIndex + 1)
                          .arg(widget.type, Describe(place))
                          .arg(outline)
                          .arg(spread, 0, 'f', 1);
    }
    return faults;
}

// The menu bar's titles (x in pixels from the window's corner, on the bar's
// middle row) and the boxes of their menus below the 25-pixel bar: 200 wide,
// 30 pixels a row and 5 a separator. File is the first title, Options the
// second (its menu starts where its title does, 49 pixels in); the boxes'
// edges are left out.
constexpr int kFileTitleX = 20;
constexpr int kOptionsTitleX = 88;
constexpr int kTitleY = 12;
// How far a second click on a title lands from the first: xdotool's
// synchronous move waits for the pointer to move, so a click where the
// pointer already is never comes, and one this far off is never taken with
// the first for a double click (which a title does not take as a click).
constexpr int kApartX = 16;
const QRect kFileMenuBox(2, 27, 190, 60);
const QRect kOptionsMenuBox(60, 27, 180, 56);
// The part of Options's box right of File's.
const QRect kOptionsMenuBeyondFile(210, 27, 30, 56);
// The centre of File's first row, "Log out".
const QPoint kLogOutRow(60, 25 + 15);

// Whether a menu's black box covers the rectangle: most of its pixels black
// (its text and lines are the rest). The demo's layout under the bar is a
// dark blue-grey with light text, nowhere black.
bool MenuShows(const QImage &image, const QRect &box)
{
    if (image.isNull())
        return false;
    int black = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() < 24)
                ++black;
        }
    }
    return black >= 0.7 * box.width() * box.height();
}

// Fresh settings at 1024x768: chooses the demo row, starts the demo and waits
// for its first layout; the window's id, or an empty text with the test failed.
QString StartDemo(cRealProgram &program, const QString &name)
{
    const QString window = StartInWindow(program, 1024, 768);
    if (window.isEmpty())
        return QString();
    const QImage login = WaitForLoginPicture(window, name + QStringLiteral("-login"));
    if (login.isNull()) {
        QTest::qFail("the login page did not show", __FILE__, __LINE__);
        return QString();
    }
    if (!ChooseUnitRow(window, 0, name + QStringLiteral("-demo-row"))) {
        QTest::qFail("the demo row did not show as chosen", __FILE__, __LINE__);
        return QString();
    }
    ClickContent(window, 0.5, LoginPlaces::kConnectY);
    if (!WaitForContent(window, login, name + QStringLiteral("-demo"), 100)) {
        QTest::qFail(qPrintable(program.Output()), __FILE__, __LINE__);
        return QString();
    }
    return window;
}

// Opens Options by a click on its title and closes it again: with Escape
// (the pointer left on the title), a click on its title, or a click on the
// layout's heading right of the menu.
void OpenAndCloseOptions(const QString &window, const QString &name, const QString &closer)
{
    ClickWindow(window, kOptionsTitleX, kTitleY);
    QVERIFY2(!WaitForPicture(window, name + QStringLiteral("-options-open"),
                             [](const QImage &image) { return MenuShows(image, kOptionsMenuBox); })
                  .isNull(),
             "Options did not open");
    if (closer == QLatin1String("escape"))
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    else if (closer == QLatin1String("title"))
        ClickWindow(window, kOptionsTitleX + kApartX, kTitleY);
    else
        ClickWindow(window, 700, 60);
    QVERIFY2(!WaitForPicture(window, name + QStringLiteral("-options-closed"),
                             [](const QImage &image) { return !MenuShows(image, kOptionsMenuBox); })
                  .isNull(),
             qPrintable(QStringLiteral("Options did not close (%1)").arg(closer)));
}

} // namespace

class tst_RealWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginPageAndExit();
    void demo();
    void emulator();
    void firstWindowFitsScreen();
    void restoredWindowFitsScreen();
    void demoTabsStackControlsOverBackground_data();
    void demoTabsStackControlsOverBackground();
    void failurePageGivesReason();
    void helpMenuOpensHelpPage();
    void menuTitleClickOpensMenu_data();
    void menuTitleClickOpensMenu();
    void clickAfterEscapeReachesLayout();
};

void tst_RealWindow::loginPageAndExit()
{
    cRealProgram program;
    const QString window = StartInWindow(program, 768, 1024);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!WaitForLoginPicture(window, QStringLiteral("login-768x1024")).isNull());
    QVERIFY(PlaceWindow(window, 1024, 768));
    QVERIFY(!WaitForLoginPicture(window, QStringLiteral("login-1024x768")).isNull());

    ExitByFileMenu(program, window, QStringLiteral("file-menu"));
    if (QTest::currentTestFailed())
        return;
    QSettings settings(program.SettingsPath(), QSettings::IniFormat);
    QVERIFY(settings.contains(QStringLiteral("SCG")));
}

// Fresh settings: choose the demo row, start the demo and wait for the demo's
// first layout to replace the login page.
void tst_RealWindow::demo()
{
    cRealProgram program;
    const QString window = StartInWindow(program, 1024, 768);
    if (QTest::currentTestFailed())
        return;
    const QImage login = WaitForLoginPicture(window, QStringLiteral("demo-login-1024x768"));
    QVERIFY(!login.isNull());

    // The unit picker spans 28 % to 68 % of the page's height; the demo row
    // is its first of eight rows. "Start Demo" sits at 92.5 %.
    ClickContent(window, 0.5, 0.28 + 0.4 / 16);
    QTest::qWait(300);
    ClickContent(window, 0.5, 0.925);

    QVERIFY2(WaitForContent(window, login, QStringLiteral("demo-content-1024x768"), 100),
             qPrintable(program.Output()));
    // Give the layout time to finish drawing, then keep its picture.
    QTest::qWait(1500);
    const QImage content = Screenshot(window, QStringLiteral("demo-content-1024x768"));
    QVERIFY(DifferingShare(login, content) > 0.3);
    QVERIFY(PlaceWindow(window, 768, 1024));
    QTest::qWait(1500);
    Screenshot(window, QStringLiteral("demo-content-768x1024"));
    QVERIFY(PlaceWindow(window, 1024, 768));
    QTest::qWait(500);

    ExitByFileMenu(program, window);
    if (QTest::currentTestFailed())
        return;
    QSettings settings(program.SettingsPath(), QSettings::IniFormat);
    QVERIFY(settings.contains(QStringLiteral("SCG")));
}

// Against the console emulator: a unit named "Studio" that serves a sample
// configuration to one user. The unit is found on the loopback network, the
// user logs in with the mouse and the keyboard, the configuration downloads
// and its first layout replaces the login page.
void tst_RealWindow::emulator()
{
    QTemporaryDir work;
    const QString logins = work.filePath(QStringLiteral("logins"));
    {
        QFile file(logins);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("operator studio-pass\n");
    }
    QFile::setPermissions(logins, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcess emulator;
    emulator.setProcessChannelMode(QProcess::MergedChannels);
    emulator.start(QStringLiteral(SURFEX_EMULATOR_PATH),
                   {QStringLiteral("--unit-name"), QStringLiteral("Studio"),
                    QStringLiteral("--info"),
                    QStringLiteral("{\"V\":[\"2\",\"0\",\"0\"],\"N\":\"Studio Rack\"}"),
                    QStringLiteral("--logins"), logins, QStringLiteral("--config"),
                    QStringLiteral(SURFEX_SAMPLE_CONFIG)});
    QVERIFY(emulator.waitForStarted());
    QByteArray emulatorOutput;
    QTRY_VERIFY_WITH_TIMEOUT((emulatorOutput += emulator.readAll()).contains("announcing"), 10000);

    cRealProgram program;
    const QString window = StartInWindow(program, 1024, 768);
    if (QTest::currentTestFailed())
        return;

    // The found unit becomes the third row, after "Demo" and "Other...".
    QVERIFY(WaitForUnitRow(window, 2, QStringLiteral("emulator-login-1024x768")));
    const QImage login = Screenshot(window, QStringLiteral("emulator-login-1024x768"));
    const double rowHeight = 0.4 / 8;
    ClickContent(window, 0.4, 0.28 + rowHeight * 2.5);
    QTest::qWait(300);
    // User name and password fields: the middle column of the user grid.
    ClickContent(window, 0.49, 0.756);
    RunTool(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("operator")});
    ClickContent(window, 0.49, 0.822);
    RunTool(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("studio-pass")});
    Screenshot(window, QStringLiteral("emulator-login-filled-1024x768"));
    ClickContent(window, 0.5, 0.925);

    QVERIFY2(WaitForContent(window, login, QStringLiteral("emulator-content-1024x768"), 150),
             qPrintable(program.Output()));
    // The layout came from the unit: the user logged in and downloaded it.
    emulatorOutput += emulator.readAll();
    QVERIFY2(emulatorOutput.contains("download"), emulatorOutput.constData());
    QVERIFY(!program.Output().contains(QLatin1String("Loading Demo")));
    QTest::qWait(1000);
    Screenshot(window, QStringLiteral("emulator-content-1024x768"));

    ExitByFileMenu(program, window);
    if (QTest::currentTestFailed())
        return;
    emulator.write("quit\n");
    emulator.closeWriteChannel();
    if (!emulator.waitForFinished(10000))
        emulator.kill();
}

// Fresh settings on the test's screen: the licence page comes first, and the
// window it opens in lies on the screen, so that "Accept" and "Decline" are
// whole; "Decline" ends the program.
void tst_RealWindow::firstWindowFitsScreen()
{
    const QSize screen = ScreenSize();
    QVERIFY(!screen.isEmpty());
    const QString tag = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    cRealProgram program;
    QVERIFY(program.Start(false));
    const QString window = program.WaitForWindow();
    QVERIFY2(!window.isEmpty(), qPrintable(program.Output()));
    // The licence page fills the window below the 25-pixel menu bar; its
    // buttons share a box at the bottom, a quarter of the page wide (half in
    // portrait) and 15 % high, each button 40 % of the box wide and 90 % high,
    // set off the box's middle by 5 % of their width. The window takes its
    // place once shown: its geometry is read again with every picture until
    // both buttons are drawn whole (every probe of their outlines found).
    sGeometry g;
    QRectF accept;
    QRectF decline;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        g = WindowGeometry(window);
        const QRectF page(g.x, g.y + 25, g.width, g.height - 25);
        const double boxWidth = (page.height() > page.width() ? 0.5 : 0.25) * page.width();
        const double boxHeight = 0.15 * page.height();
        const double middle = page.x() + page.width() / 2;
        const double buttonWidth = 0.4 * boxWidth;
        const double buttonHeight = 0.9 * boxHeight;
        const double top = page.bottom() - boxHeight + (boxHeight - buttonHeight) / 2;
        accept = QRectF(middle - 0.05 * buttonWidth - buttonWidth, top, buttonWidth, buttonHeight);
        decline = QRectF(middle + 0.05 * buttonWidth, top, buttonWidth, buttonHeight);
        const QImage shown = ScreenScreenshot(QStringLiteral("licence-screen-") + tag);
        QCOMPARE(shown.size(), screen);
        const int found = std::min(OutlineProbesFound(shown, accept, 150),
                                   OutlineProbesFound(shown, decline, 150));
        if (found == 12)
            break;
        QVERIFY2(clock.elapsed() < 30000,
                 qPrintable(QStringLiteral("%1 of 12 outline probes found at %2 and %3")
                                .arg(found)
                                .arg(Describe(accept), Describe(decline))));
        QTest::qWait(200);
    }
    const QRect onScreen(QPoint(0, 0), screen);
    const QRect windowRect(g.x, g.y, g.width, g.height);
    QVERIFY2(onScreen.contains(windowRect),
             qPrintable(QStringLiteral("window %1 on a %2 screen").arg(Describe(windowRect), tag)));
    for (const QRectF &button : {accept, decline}) {
        QVERIFY2(QRectF(onScreen).contains(button),
                 qPrintable(QStringLiteral("button %1 on a %2 screen").arg(Describe(button), tag)));
    }

    ClickScreen(qRound(decline.center().x()), qRound(decline.center().y()));
    int exitCode = -1;
    QVERIFY2(program.WaitForExit(&exitCode), qPrintable(program.Output()));
    QCOMPARE(exitCode, 0);
    const QStringList problems = program.QmlProblems();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// A window remembered at 1024 x 768 (from a larger or a landscape screen):
// on this screen it opens whole on the screen, and where it fits as it was.
void tst_RealWindow::restoredWindowFitsScreen()
{
    const QSize screen = ScreenSize();
    QVERIFY(!screen.isEmpty());
    const QRect remembered(0, 0, 1024, 768);
    QByteArray data;
    {
        QDataStream stream(&data, QIODevice::WriteOnly);
        stream << qint32(remembered.x()) << qint32(remembered.y()) << qint32(remembered.width())
               << qint32(remembered.height()) << qint32(0);
    }
    cRealProgram program;
    program.Seed({{QStringLiteral("SCG"), data}});
    QVERIFY(program.Start());
    const QString window = program.WaitForWindow();
    QVERIFY2(!window.isEmpty(), qPrintable(program.Output()));
    const QRect onScreen(QPoint(0, 0), screen);
    QRect shown;
    // The window may show first at another size before the program places
    // it: waited for until it has the size the remembered one fits to.
    const auto placed = [&] {
        const sGeometry g = WindowGeometry(window);
        shown = QRect(g.x, g.y, g.width, g.height);
        const bool sized = onScreen.contains(remembered)
            ? shown == remembered
            : shown.width() == std::min(remembered.width(), screen.width());
        return onScreen.contains(shown) && !shown.isEmpty() && sized;
    };
    QVERIFY2(QTest::qWaitFor(placed, 20000),
             qPrintable(QStringLiteral("window %1 on a %2x%3 screen")
                            .arg(Describe(shown))
                            .arg(screen.width())
                            .arg(screen.height())));
    if (onScreen.contains(remembered))
        QCOMPARE(shown, remembered);
    else
        QCOMPARE(shown.width(), std::min(remembered.width(), screen.width()));
    // The login page, drawn whole on the screen.
    QVERIFY(WaitForLoginPage(window, QStringLiteral("restored-window"), 100));
    Screenshot(QStringLiteral("root"),
               QStringLiteral("restored-screen-%1x%2").arg(screen.width()).arg(screen.height()));
    ExitByFileMenu(program, window);
}

// The demo's tab container, tab by tab: the controls on each tab's background
// rectangle are drawn over it (their outlines show), whichever order their
// items finished being created in. Meters, texts and images are left out:
// meters move on their own, texts and images have no outline.
void tst_RealWindow::demoTabsStackControlsOverBackground_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("orientation");
    QTest::newRow("landscape") << 1024 << 768 << QStringLiteral("2");
    QTest::newRow("portrait") << 768 << 1024 << QStringLiteral("1");
}

void tst_RealWindow::demoTabsStackControlsOverBackground()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, orientation);
    sPlacedWidget container;
    QList<QList<sPlacedWidget>> tabs;
    QVERIFY(ReadDemoTabs(orientation, &container, &tabs));
    QVERIFY(tabs.size() >= 3);
    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);

    cRealProgram program;
    const QString window = StartInWindow(program, width, height);
    if (QTest::currentTestFailed())
        return;
    const QImage login = WaitForLoginPicture(window, QStringLiteral("tabs-login-") + size);
    QVERIFY(!login.isNull());
    ClickContent(window, 0.5, 0.28 + 0.4 / 16);
    QTest::qWait(300);
    ClickContent(window, 0.5, 0.925);
    QVERIFY2(WaitForContent(window, login, QStringLiteral("demo-tab1-") + size, 100),
             qPrintable(program.Output()));

    // The layout fills the window below the menu bar; the container's tab row
    // is a tenth of its height (at least 12 pixels), the tabs' area the rest.
    const QRectF content(0, 25, width, height - 25);
    const QRectF box = Place(container.fractions, content);
    const double tabRow = std::max(12.0, 0.1 * box.height());
    const QRectF area(box.x(), box.y() + tabRow, box.width(), box.height() - tabRow);
    QStringList faults;
    for (int t = 0; t < tabs.size(); ++t) {
        ClickWindow(window, qRound(box.x() + (t + 0.5) * box.width() / tabs.size()),
                    qRound(box.y() + tabRow / 2));
        // The tab's controls lie over its background once it has been drawn;
        // what is still covered after the wait is a fault.
        const QString name = QStringLiteral("demo-tab%1-").arg(t + 1) + size;
        QStringList tabFaults;
        int probed = 0;
        const auto check = [&](const QImage &shown) {
            tabFaults = CoveredControls(shown, tabs.at(t), area, t, &probed);
            return probed >= 4 && tabFaults.isEmpty();
        };
        if (WaitForPicture(window, name, check).isNull())
            faults << tabFaults;
        QVERIFY2(probed >= 4, qPrintable(QStringLiteral("tab %1").arg(t + 1)));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    ExitByFileMenu(program, window);
}

// A loopback address at which nothing listens (no test of the suite uses it,
// and none listens on every address): the address typed into the "Other..."
// row leads to the failure page, whose reason line says why.
void tst_RealWindow::failurePageGivesReason()
{
    cRealProgram program;
    const QString window = StartInWindow(program, 1024, 768);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!WaitForLoginPicture(window, QStringLiteral("failure-login-1024x768")).isNull());

    // "Other..." is the picker's second row; its address field is the row's
    // right part (the picker spans the middle half of the page).
    ClickContent(window, 0.65, 0.28 + 0.4 / 16 * 3);
    QTest::qWait(200);
    RunTool(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("127.0.77.1")});
    Screenshot(window, QStringLiteral("failure-address-1024x768"));
    ClickContent(window, 0.5, 0.925);

    // The failure page: its headline is centred on the page, the reason line
    // below it, then the "Ok" button, whose top edge is a light line three
    // tenths of the page's height long.
    const int pageTop = 25;
    const int pageHeight = 768 - pageTop;
    const int centre = pageTop + pageHeight / 2;
    const int ink = 110;
    QImage shown;
    int headlineEnd = -1;
    int buttonTop = -1;
    for (int i = 0; i < 100 && buttonTop < 0; ++i) {
        QTest::qWait(200);
        shown = Screenshot(window, QStringLiteral("failure-page-1024x768"));
        if (shown.isNull() || !RowInked(shown, centre, ink))
            continue;
        int y = centre;
        while (y < shown.height() && RowInked(shown, y, ink))
            ++y;
        headlineEnd = y;
        for (; y < shown.height(); ++y) {
            if (LongestBrightRun(shown, y, ink) >= pageHeight / 4) {
                buttonTop = y;
                break;
            }
        }
    }
    QVERIFY2(buttonTop > 0, qPrintable(program.Output()));
    int inkedRows = 0;
    for (int y = headlineEnd; y < buttonTop; ++y)
        inkedRows += RowInked(shown, y, ink) ? 1 : 0;
    QVERIFY2(inkedRows >= 6,
             qPrintable(QStringLiteral("%1 rows of text between %2 and %3\n")
                            .arg(inkedRows)
                            .arg(headlineEnd)
                            .arg(buttonTop)
                        + program.Output()));

    ExitByFileMenu(program, window);
}

// Help -> Help hands the help page beside the program to the desktop's URL
// handler (here a stand-in that notes what it was given): the page is there
// and is the program's own.
void tst_RealWindow::helpMenuOpensHelpPage()
{
    QTemporaryDir tools;
    const QString opened = tools.filePath(QStringLiteral("opened"));
    {
        QFile handler(tools.filePath(QStringLiteral("xdg-open")));
        QVERIFY(handler.open(QIODevice::WriteOnly));
        handler.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened.toUtf8() + "'\n");
    }
    QFile::setPermissions(tools.filePath(QStringLiteral("xdg-open")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    cRealProgram program;
    program.SetToolsFirst(tools.path());
    const QString window = StartInWindow(program, 1024, 768);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!WaitForLoginPicture(window, QStringLiteral("help-login")).isNull());

    // The Help menu is the bar's third; its rows are "About" and "Help", 30
    // pixels each below the bar.
    QVERIFY(OpenMenu(window, 157));
    Screenshot(window, QStringLiteral("help-menu"));
    ClickWindow(window, 200, 25 + 30 + 15);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened), 10000);
    QFile record(opened);
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QUrl url(QString::fromUtf8(record.readAll()).trimmed());
    const QString page = QFileInfo(QStringLiteral(SURFEX_APP_PATH)).absolutePath()
        + QStringLiteral("/Help/Help.html");
    QCOMPARE(url, QUrl::fromLocalFile(page));
    QFile help(page);
    QVERIFY2(help.open(QIODevice::ReadOnly), qPrintable(page));
    const QString text = QString::fromUtf8(help.readAll());
    for (const char *topic : {"Finding a unit", "Logging in", "Demo mode", "Kiosk mode"})
        QVERIFY2(text.contains(QLatin1String(topic)), topic);

    ExitByFileMenu(program, window);
}

// However the last menu closed, one click on File's title opens File, and a
// click on its first row logs out.
void tst_RealWindow::menuTitleClickOpensMenu_data()
{
    QTest::addColumn<QString>("closer");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("title") << QStringLiteral("title");
    QTest::newRow("outside") << QStringLiteral("outside");
}

void tst_RealWindow::menuTitleClickOpensMenu()
{
    QFETCH(QString, closer);
    const QString name = QStringLiteral("menus-") + closer;
    cRealProgram program;
    const QString window = StartDemo(program, name);
    if (QTest::currentTestFailed())
        return;

    OpenAndCloseOptions(window, name, closer);
    if (QTest::currentTestFailed())
        return;

    ClickWindow(window, kFileTitleX, kTitleY);
    QVERIFY2(!WaitForPicture(window, name + QStringLiteral("-file-open"),
                             [](const QImage &image) {
                                 return MenuShows(image, kFileMenuBox)
                                     && !MenuShows(image, kOptionsMenuBeyondFile);
                             })
                  .isNull(),
             "one click on File's title did not open File");
    ClickWindow(window, kLogOutRow.x(), kLogOutRow.y());
    QVERIFY2(!WaitForLoginPicture(window, name + QStringLiteral("-logged-out")).isNull(),
             "the click on Log out did not log out");

    ExitByFileMenu(program, window);
}

// With no menu open after Escape, a click on the layout goes to the layout:
// the demo's second tab is chosen (its tab shows the "on" colour, white).
void tst_RealWindow::clickAfterEscapeReachesLayout()
{
    sPlacedWidget container;
    QList<QList<sPlacedWidget>> tabs;
    QVERIFY(ReadDemoTabs(QStringLiteral("2"), &container, &tabs));
    QVERIFY(tabs.size() >= 2);
    const QString name = QStringLiteral("menus-escape-then-tab");
    cRealProgram program;
    const QString window = StartDemo(program, name);
    if (QTest::currentTestFailed())
        return;

    // The tab row is a tenth of the container's height; each tab's corner,
    // clear of its caption, shows its colour.
    const QRectF box = Place(container.fractions, QRectF(0, 25, 1024, 768 - 25));
    const double tabRow = std::max(12.0, 0.1 * box.height());
    const double tabWidth = box.width() / tabs.size();
    const auto corner = [&](int tab) {
        return QPoint(qRound(box.x() + tab * tabWidth + 8), qRound(box.y() + 4));
    };
    const auto chosen = [&](const QImage &image, int tab) {
        return QColor(image.pixel(corner(tab))).value() > 235
            && QColor(image.pixel(corner(1 - tab))).value() < 200;
    };
    QVERIFY(!WaitForPicture(window, name + QStringLiteral("-first-tab"), [&](const QImage &image) {
                 return chosen(image, 0);
             }).isNull());

    OpenAndCloseOptions(window, name, QStringLiteral("escape"));
    if (QTest::currentTestFailed())
        return;
    ClickWindow(window, qRound(box.x() + 1.5 * tabWidth), qRound(box.y() + tabRow / 2));
    QVERIFY2(!WaitForPicture(window, name + QStringLiteral("-second-tab"),
                             [&](const QImage &image) {
                                 return chosen(image, 1) && !MenuShows(image, kFileMenuBox)
                                     && !MenuShows(image, kOptionsMenuBox);
                             })
                  .isNull(),
             "the click on the second tab did not reach it");

    ExitByFileMenu(program, window);
}

QTEST_GUILESS_MAIN(tst_RealWindow)

#include "tst_realwindow.moc"
