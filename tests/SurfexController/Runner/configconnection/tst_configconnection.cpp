/*
 * Runs a controller configuration against one or two emulated units on loopback addresses and
 * checks how it connects and logs in the units its document names. A test starts the emulators
 * first, then ConnectPrimaryAndReadConfig() logs in the primary unit and loads the document;
 * nothing is brought online until the test itself calls setOnline(), which leaves room to attach
 * signal spies. The second unit is expected to log in with a token issued by the primary one, so
 * both emulators get the same token setting. Processes, configuration and files live in the
 * fixture's members, built and torn down around each test.
 */
#include "ApplicationBase.h"
#include "ConfigConnectionInterface.h"
#include "ConfigUnit.h"
#include "ConnectionUnit.h"
#include "RunnerConfig.h"
#include "RunnerLayout.h"
#include "SurfexControllerConfigClient.h"
#include "TraceCapture.h"
#include "UnitsTestKit.h"
#include "ZKNetWidget.h"

#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

namespace {

// Upper bound for a single wait, not a delay: the waits return as soon as their condition holds.
constexpr int kReadyTimeoutMs = 20000;

// The application's side that the configuration uses: the primary unit, which
// it logs in with the user's credentials when asked.
class cTestApplication : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *primaryUnit READ primaryUnit CONSTANT)
    Q_PROPERTY(QObject *foundUnitsManager READ foundUnitsManager CONSTANT)
    Q_PROPERTY(bool isDesktop READ isDesktop CONSTANT)

public:
    // Null once the unit has been destroyed, because QPointer clears itself.
    QObject *primaryUnit() const { return mPrimary; }
    QObject *foundUnitsManager() const { return nullptr; }
    bool isDesktop() const { return true; }

    // Guarded: the configuration, deleted after the primary unit, may still ask.
    QPointer<cConnectionUnit> mPrimary;
    int mLoginRequests = 0;

public Q_SLOTS:
    // Sends the name and password that StartPrimary() writes to the logins file, both hashed
    // first. mPrimary must be set, and the result comes later: callers wait for IsAuthenticated().
    void LoginToPrimaryUnit()
    {
        ++mLoginRequests;
        mPrimary->GetConfigClient()->Authenticate(
            cApplicationBase::HashPassword(QStringLiteral("admin")),
            cApplicationBase::HashPasswordDigest(QStringLiteral("secret")));
    }
};

// Returns the path whether or not the file could be opened. The QFile closes on return, so the
// contents are flushed before an emulator is given the path.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &contents)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
    return path;
}

// Unit 1 is the primary unit on 127.0.0.1; unit 2 is on 127.0.0.2. One widget
// of each unit, one inside a tab container.
const QByteArray kDocument
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<SurfexControllerConfig version=\"1.5.0\"><Units>"
      "<Unit id=\"1\" nameOrIpAddress=\"127.0.0.1\" type=\"korvo\" primaryUnit=\"1\"/>"
      "<Unit id=\"2\" nameOrIpAddress=\"127.0.0.2\" type=\"korvo\"/></Units>"
      "<Layouts><Layout>"
      "<Widget id=\"1\" type=\"zknet_fader\" x=\"0\" y=\"0\" width=\"0.2\" height=\"0.5\" "
      "unitId=\"1\"/>"
      "<Widget id=\"2\" type=\"tab_container\" x=\"0.5\" y=\"0\" width=\"0.5\" height=\"1\" "
      "numTabs=\"1\"><Tab><Widget id=\"3\" type=\"zknet_button\" x=\"0\" y=\"0\" width=\"0.2\" "
      "height=\"0.2\" unitId=\"2\"/></Tab></Widget>"
      "</Layout></Layouts></SurfexControllerConfig>\n";

} // namespace

// QtTest runs init() and cleanup() around each data row too, so the two rows of tokenRefusals()
// each get new emulators and a new configuration.
class tst_ConfigConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void tokenLoginAndRetry();
    void tokenRefusals_data();
    void tokenRefusals();
    void unitsBeyondTheConnectionsAreRefused();

private:
    bool StartPrimary(const QStringList &extra = {});
    bool StartSecond(const QStringList &extra = {});
    bool ConnectPrimaryAndReadConfig(const QByteArray &document = kDocument);
    cConnectionUnit *SecondUnit() const;
    cZKNetWidget *WidgetOfUnit(int unitId) const;

    std::unique_ptr<QTemporaryDir> mDir;
    // Created before any connection unit and released after the configuration and the emulators.
    std::unique_ptr<cClientSystem> mSystem;
    std::unique_ptr<cEmulatorProcess> mPrimaryEmulator;
    std::unique_ptr<cEmulatorProcess> mSecondEmulator;
    std::unique_ptr<cTestApplication> mApplication;
    // Owned by the fixture through a plain pointer; cleanup() deletes it.
    cRunnerConfig *mConfig = nullptr;
    // Borrowed from mConfig and not deleted here; it is cleared together with it.
    cConfigConnectionInterface *mInterface = nullptr;
};

void tst_ConfigConnection::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
}

void tst_ConfigConnection::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    mSystem = std::make_unique<cClientSystem>();
    mApplication = std::make_unique<cTestApplication>();
}

void tst_ConfigConnection::cleanup()
{
    // As the application does: the configuration goes before the primary unit.
    delete mConfig;
    // The configuration was built with a plain pointer to this object, so it has to be gone first.
    mApplication.reset();
    // Cleared because a later test may stop before it creates a configuration, for example when
    // StartPrimary() fails, and its cleanup() would then delete the old pointer again.
    mConfig = nullptr;
    mInterface = nullptr;
    mPrimaryEmulator.reset();
    mSecondEmulator.reset();
    mSystem.reset();
    // Last, so that the files outlast the processes that were given their paths.
    mDir.reset();
}

bool tst_ConfigConnection::StartPrimary(const QStringList &extra)
{
    mPrimaryEmulator = std::make_unique<cEmulatorProcess>();
    const QString logins = WriteFile(*mDir, QStringLiteral("primary.txt"), "admin secret\n");
    return mPrimaryEmulator->Start(
        QStringList {QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--unit-name"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--no-announce"), QStringLiteral("--logins"), logins,
                     QStringLiteral("--token-secret"), QStringLiteral("shared")}
        + extra);
}

bool tst_ConfigConnection::StartSecond(const QStringList &extra)
{
    // When called again after Quit(), this destroys the old process object before the new process
    // starts on the same address.
    mSecondEmulator = std::make_unique<cEmulatorProcess>();
    // The fallback login of a refused token uses the built-in credential.
    const QString logins = WriteFile(*mDir, QStringLiteral("second.txt"),
                                     QByteArray(SURFEX_TEST_BUILTIN_CREDENTIAL) + " fallback\n");
    return mSecondEmulator->Start(
        QStringList {QStringLiteral("--address"), QStringLiteral("127.0.0.2"),
                     QStringLiteral("--unit-name"), QStringLiteral("127.0.0.2"),
                     QStringLiteral("--no-announce"), QStringLiteral("--logins"), logins,
                     QStringLiteral("--token-secret"), QStringLiteral("shared")}
        + extra);
}

// Needs a running primary emulator. False means that connecting or logging in timed out, or that
// the document was not read; mConfig is already set by then, so cleanup() still frees it.
bool tst_ConfigConnection::ConnectPrimaryAndReadConfig(const QByteArray &document)
{
    auto *primary = new cConnectionUnit(mApplication.get(), QStringLiteral("127.0.0.1"),
                                        QStringLiteral("korvo"), nullptr);
    // Set before the configuration receives the application: primaryUnit is declared CONSTANT, so
    // its value must not change after it has been read.
    mApplication->mPrimary = primary;
    mConfig = new cRunnerConfig(mApplication.get());
    mInterface = mConfig->GetConnectionInterface();
    // As the application does before it downloads: connect and log in.
    primary->ConnectToUnit(nullptr);
    if (!QTest::qWaitFor([&] { return primary->IsConnected(); }, kReadyTimeoutMs))
        return false;
    mApplication->LoginToPrimaryUnit();
    if (!QTest::qWaitFor([&] { return primary->IsAuthenticated(); }, kReadyTimeoutMs))
        return false;
    QFile file(WriteFile(*mDir, QStringLiteral("config.xml"), document));
    return mConfig->ReadXml(file);
}

// Finds the first connection that is not the primary one by comparing pointers, so the order of
// the list does not matter. Null if there is no other.
cConnectionUnit *tst_ConfigConnection::SecondUnit() const
{
    QQmlObjectListModel<cConnectionUnit> *units = mInterface->GetUnits();
    for (int row = 0; row < units->count(); ++row) {
        auto *unit = qobject_cast<cConnectionUnit *>(units->get(row));
        if (unit && unit != mApplication->mPrimary)
            return unit;
    }
    return nullptr;
}

cZKNetWidget *tst_ConfigConnection::WidgetOfUnit(int unitId) const
{
    auto *layout = qobject_cast<cRunnerLayout *>(mConfig->GetLayouts()->get(0));
    QList<cZKNetWidget *> widgets;
    if (layout)
        layout->GetZKNetWidgetsForUnit(unitId, widgets);
    // value(0) gives null for an empty list, where at(0) would assert. The test document has one
    // widget for each unit, so the first is the one wanted.
    return widgets.value(0);
}

void tst_ConfigConnection::tokenLoginAndRetry()
{
    QVERIFY(StartPrimary());
    // The second unit's button (a mute of DCA 1) finds its console object
    // there, and is enabled once it is linked to it.
    const QString names = WriteFile(*mDir, QStringLiteral("names.txt"), "mute/dca/0 Mute 4096\n");
    const QString objects = WriteFile(*mDir, QStringLiteral("objects.txt"), "Mute 0 ubyte 0\n");
    QVERIFY(StartSecond({QStringLiteral("--names"), names, QStringLiteral("--objects"), objects}));
    QVERIFY(ConnectPrimaryAndReadConfig());
    QSignalSpy allReady(mInterface, &cConfigConnectionInterface::allUnitsReadyChanged);
    QSignalSpy failed(mInterface, &cConfigConnectionInterface::someUnitsAuthenticationFailed);

    mConfig->setOnline();
    mConfig->setOnline(); // a second call connects nothing more
    QCOMPARE(mInterface->GetUnits()->count(), 2);
    cConnectionUnit *second = SecondUnit();
    QVERIFY(second);
    QCOMPARE(second->GetNameOrIpAddress(), QStringLiteral("127.0.0.2"));

    // The primary unit's widget is served by the logged-in primary connection;
    // the other unit's widget waits, offline and disabled.
    cZKNetWidget *primaryWidget = WidgetOfUnit(1);
    cZKNetWidget *secondWidget = WidgetOfUnit(2);
    QVERIFY(primaryWidget && secondWidget);
    // Unit 1 must map to the connection the fixture already logged in, not to a new one to the
    // same address.
    QCOMPARE(mConfig->GetUnitForId(1), mApplication->mPrimary);
    QVERIFY(primaryWidget->IsOnline());
    QVERIFY(!primaryWidget->disabled());
    QVERIFY(!secondWidget->IsOnline());
    QVERIFY(secondWidget->disabled());

    QTRY_VERIFY_WITH_TIMEOUT(mInterface->GetAllUnitsReady(), kReadyTimeoutMs);
    QVERIFY(second->IsAuthenticated());
    QVERIFY(secondWidget->IsOnline());
    // Enabling waits for the link to the console object, which may be made after the unit counts
    // as ready, hence another wait.
    QTRY_VERIFY(!secondWidget->disabled());
    QCOMPARE(failed.count(), 0);
    // The token came from the primary unit's manager and logged in the second.
    QVERIFY(mPrimaryEmulator
                ->WaitForLine(QStringLiteral("^token .*unit=127\\.0\\.0\\.2 "
                                             "result=issued"))
                .hasMatch());
    QVERIFY(
        mSecondEmulator->WaitForLine(QStringLiteral("^token-login .*result=accepted")).hasMatch());
    // One token in total, although setOnline() was called twice. The waits above make sure the
    // line has arrived before it is counted.
    QCOMPARE(mPrimaryEmulator->CountLines(QStringLiteral("^token ")), 1);
    QVERIFY(allReady.count() >= 1);

    // The second unit goes away: not ready; it is tried again until it is back.
    QVERIFY(mSecondEmulator->Quit());
    QTRY_VERIFY_WITH_TIMEOUT(!second->IsConnected(), kReadyTimeoutMs);
    QVERIFY(!mInterface->GetAllUnitsReady());
    // Started without names and objects this time, so only the login is checked afterwards, not
    // the widget.
    QVERIFY(StartSecond());
    QTRY_VERIFY_WITH_TIMEOUT(mInterface->GetAllUnitsReady(), 3 * kReadyTimeoutMs);
    // Still the pointer taken before the outage: the retry has to revive the same connection
    // object.
    QVERIFY(second->IsAuthenticated());

    // Leaving the configuration disconnects every unit; retries find nothing.
    mInterface->disconnectAllUnits();
    QCOMPARE(mInterface->GetUnits()->count(), 0);
    // An empty list of units counts as not ready.
    QVERIFY(!mInterface->GetAllUnitsReady());
    QVERIFY(!second->IsConnected());
}

void tst_ConfigConnection::tokenRefusals_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("code 4: fallback login") << 4 << true;
    QTest::newRow("code 5: refused") << 5 << false;
}

void tst_ConfigConnection::tokenRefusals()
{
    QFETCH(int, code);
    QFETCH(bool, loggedIn);

    QVERIFY(StartPrimary({QStringLiteral("--refuse-token"), QString::number(code),
                          QStringLiteral("--token-fallback"), QStringLiteral("fallback")}));
    QVERIFY(StartSecond());
    QVERIFY(ConnectPrimaryAndReadConfig());
    QSignalSpy failed(mInterface, &cConfigConnectionInterface::someUnitsAuthenticationFailed);

    bool settled = false;
    // The capture covers the wait as well, since the failure is reported only after the primary
    // unit has answered. The result is kept in a variable because QVERIFY inside the lambda would
    // leave only the lambda.
    const QStringList trace = CaptureTraceMessages([&] {
        mConfig->setOnline();
        // Waits for the outcome this row expects: code 4 for all units ready, code 5 for the
        // failure signal. The opposite outcome runs into the timeout and the trace is printed.
        settled = QTest::qWaitFor(
            [&] { return loggedIn ? mInterface->GetAllUnitsReady() : failed.count() > 0; },
            kReadyTimeoutMs);
    });
    QVERIFY2(settled, qPrintable(trace.join(QLatin1Char('\n'))));
    cConnectionUnit *second = SecondUnit();
    QVERIFY(second);
    cZKNetWidget *secondWidget = WidgetOfUnit(2);
    if (loggedIn) {
        QVERIFY(mInterface->GetAllUnitsReady());
        QVERIFY(second->IsAuthenticated());
        QVERIFY(secondWidget->IsOnline());
        QCOMPARE(failed.count(), 0);
        // The anchor keeps "token-login" lines from matching, so this proves a login by password.
        QVERIFY(
            mSecondEmulator->WaitForLine(QStringLiteral("^login .*result=accepted")).hasMatch());
    } else {
        QCOMPARE(failed.count(), 1);
        QVERIFY(!second->IsAuthenticated());
        QVERIFY(second->IsAuthenticationFailed());
        QCOMPARE(second->GetConnectionFailureReason(), QStringLiteral("Incorrect password"));
        QVERIFY(!mInterface->GetAllUnitsReady());
        QVERIFY(!secondWidget->IsOnline());
        QVERIFY(secondWidget->disabled());
        QVERIFY2(
            trace.contains(QStringLiteral("ERROR: Token failed to authenticate to unit 127.0.0.2")),
            qPrintable(trace.join(QLatin1Char('\n'))));
    }
}

void tst_ConfigConnection::unitsBeyondTheConnectionsAreRefused()
{
    QVERIFY(StartPrimary());
    // The primary unit and 71 further units (none of them there) for 70
    // connection ids: the last two are refused; each host is named once.
    QByteArray units;
    for (int n = 1; n <= 71; ++n)
        units += QStringLiteral("<Unit id=\"%1\" nameOrIpAddress=\"127.0.1.%2\" type=\"korvo\"/>")
                     .arg(n + 1)
                     .arg(n)
                     .toUtf8();
    QByteArray document = kDocument;
    // The text must match the element in kDocument exactly. Otherwise nothing is replaced and the
    // count of 72 below fails with 2.
    document.replace("<Unit id=\"2\" nameOrIpAddress=\"127.0.0.2\" type=\"korvo\"/>", units);
    QVERIFY(ConnectPrimaryAndReadConfig(document));
    QCOMPARE(mConfig->GetUnits()->count(), 72);
    const QStringList lines = CaptureTraceMessages([&] { mConfig->setOnline(); });
    QCOMPARE(mInterface->GetUnits()->count(), 70);
    // The units that come last in the document's (sorted) units model are refused.
    QStringList further;
    // The names are taken from the model in its own order, because its sorting need not put hosts
    // .70 and .71 last.
    for (int row = 0; row < mConfig->GetUnits()->count(); ++row) {
        auto *unit = qobject_cast<cConfigUnit *>(mConfig->GetUnits()->get(row));
        if (!unit->IsPrimaryUnit())
            further << unit->GetNameOrIpAddress();
    }
    QStringList expected;
    // The primary unit uses one of the 70 connections, leaving 69. Of the 71 further names,
    // mid(69) keeps indexes 69 and 70.
    for (const QString &name : further.mid(69))
        expected << QStringLiteral("ERROR: Unit %1 refused: the configuration names more units "
                                   "than there are connections")
                        .arg(name);
    QCOMPARE(expected.size(), 2);
    // Comparing whole lists also checks the order and that no other unit was refused.
    QCOMPARE(lines.filter(QStringLiteral("refused")), expected);
    QCOMPARE(lines.filter(QStringLiteral("Connecting to configuration unit 127.0.1.")).size(), 69);
    // count() compares whole strings, so the lines for hosts .50 to .59 are not counted here as
    // filter() would count them.
    QCOMPARE(
        lines.count(QStringLiteral("Notification: Connecting to configuration unit 127.0.1.5")), 1);
}

// Needs no display: the test runs with a QCoreApplication. The moc output is included below
// because the Q_OBJECT classes are defined in this source file.
QTEST_GUILESS_MAIN(tst_ConfigConnection)
#include "tst_configconnection.moc"
