#pragma once

// Driving the real program in a real window: the program started with
// settings of its own under the test's X server (xcb, OpenGL through Mesa),
// clicked and typed at with xdotool, photographed with import.

#include <QtCore/QPoint>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

#include <functional>

// Runs a helper program (xdotool, import) and returns its standard output.
QString RunTool(const QString &program, const QStringList &arguments, bool *ok = nullptr);

// A window's place and size on the screen, as the X server reports them.
struct sGeometry
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
sGeometry WindowGeometry(const QString &window);
// Moves the window to the screen's corner at the given size and waits until
// the X server reports it so.
bool PlaceWindow(const QString &window, int width, int height);

// How far two images differ: the share of pixels whose colours differ by
// more than a small tolerance.
double DifferingShare(const QImage &a, const QImage &b);

// The program in a home of its own. The home (and with it the settings) lives
// as long as this object, so the program can be started again over the same
// settings, as after a restart.
class cRealProgram
{
public:
    cRealProgram();
    ~cRealProgram();
    cRealProgram(const cRealProgram &) = delete;
    cRealProgram &operator=(const cRealProgram &) = delete;

    QString SettingsPath() const;
    // Writes these settings before the next start.
    void Seed(const QVariantMap &settings);
    // The licence agreement (shown at first start, and tested on its own) is
    // taken as accepted unless asked otherwise, so the runs begin past it.
    bool Start(bool licenceAccepted = true);
    // The id of the program's main window, once it is mapped; empty when none
    // showed.
    QString WaitForWindow();
    // The running program's process id (0 when it does not run).
    qint64 ProcessId() const { return mProcess.processId(); }
    // Everything the program printed so far.
    QString Output();
    // Lines of its output that report a problem: every warning Qt or QML
    // printed, and QML's errors.
    QStringList QmlProblems();
    bool WaitForExit(int *exitCode);
    // A folder whose programs the program finds before the system's (the
    // desktop's URL handler, for one).
    void SetToolsFirst(const QString &folder) { mToolsFirst = folder; }

private:
    QString mToolsFirst;
    QTemporaryDir mHome;
    QProcess mProcess;
    QString mOutput;
};

// Starts the program and places its window at the screen's corner at this
// size; the window's id, or an empty text with the test failed.
QString StartInWindow(cRealProgram &program, int width, int height);

// Moves the pointer to a place on the screen and waits until it is there.
void MovePointer(int x, int y);
// Clicks the left button at a place on the screen.
void ClickScreen(int x, int y);

QImage Screenshot(const QString &window, const QString &name);
// Clicks at a point given as fractions of the window's content area (the
// part below the 25-pixel menu bar).
void ClickContent(const QString &window, double xFraction, double yFraction);
// Clicks at a point given in pixels from the window's corner.
void ClickWindow(const QString &window, int x, int y);
// Presses the left button at one point given in pixels from the window's
// corner, moves to the other in steps and releases it there.
void DragWindow(const QString &window, const QPoint &from, const QPoint &to);
void TypeText(const QString &text);

// The login page's dark vertical gradient at its top and bottom.
bool LooksLikeLoginPage(const QImage &image);
// Waits until a layout has replaced the login page and draws something; keeps
// the last picture under the given name.
bool WaitForContent(const QString &window, const QImage &login, const QString &name, int tries);
// Waits until the login page shows; keeps the last picture under the name.
bool WaitForLoginPage(const QString &window, const QString &name, int tries);
// Photographs the window until the picture passes the check or the time is
// up (a limit reached only when the test fails, however busy the machine);
// keeps the last picture under the name and returns it when it passed, a
// null image otherwise.
QImage WaitForPicture(const QString &window, const QString &name,
                      const std::function<bool(const QImage &)> &check, int timeoutMs = 30000);
// The login page as it shows once the program has drawn it.
QImage WaitForLoginPicture(const QString &window, const QString &name);
// Whether the login page (at 1024x768) lists a unit in the given row of its
// picker: the row's name, its left part, shows light text.
bool ShowsUnitRow(const QImage &image, int row);
// Waits until the login page lists a unit in the given row of its picker.
bool WaitForUnitRow(const QString &window, int row, const QString &name);
// Whether the login page (at 1024x768) shows row n of its unit picker as
// chosen: the row's band darker than the picker's empty part below the rows.
bool ShowsChosenUnitRow(const QImage &image, int row);
// Picks row n of the login page's unit picker (at 1024x768) and waits until
// the row shows as chosen.
bool ChooseUnitRow(const QString &window, int row, const QString &name);
// Whether the progress or failure page shows its wide outlined button (Cancel,
// Ok) centred across the window at the given height (a fraction of the
// content area).
bool ShowsPageButton(const QImage &image, double yFraction);
// Clicks a menu's title on the bar (x in pixels from the window's corner) and
// waits until the menu has opened below the bar, over the given width.
bool OpenMenu(const QString &window, int titleX, int menuWidth = 150);

// File -> Log out and File -> Exit. The exit must end the program with code
// 0 and without a QML problem reported (checked with the test macros); with a
// name, the open menu is photographed under it first.
void LogOutByFileMenu(const QString &window);
void ExitByFileMenu(cRealProgram &program, const QString &window,
                    const QString &menuShot = QString());

// Places on the login page at 1024x768, as fractions of the content area.
namespace LoginPlaces {
// The centre of row n of the unit picker ("Demo", "Other...", units).
inline double UnitRow(int row)
{
    return 0.28 + 0.05 * (row + 0.5);
}
inline constexpr double kFieldsX = 0.49;
inline constexpr double kUsernameY = 0.756;
inline constexpr double kPasswordY = 0.822;
inline constexpr double kConnectY = 0.925;
// The progress page's Cancel and the failure page's Ok.
inline constexpr double kCancelY = 0.90;
inline constexpr double kFailureOkY = 0.70;
} // namespace LoginPlaces

// On the login page at 1024x768: picks row n of the unit picker and types the
// user name and the password into their fields (Connect is left to the
// caller).
void EnterLogin(const QString &window, int unitRow, const QString &user, const QString &password);
