/*
 * Runs the real program as a child process in a private home directory and drives its window from
 * outside, with xdotool for input and geometry and ImageMagick's import for pictures. Nothing
 * inside the program is queried: the state of the page is judged from pixel colours in the
 * screenshots, and warnings from the text the process prints. A test starts the program, waits for
 * its window and gives it a known size, because the pixel checks and click places are worked out
 * from that size and a 25-pixel menu bar. After that each action is followed by a wait that takes
 * new screenshots until a check passes or time runs out.
 */
#include "RealWindowKit.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtGui/QColor>
#include <QtTest/QtTest>

namespace {

// Whether an image shows more than one flat colour: the spread of its
// brightness over a grid of samples.
bool ShowsSomething(const QImage &image)
{
    // The test is the variance of the brightness, the mean of the squares less the square of the
    // mean. The limit of 100 is a standard deviation of 10 brightness levels out of 255. Sampling
    // starts at row 30, so the 25-pixel menu bar can't make an otherwise blank page look filled.
    if (image.isNull())
        return false;
    double sum = 0;
    double squares = 0;
    int count = 0;
    for (int y = 30; y < image.height(); y += 8) {
        for (int x = 0; x < image.width(); x += 8) {
            const double v = QColor(image.pixel(x, y)).valueF() * 255.0;
            sum += v;
            squares += v * v;
            ++count;
        }
    }
    const double mean = sum / count;
    return squares / count - mean * mean > 100.0;
}

} // namespace

// Parses xdotool's KEY=value lines and skips keys it doesn't use. If the tool fails there is
// nothing to parse, and the result keeps the values a new sGeometry starts with.
sGeometry WindowGeometry(const QString &window)
{
    sGeometry g;
    const QString shell
        = RunTool(QStringLiteral("xdotool"),
                  {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    const QStringList lines = shell.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList pair = line.split(QLatin1Char('='));
        if (pair.size() != 2)
            continue;
        const int value = pair.at(1).toInt();
        if (pair.at(0) == QLatin1String("X"))
            g.x = value;
        else if (pair.at(0) == QLatin1String("Y"))
            g.y = value;
        else if (pair.at(0) == QLatin1String("WIDTH"))
            g.width = value;
        else if (pair.at(0) == QLatin1String("HEIGHT"))
            g.height = value;
    }
    return g;
}

bool PlaceWindow(const QString &window, int width, int height)
{
    RunTool(QStringLiteral("xdotool"),
            {QStringLiteral("windowmove"), QStringLiteral("--sync"), window, QStringLiteral("0"),
             QStringLiteral("0")});
    RunTool(QStringLiteral("xdotool"),
            {QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QString::number(width),
             QString::number(height)});
    // The program may take up the new size some time after the request, so the size is read back
    // up to 100 times, 50 ms apart. Only the size decides the result; the position isn't checked.
    for (int i = 0; i < 100; ++i) {
        const sGeometry g = WindowGeometry(window);
        if (g.width == width && g.height == height)
            return true;
        QTest::qWait(50);
    }
    return false;
}

// Looks at every second pixel of every second row. A pixel counts as different when its three
// channel differences add up to more than 30, so 10 in each channel is still equal and 11 in each
// is not. Pictures of different sizes, or null ones, count as wholly different.
double DifferingShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); y += 2) {
        for (int x = 0; x < a.width(); x += 2) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green())
                    + std::abs(p.blue() - q.blue())
                > 30)
                ++differing;
        }
    }
    return double(differing) / (double(a.width() / 2) * double(a.height() / 2));
}

// Blocks for up to 20 seconds. Whatever the tool wrote to standard output is returned even when it
// failed, so a caller that must tell failure from empty output has to pass ok. A tool that can't
// be started or is still running at the limit gives false there.
QString RunTool(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(20000);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput());
}

cRealProgram::cRealProgram()
{
    QDir home(mHome.path());
    home.mkpath(QStringLiteral("config"));
    home.mkpath(QStringLiteral("runtime"));
    // Qt expects the runtime directory to be open to its owner alone and warns otherwise; that
    // warning would then turn up in QmlProblems().
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Qt's messages go to standard error by default; merging the channels lets Output() collect
    // them with the rest.
    mProcess.setProcessChannelMode(QProcess::MergedChannels);
}

// Kills a program that a failed test left running, and waits for its end before the members it
// depends on are destroyed.
cRealProgram::~cRealProgram()
{
    if (mProcess.state() != QProcess::NotRunning) {
        mProcess.kill();
        mProcess.waitForFinished();
    }
}

QString cRealProgram::SettingsPath() const
{
    // Has to stay below the directory that Start() passes as XDG_CONFIG_HOME, or seeded values
    // would land where the program doesn't look.
    return mHome.filePath(QStringLiteral("config/Zenkor/Surfex App.conf"));
}

// Call it before Start(). The QSettings object writes its file at the latest when it goes out of
// scope here, so the values are on disk when this returns. Keys not named in the map keep their
// earlier values.
void cRealProgram::Seed(const QVariantMap &values)
{
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        settings.setValue(it.key(), it.value());
}

bool cRealProgram::Start(bool licenceAccepted)
{
    if (licenceAccepted)
        Seed({{QStringLiteral("EU"), true}});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), mHome.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), mHome.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       mHome.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
    // Directories put in front of PATH win the lookup: "/a" before "/usr/bin" gives "/a:/usr/bin",
    // so a command in /a replaces the system's one for the program.
    if (!mToolsFirst.isEmpty())
        environment.insert(QStringLiteral("PATH"),
                           mToolsFirst + QLatin1Char(':')
                               + environment.value(QStringLiteral("PATH")));
    // A value inherited from the test's own environment, such as "software", would take precedence
    // over the OpenGL choice made above.
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    // Every warning Qt prints (its own and QML's) starts with a marker the
    // problem filter looks for.
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                       QStringLiteral("%{if-warning}Qt warning: %{endif}"
                                      "%{if-critical}Qt critical: %{endif}"
                                      "%{if-fatal}Qt fatal: %{endif}%{message}"));
    mProcess.setProcessEnvironment(environment);
    mProcess.setProgram(QStringLiteral(SURFEX_APP_PATH));
    mProcess.start();
    // True means only that the process is running; its window appears later, which is what
    // WaitForWindow() is for.
    return mProcess.waitForStarted();
}

QString cRealProgram::WaitForWindow()
{
    // Tries 200 times with 100 ms between, and gives up early if the program ends. qWait() runs
    // the event loop, which lets mProcess notice that end.
    for (int i = 0; i < 200 && mProcess.state() == QProcess::Running; ++i) {
        const QString found = RunTool(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QStringLiteral("^Surfex App$")})
                                  .trimmed();
        // xdotool prints one window id per line; the first is taken when several match.
        if (!found.isEmpty())
            return found.split(QLatin1Char('\n')).first();
        QTest::qWait(100);
    }
    return QString();
}

// Reading empties the process's buffer, so the text is gathered in mOutput and each call returns
// everything printed since the start.
QString cRealProgram::Output()
{
    mOutput += QString::fromUtf8(mProcess.readAll());
    return mOutput;
}

QStringList cRealProgram::QmlProblems()
{
    // The first alternative matches the markers set by QT_MESSAGE_PATTERN in Start(); the others
    // catch QML trouble printed without them. The whole output is searched on each call, so a line
    // once reported is reported again.
    static const QRegularExpression problem(
        QStringLiteral("^Qt (warning|critical|fatal): |qrc:/|Error creating|TypeError|"
                       "ReferenceError|Binding loop|QML |Cannot open"));
    QStringList problems;
    const QStringList lines = Output().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (problem.match(line).hasMatch())
            problems << line;
    }
    return problems;
}

bool cRealProgram::WaitForExit(int *exitCode)
{
    if (!mProcess.waitForFinished(30000))
        return false;
    // Called for its effect: it moves the last text printed before the exit into mOutput.
    Output();
    *exitCode = mProcess.exitCode();
    // A crash gives false although the exit code has been written; after a timeout the exit code
    // is left untouched.
    return mProcess.exitStatus() == QProcess::NormalExit;
}

// qFail() marks the test as failed but doesn't leave it, so the caller must stop when it gets an
// empty string.
QString StartInWindow(cRealProgram &program, int width, int height)
{
    if (!program.Start()) {
        QTest::qFail("the program did not start", __FILE__, __LINE__);
        return QString();
    }
    const QString window = program.WaitForWindow();
    if (window.isEmpty()) {
        QTest::qFail(qPrintable(program.Output()), __FILE__, __LINE__);
        return QString();
    }
    if (!PlaceWindow(window, width, height)) {
        QTest::qFail("the window could not be placed", __FILE__, __LINE__);
        return QString();
    }
    return window;
}

QImage Screenshot(const QString &window, const QString &name)
{
    QDir().mkpath(QStringLiteral(SURFEX_SCREENSHOT_DIR));
    const QString path = QStringLiteral(SURFEX_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    // Without this, a failed capture could leave an earlier picture of the same name to be
    // mistaken for the new one.
    QFile::remove(path);
    bool ok = false;
    RunTool(QStringLiteral("import"), {QStringLiteral("-window"), window, path}, &ok);
    return ok ? QImage(path).convertToFormat(QImage::Format_RGB32) : QImage();
}

// The fractions are of the area below the menu bar. In a 1024 by 793 window at the screen's
// origin, 0.5 and 0.5 give x = 512 and y = 25 + 384 = 409.
void ClickContent(const QString &window, double xFraction, double yFraction)
{
    const sGeometry g = WindowGeometry(window);
    const int menuBar = 25;
    const int x = g.x + int(xFraction * g.width);
    const int y = g.y + menuBar + int(yFraction * (g.height - menuBar));
    ClickScreen(x, y);
}

void ClickWindow(const QString &window, int x, int y)
{
    const sGeometry g = WindowGeometry(window);
    ClickScreen(g.x + x, g.y + y);
}

void MovePointer(int x, int y)
{
    // xdotool's --sync waits until the pointer has moved: sent to where the
    // pointer already is, it would wait until its time limit and the click
    // after it would never come.
    const QString where = RunTool(QStringLiteral("xdotool"),
                                  {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    // The line break in the pattern matters: without it X=10 would also match X=100.
    const bool there = where.contains(QStringLiteral("X=%1\n").arg(x))
        && where.contains(QStringLiteral("Y=%1\n").arg(y));
    QStringList arguments {QStringLiteral("mousemove")};
    if (!there)
        arguments << QStringLiteral("--sync");
    arguments << QString::number(x) << QString::number(y);
    RunTool(QStringLiteral("xdotool"), arguments);
}

void ClickScreen(int x, int y)
{
    MovePointer(x, y);
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
}

void DragWindow(const QString &window, const QPoint &from, const QPoint &to)
{
    const sGeometry g = WindowGeometry(window);
    const auto move = [&](const QPoint &point) { MovePointer(g.x + point.x(), g.y + point.y()); };
    move(from);
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousedown"), QStringLiteral("1")});
    constexpr int kSteps = 8;
    // Each point is worked out from the start, not from the previous point, so rounding doesn't
    // add up and the last step lands exactly on the target. From 0 to 80 the pointer stops at 10,
    // 20 and so on.
    for (int i = 1; i <= kSteps; ++i) {
        QTest::qWait(30);
        move(from + (to - from) * i / kSteps);
    }
    QTest::qWait(50);
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
}

// The keys go to whatever has the focus, so click the field first.
void TypeText(const QString &text)
{
    RunTool(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool LooksLikeLoginPage(const QImage &image)
{
    if (image.isNull())
        return false;
    // Two pixels decide: one just below the menu bar must be nearly black, and the one near the
    // bottom right corner must be bluer but still dark. An evenly black window fails, since its
    // bottom is no bluer than its top.
    const QColor top = image.pixelColor(5, 30);
    const QColor bottom = image.pixelColor(image.width() - 5, image.height() - 5);
    return top.red() < 20 && top.green() < 25 && top.blue() < 30 && bottom.blue() > top.blue()
        && bottom.blue() < 60;
}

bool WaitForContent(const QString &window, const QImage &login, const QString &name, int tries)
{
    for (int i = 0; i < tries; ++i) {
        QTest::qWait(200);
        const QImage content = Screenshot(window, name);
        // A failed screenshot passes the first two tests, as it isn't a login page and differs
        // wholly from one; ShowsSomething() turns it down. It also rejects a blank page that is
        // still loading.
        if (!LooksLikeLoginPage(content) && DifferingShare(login, content) > 0.3
            && ShowsSomething(content))
            return true;
    }
    return false;
}

bool WaitForLoginPage(const QString &window, const QString &name, int tries)
{
    for (int i = 0; i < tries; ++i) {
        QTest::qWait(200);
        if (LooksLikeLoginPage(Screenshot(window, name)))
            return true;
    }
    return false;
}

QImage WaitForPicture(const QString &window, const QString &name,
                      const std::function<bool(const QImage &)> &check, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QImage image = Screenshot(window, name);
        // The check never receives a null picture. It runs at least once whatever the limit,
        // because the clock is read only after a failed try; a null result means time ran out.
        if (!image.isNull() && check(image))
            return image;
        if (clock.elapsed() > timeoutMs)
            return QImage();
        QTest::qWait(200);
    }
}

QImage WaitForLoginPicture(const QString &window, const QString &name)
{
    return WaitForPicture(window, name, LooksLikeLoginPage);
}

bool ShowsUnitRow(const QImage &image, int row)
{
    if (image.isNull() || !LooksLikeLoginPage(image))
        return false;
    // The band reaches 2% of the content's height either side of the row's middle. For a row at
    // 0.5 in a picture 793 high, content is 768 and the band runs from 393 to 424. More than 30
    // light pixels in it count as a name.
    const int content = image.height() - 25;
    const int top = 25 + int((LoginPlaces::UnitRow(row) - 0.02) * content);
    const int bottom = 25 + int((LoginPlaces::UnitRow(row) + 0.02) * content);
    int light = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = int(0.27 * image.width()); x < int(0.45 * image.width()); ++x) {
            if (QColor(image.pixel(x, y)).value() > 150)
                ++light;
        }
    }
    return light > 30;
}

bool WaitForUnitRow(const QString &window, int row, const QString &name)
{
    return !WaitForPicture(window, name, [row](const QImage &image) {
                return ShowsUnitRow(image, row);
            }).isNull();
}

bool ShowsChosenUnitRow(const QImage &image, int row)
{
    if (image.isNull() || !LooksLikeLoginPage(image))
        return false;
    // The band's middle, right of the names and left of the address field.
    const auto darkness = [&image](int band) {
        const int content = image.height() - 25;
        const int y = 25 + int(LoginPlaces::UnitRow(band) * content);
        int sum = 0;
        int count = 0;
        for (int dy = -3; dy <= 3; ++dy) {
            for (int x = int(0.40 * image.width()); x < int(0.50 * image.width()); x += 4) {
                sum += QColor(image.pixel(x, y + dy)).value();
                ++count;
            }
        }
        return double(sum) / count;
    };
    // The chosen row's band is about half as light as the picker's empty part
    // below the rows.
    return darkness(row) < 0.75 * darkness(6);
}

bool ChooseUnitRow(const QString &window, int row, const QString &name)
{
    // Clicks only once and then watches, so the row must already be on the page; WaitForUnitRow()
    // can make sure of that.
    ClickContent(window, 0.4, LoginPlaces::UnitRow(row));
    return !WaitForPicture(window, name, [row](const QImage &image) {
                return ShowsChosenUnitRow(image, row);
            }).isNull();
}

bool ShowsPageButton(const QImage &image, double yFraction)
{
    if (image.isNull())
        return false;
    // The button's left edge: a light upright line about 220 pixels wide of a
    // 1024-pixel window, around the height given.
    const int y = 25 + int(yFraction * (image.height() - 25));
    // In a 1024-pixel window this is 512 - 110 = 402, and columns 396 to 408 are searched.
    const int edge = image.width() / 2 - int(0.108 * image.width());
    int lit = 0;
    for (int dy = -20; dy <= 20; ++dy) {
        for (int x = edge - 6; x <= edge + 6; ++x) {
            if (QColor(image.pixel(x, y + dy)).value() > 100) {
                ++lit;
                // One light pixel is enough for a row, so a thick line isn't counted twice. Of the
                // 41 rows at least 35 must have one, which a line of text wouldn't reach.
                break;
            }
        }
    }
    return lit >= 35;
}

bool OpenMenu(const QString &window, int titleX, int menuWidth)
{
    // Pictures of their own: tests that run side by side share the folder.
    const QString tag
        = QStringLiteral("-%1-%2").arg(QCoreApplication::applicationPid()).arg(window);
    // Must be taken before the click, as the open menu is recognised by what changed from this
    // picture.
    const QImage before = Screenshot(window, QStringLiteral("menu-closed") + tag);
    if (before.isNull())
        return false;
    // The menu's rows: light text (and a separator) on black over the page:
    // wherever the page was light, the black shows; wherever it was dark, the
    // text does.
    const QRect below(std::max(0, titleX - 20), 28, menuWidth, 60);
    const auto opened = [&](const QImage &image) {
        if (image.size() != before.size())
            return false;
        const QRect area = below.intersected(image.rect());
        int changed = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor p = before.pixelColor(x, y);
                const QColor q = image.pixelColor(x, y);
                if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green())
                        + std::abs(p.blue() - q.blue())
                    > 120)
                    ++changed;
            }
        }
        return changed >= 60;
    };
    // Row 12 is about the middle of the 25-pixel menu bar.
    ClickWindow(window, titleX, 12);
    return !WaitForPicture(window, QStringLiteral("menu-open") + tag, opened, 15000).isNull();
}

// The File menu opens below the bar: "Log out" is its first row, then a
// separator and "Exit".
void EnterLogin(const QString &window, int unitRow, const QString &user, const QString &password)
{
    using namespace LoginPlaces;
    // On failure this macro returns from this function only; the calling test goes on unless it
    // checks for the failure itself.
    QVERIFY2(
        ChooseUnitRow(
            window, unitRow,
            QStringLiteral("login-row-%1-%2").arg(unitRow).arg(QCoreApplication::applicationPid())),
        "the unit's row did not show as chosen");
    ClickContent(window, kFieldsX, kUsernameY);
    TypeText(user);
    ClickContent(window, kFieldsX, kPasswordY);
    TypeText(password);
}

void LogOutByFileMenu(const QString &window)
{
    QVERIFY2(OpenMenu(window, 20), "the File menu did not open");
    // The bar's 25 pixels and half of a 30-pixel row, which is the middle of the first entry.
    ClickWindow(window, 60, 25 + 15);
}

void ExitByFileMenu(cRealProgram &program, const QString &window, const QString &menuShot)
{
    QVERIFY2(OpenMenu(window, 20), "the File menu did not open");
    if (!menuShot.isEmpty())
        Screenshot(window, menuShot);
    // Adds the bar (25), the first row (30), the separator (5) and half a row (15), which makes
    // 75.
    ClickWindow(window, 60, 25 + 30 + 5 + 15);
    int exitCode = -1;
    // The exit comes before the search for problems so that warnings printed while shutting down
    // are counted too.
    QVERIFY2(program.WaitForExit(&exitCode), qPrintable(program.Output()));
    QCOMPARE(exitCode, 0);
    const QStringList problems = program.QmlProblems();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}
