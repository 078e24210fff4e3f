// Logging in to a console unit in the real program: the remembered password
// after a log-out, a refused attempt and a Cancel, the automatic login to a
// unit chosen from the list, and the unit chosen again after a log-out when
// the console restarted during the session. The unit is the console emulator on loopback
// ("Studio"); what it saw of each login is read from its log.
#include "RealWindowKit.h"
#include "UnitsTestKit.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtTest/QtTest>

#include <memory>

namespace {

const char kUser[] = "operator";
const char kPassword[] = "studio-pass";

const QString kLoginLine = QStringLiteral("^login conn=\\d+ scheme=\\S+ result=(accepted|refused)");

// The unit "Studio" serving the sample configuration to one user whose
// password is given.
class cStudio
{
public:
    explicit cStudio(QTemporaryDir &work)
        : mWork(work)
    { }

    bool Start(const QByteArray &password)
    {
        const QString logins = mWork.filePath(QStringLiteral("logins"));
        QFile file(logins);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QByteArray(kUser) + ' ' + password + '\n');
        file.close();
        QFile::setPermissions(logins, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        mEmulator = std::make_unique<cEmulatorProcess>();
        return mEmulator->Start(
                   {QStringLiteral("--unit-name"), QStringLiteral("Studio"),
                    QStringLiteral("--info"),
                    QStringLiteral("{\"V\":[\"2\",\"0\",\"0\"],\"N\":\"Studio Rack\"}"),
                    QStringLiteral("--logins"), logins, QStringLiteral("--config"),
                    QStringLiteral(SURFEX_SAMPLE_CONFIG)})
            && mEmulator->WaitForLine(QStringLiteral("^announcing ")).hasMatch();
    }

    bool Stop()
    {
        const bool quit = mEmulator->Quit();
        mLog += mEmulator->Text() + QLatin1Char('\n');
        mEmulator.reset();
        return quit;
    }

    // The results of the logins it saw, in order, over all its runs.
    QStringList Logins()
    {
        QStringList results;
        const QRegularExpression line(kLoginLine, QRegularExpression::MultilineOption);
        const QString log = Log();
        for (auto it = line.globalMatch(log); it.hasNext();)
            results << it.next().captured(1);
        return results;
    }

    // Waits until it has seen this many logins.
    bool WaitForLogins(int count, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return Logins().size() >= count; }, timeoutMs);
    }

    QString Log() { return mLog + (mEmulator ? mEmulator->Text() : QString()); }
    cEmulatorProcess &Process() { return *mEmulator; }

private:
    QTemporaryDir &mWork;
    std::unique_ptr<cEmulatorProcess> mEmulator;
    QString mLog;
};

// Whether the login page's password field shows the six bullets of the
// remembered password: bright columns across the field's left part (a text
// cursor is one column). Window 1024x768.
bool ShowsRememberedPassword(const QImage &image)
{
    if (image.isNull())
        return false;
    const int centreY = 25 + int(LoginPlaces::kPasswordY * (image.height() - 25));
    int columns = 0;
    for (int x = 425; x < 575; ++x) {
        for (int y = centreY - 10; y <= centreY + 10; ++y) {
            if (QColor(image.pixel(x, y)).value() > 120) {
                ++columns;
                break;
            }
        }
    }
    return columns >= 20;
}

// Neither the program nor the emulator prints the password.
void CheckNoCredential(cRealProgram &program, cStudio &studio)
{
    QVERIFY(!program.Output().contains(QLatin1String(kPassword)));
    QVERIFY(!studio.Log().contains(QLatin1String(kPassword)));
}

} // namespace

class tst_RealWindowLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UNITS_REQUIRE_PRIVATE_NETWORK(); }
    void rememberedPassword_data();
    void rememberedPassword();
    void autoLoginToAListedUnit();
    void noRememberedPasswordAfterTheDemo();
    void logOutChoosesTheLastUnit_data();
    void logOutChoosesTheLastUnit();
};

// The user types the password once, with "Remember Details" on (the
// default). After each way back to the login page, Connect without typing
// logs in with that password.
void tst_RealWindowLogin::rememberedPassword_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("log out") << QStringLiteral("log-out");
    QTest::newRow("refused attempt") << QStringLiteral("refused");
    QTest::newRow("cancel") << QStringLiteral("cancel");
}

void tst_RealWindowLogin::rememberedPassword()
{
    using namespace LoginPlaces;
    QFETCH(QString, way);
    QTemporaryDir work;
    cStudio studio(work);
    // For a refused attempt the unit first knows another password.
    QVERIFY(studio.Start(way == QLatin1String("refused") ? "changed-pass" : kPassword));

    cRealProgram program;
    const QString window = StartInWindow(program, 1024, 768);
    if (QTest::currentTestFailed())
        return;
    // Discovery lists the unit as the third row.
    QVERIFY(
        WaitForUnitRow(window, 2, QStringLiteral("remembered-") + way + QLatin1String("-start")));
    const QImage login
        = Screenshot(window, QStringLiteral("remembered-") + way + QLatin1String("-start"));

    EnterLogin(window, 2, QLatin1String(kUser), QLatin1String(kPassword));

    if (way == QLatin1String("log-out")) {
        ClickContent(window, 0.5, kConnectY);
        QVERIFY2(WaitForContent(window, login, QStringLiteral("remembered-log-out-content"), 150),
                 qPrintable(program.Output()));
        QVERIFY(studio.WaitForLogins(1));
        LogOutByFileMenu(window);
    } else if (way == QLatin1String("refused")) {
        ClickContent(window, 0.5, kConnectY);
        QVERIFY(studio.WaitForLogins(1));
        QVERIFY(
            !WaitForPicture(window, QStringLiteral("remembered-refused-failure"),
                            [](const QImage &image) { return ShowsPageButton(image, kFailureOkY); })
                 .isNull());
        ClickContent(window, 0.5, kFailureOkY);
        // The unit takes the password again.
        QVERIFY(studio.Stop());
        QVERIFY(studio.Start(kPassword));
    } else {
        // A unit that does not answer keeps the attempt pending until the
        // Cancel has been pressed.
        studio.Process().Pause();
        ClickContent(window, 0.5, kConnectY);
        QVERIFY(
            !WaitForPicture(window, QStringLiteral("remembered-cancel-connecting"),
                            [](const QImage &image) { return ShowsPageButton(image, kCancelY); })
                 .isNull());
        ClickContent(window, 0.5, kCancelY);
        QTest::qWait(300);
        studio.Process().Resume();
    }
    QVERIFY2(
        WaitForLoginPage(window, QStringLiteral("remembered-") + way + QLatin1String("-back"), 100),
        qPrintable(program.Output()));
    const QStringList before = studio.Logins();
    QCOMPARE(before,
             way == QLatin1String("refused")       ? QStringList {QStringLiteral("refused")}
                 : way == QLatin1String("log-out") ? QStringList {QStringLiteral("accepted")}
                                                   : QStringList());

    // Back on the login page: the unit row again (discovery may have lost and
    // found it), then Connect without typing.
    QTest::qWait(2000);
    QVERIFY(
        WaitForUnitRow(window, 2, QStringLiteral("remembered-") + way + QLatin1String("-again")));
    QVERIFY(
        ChooseUnitRow(window, 2, QStringLiteral("remembered-") + way + QLatin1String("-again")));
    QVERIFY(!WaitForPicture(window, QStringLiteral("remembered-") + way + QLatin1String("-again"),
                            ShowsRememberedPassword)
                 .isNull());
    ClickContent(window, 0.5, kConnectY);
    QVERIFY2(studio.WaitForLogins(before.size() + 1), qPrintable(studio.Log()));
    QCOMPARE(studio.Logins().last(), QStringLiteral("accepted"));
    QVERIFY2(WaitForContent(window, login,
                            QStringLiteral("remembered-") + way + QLatin1String("-content"), 150),
             qPrintable(program.Output()));
    CheckNoCredential(program, studio);

    ExitByFileMenu(program, window);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(studio.Stop());
}

// The unit was chosen from the list at the last login and automatic login is
// on. The program starts before the unit is on the network; it logs in as
// soon as the unit's announcement has been seen.
void tst_RealWindowLogin::autoLoginToAListedUnit()
{
    using namespace LoginPlaces;
    QTemporaryDir work;
    cStudio studio(work);
    QVERIFY(studio.Start(kPassword));

    cRealProgram program;
    {
        // The first run: an ordinary login from the list, remembered.
        const QString window = StartInWindow(program, 1024, 768);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(WaitForUnitRow(window, 2, QStringLiteral("auto-first-login")));
        const QImage login = Screenshot(window, QStringLiteral("auto-first-login"));
        EnterLogin(window, 2, QLatin1String(kUser), QLatin1String(kPassword));
        ClickContent(window, 0.5, kConnectY);
        QVERIFY(WaitForContent(window, login, QStringLiteral("auto-first-content"), 150));
        QVERIFY(studio.WaitForLogins(1));
        ExitByFileMenu(program, window);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(studio.Stop());
    {
        QSettings settings(program.SettingsPath(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("LUN")).toString(), QStringLiteral("Studio"));
        QCOMPARE(settings.value(QStringLiteral("LUI")).toInt(), 2);
    }
    program.Seed({{QStringLiteral("ALI"), true}});

    const QString window = StartInWindow(program, 1024, 768);
    if (QTest::currentTestFailed())
        return;
    // Past the first attempt's two seconds, with no unit on the network.
    QTest::qWait(4000);
    const QImage waiting = WaitForLoginPicture(window, QStringLiteral("auto-waiting"));
    QVERIFY(!waiting.isNull());

    QVERIFY(studio.Start(kPassword));
    QElapsedTimer sinceAnnounced;
    sinceAnnounced.start();
    // Discovery asks once a second: the login follows within a few seconds
    // on a quiet machine (the time is printed); the limit is only for failure.
    QVERIFY2(studio.WaitForLogins(2, 60000), qPrintable(studio.Log()));
    QCOMPARE(studio.Logins().last(), QStringLiteral("accepted"));
    qInfo("logged in %lld ms after the announcement", qint64(sinceAnnounced.elapsed()));
    QVERIFY2(WaitForContent(window, waiting, QStringLiteral("auto-content"), 150),
             qPrintable(program.Output()));
    CheckNoCredential(program, studio);

    ExitByFileMenu(program, window);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(studio.Stop());
}

// Fresh settings, the demo and back: no password was typed or remembered, so
// the password field shows no bullets, for the demo row nor for another.
void tst_RealWindowLogin::noRememberedPasswordAfterTheDemo()
{
    using namespace LoginPlaces;
    cRealProgram program;
    const QString window = StartInWindow(program, 1024, 768);
    if (QTest::currentTestFailed())
        return;
    const QImage login = WaitForLoginPicture(window, QStringLiteral("after-demo-login"));
    QVERIFY(!login.isNull());
    QVERIFY(ChooseUnitRow(window, 0, QStringLiteral("after-demo-login")));
    ClickContent(window, 0.5, kConnectY);
    QVERIFY2(WaitForContent(window, login, QStringLiteral("after-demo-content"), 100),
             qPrintable(program.Output()));
    LogOutByFileMenu(window);
    QVERIFY2(WaitForLoginPage(window, QStringLiteral("after-demo-back"), 100),
             qPrintable(program.Output()));
    for (const int row : {0, 1}) {
        const QString name = QStringLiteral("after-demo-row-%1").arg(row);
        QVERIFY(ChooseUnitRow(window, row, name));
        QVERIFY2(!ShowsRememberedPassword(Screenshot(window, name)),
                 qPrintable(QString::number(row)));
    }
    ExitByFileMenu(program, window);
}

// Logged in to the unit, the user logs out: the login page chooses that unit
// again, whatever discovery did with it during the session, and Connect logs
// in to it. The console restarts (quits and starts again) during the session,
// and the log-out comes after the program linked again, or while the console
// is away. The unit was picked from the list by a click, or chosen by the page
// itself from the last login.
void tst_RealWindowLogin::logOutChoosesTheLastUnit_data()
{
    QTest::addColumn<bool>("picked");
    QTest::addColumn<QString>("restart");
    QTest::newRow("picked, no restart") << true << QStringLiteral("none");
    QTest::newRow("picked, log out after the relink") << true << QStringLiteral("relink");
    QTest::newRow("picked, log out while away") << true << QStringLiteral("away");
    QTest::newRow("chosen by the page, log out after the relink")
        << false << QStringLiteral("relink");
}

void tst_RealWindowLogin::logOutChoosesTheLastUnit()
{
    using namespace LoginPlaces;
    QFETCH(bool, picked);
    QFETCH(QString, restart);
    const QString tag
        = QStringLiteral("last-unit-%1-%2-")
              .arg(picked ? QStringLiteral("picked") : QStringLiteral("page"), restart);
    QTemporaryDir work;
    cStudio studio(work);
    QVERIFY(studio.Start(kPassword));

    cRealProgram program;
    if (!picked)
        program.Seed(
            {{QStringLiteral("LUI"), 2}, {QStringLiteral("LUN"), QStringLiteral("Studio")}});
    const QString window = StartInWindow(program, 1024, 768);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(WaitForUnitRow(window, 2, tag + QLatin1String("start")));
    const QImage login = Screenshot(window, tag + QLatin1String("start"));
    if (picked) {
        EnterLogin(window, 2, QLatin1String(kUser), QLatin1String(kPassword));
    } else {
        QVERIFY(!WaitForPicture(window, tag + QLatin1String("start"), [](const QImage &image) {
                     return ShowsChosenUnitRow(image, 2);
                 }).isNull());
        ClickContent(window, kFieldsX, kUsernameY);
        TypeText(QLatin1String(kUser));
        ClickContent(window, kFieldsX, kPasswordY);
        TypeText(QLatin1String(kPassword));
    }
    ClickContent(window, 0.5, kConnectY);
    QVERIFY2(WaitForContent(window, login, tag + QLatin1String("content"), 150),
             qPrintable(program.Output()));
    QVERIFY(studio.WaitForLogins(1));

    if (restart == QLatin1String("relink")) {
        QVERIFY(studio.Stop());
        // Discovery forgets a unit five of its one-second ticks after its
        // last answer; the console stays away twice as long. (The program
        // shows no sign of it during the session: the row "while away" sees
        // the loss on the login page.)
        QTest::qWait(10000);
        QVERIFY(studio.Start(kPassword));
        // The program links again by itself.
        QVERIFY2(studio.WaitForLogins(2, 60000), qPrintable(studio.Log()));
        QCOMPARE(studio.Logins().last(), QStringLiteral("accepted"));
        QVERIFY2(WaitForContent(window, login, tag + QLatin1String("relinked"), 150),
                 qPrintable(program.Output()));
    } else if (restart == QLatin1String("away")) {
        QVERIFY(studio.Stop());
    }
    LogOutByFileMenu(window);
    QVERIFY2(WaitForLoginPage(window, tag + QLatin1String("back"), 100),
             qPrintable(program.Output()));
    if (restart == QLatin1String("away")) {
        // Discovery loses the unit: its row empties. It comes back.
        QVERIFY(!WaitForPicture(window, tag + QLatin1String("away"), [](const QImage &image) {
                     return LooksLikeLoginPage(image) && !ShowsUnitRow(image, 2);
                 }).isNull());
        QVERIFY(studio.Start(kPassword));
        QVERIFY(WaitForUnitRow(window, 2, tag + QLatin1String("back")));
    }

    // The unit of the last login shows as chosen, "Other..." does not.
    const QImage back
        = WaitForPicture(window, tag + QLatin1String("back"), [](const QImage &image) {
              return ShowsUnitRow(image, 2) && ShowsChosenUnitRow(image, 2);
          });
    QVERIFY2(!back.isNull(), "the unit of the last login is not chosen");
    QVERIFY(!ShowsChosenUnitRow(back, 1));
    {
        QSettings settings(program.SettingsPath(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("LUN")).toString(), QStringLiteral("Studio"));
        QCOMPARE(settings.value(QStringLiteral("LUI")).toInt(), 2);
    }
    // Connect, with the remembered password and no other click, logs in to it.
    const int logins = int(studio.Logins().size());
    ClickContent(window, 0.5, kConnectY);
    QVERIFY2(studio.WaitForLogins(logins + 1), qPrintable(program.Output()));
    QCOMPARE(studio.Logins().last(), QStringLiteral("accepted"));
    QVERIFY2(WaitForContent(window, back, tag + QLatin1String("again"), 150),
             qPrintable(program.Output()));
    CheckNoCredential(program, studio);

    ExitByFileMenu(program, window);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(studio.Stop());
}

QTEST_GUILESS_MAIN(tst_RealWindowLogin)

#include "tst_realwindow_login.moc"
