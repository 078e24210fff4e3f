// The connection unit against the console emulator on loopback: by address, by
// unit name and by the unit-finder fallback it reaches ready through the seek,
// the version gate, the login and metering, and goes idle when the unit closes;
// the failure reasons; the GUI thread keeps turning while a unit connects to a
// peer that never answers the hello; a peer that is not there or never answers
// the connect; an attempt given up.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "ApplicationBase.h"
#include "ConnectionUnit.h"
#include "NetworkTestKit.h"
#include "SurfexControllerConfigClient.h"
#include "UnitsTestKit.h"
#include "ZKNetMultiUnitFinder.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetNetworkHooks.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <memory>

namespace {

constexpr int kAttemptMs = 15000;
const QString kUnit = "Stage Right";

// Accepts connections on the ZKNet port and never says a word: the
// reachability test passes, the ZKNet connect waits for a hello in vain.
class cSilentPeer : public QObject
{
public:
    cSilentPeer()
    {
        mListening = mServer.listen(QHostAddress::LocalHost, ZKNET_TCP_PORT);
        connect(&mServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = mServer.nextPendingConnection()) {
                socket->setParent(this);
                ++mAccepted;
            }
        });
    }
    bool mListening = false;
    int mAccepted = 0;

private:
    QTcpServer mServer;
};

} // namespace

class tst_ConnectionUnitNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void guiThreadTurnsWhileConnecting();
    void readyByAddressAndName_data();
    void readyByAddressAndName();
    void failureReasons_data();
    void failureReasons();
    void nobodyThere_data();
    void nobodyThere();
    void attemptGivenUp();
};

void tst_ConnectionUnitNetwork::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    qRegisterMetaType<sUnit>("sUnit");
}

void tst_ConnectionUnitNetwork::guiThreadTurnsWhileConnecting()
{
    cClientSystem system;
    cSilentPeer peer;
    QVERIFY(peer.mListening);
    cConnectionUnit unit(nullptr, "127.0.0.1", "korvo", nullptr);
    QSignalSpy notFound(&unit, &cConnectionUnit::ConfigClientNotFound);

    // A 10 ms timer on the GUI thread: the longest gap between its ticks.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, [&] {
        const qint64 now = clock.elapsed();
        longestGap = qMax(longestGap, now - last);
        last = now;
        ++ticks;
    });
    clock.start();
    timer.start();
    unit.ConnectToUnit(nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(notFound.size(), 1, kAttemptMs);
    timer.stop();
    // Both the reachability test and the ZKNet connect reached the peer, and
    // the connect waited out its deadline for the hello.
    QCOMPARE(peer.mAccepted, 2);
    QVERIFY2(clock.elapsed() >= ZKNET_CONNECT_DEADLINE_MS / 2,
             qPrintable(QString::number(clock.elapsed())));
    // A connect on the GUI thread would stop the timer for the whole deadline.
    QVERIFY2(longestGap < ZKNET_CONNECT_DEADLINE_MS / 5,
             qPrintable(QStringLiteral("the GUI thread stood still for %1 ms").arg(longestGap)));
    QVERIFY(ticks > 50);
    // The peer took the connection but never said hello.
    QCOMPARE(unit.GetConnectionFailureReason(),
             QStringLiteral("No connection could be made to 127.0.0.1"));
    QVERIFY(!unit.IsConnected());
    QVERIFY(!unit.IsAttemptRunning());
}

namespace {

// An emulated unit with a configuration manager that knows "admin" (password
// "secret"), and three metering sources.
QStringList UnitArguments(QTemporaryDir &dir, const QStringList &more = {})
{
    QFile logins(dir.filePath("logins.txt"));
    if (logins.open(QIODevice::WriteOnly))
        logins.write("admin secret\n");
    logins.close();
    return QStringList {"--unit-name",        kUnit,      "--find-name",
                        "Vireo Find",         "--logins", logins.fileName(),
                        "--metering-sources", "3"}
    + more;
}

// The login a unit's owner makes once the manager is found.
void LogIn(cConnectionUnit &unit, const QString &password)
{
    unit.GetConfigClient()->Authenticate(cApplicationBase::HashPassword("admin"),
                                         cApplicationBase::HashPasswordDigest(password));
}

} // namespace

void tst_ConnectionUnitNetwork::readyByAddressAndName_data()
{
    QTest::addColumn<QString>("nameOrAddress");
    QTest::addColumn<QString>("unitFinderAddress");
    QTest::addColumn<QString>("host"); // the connection's host text
    QTest::newRow("by address") << "127.0.0.1"
                                << ""
                                << "127.0.0.1";
    QTest::newRow("by name") << kUnit << "" << kUnit;
    QTest::newRow("unit-finder address") << "Nowhere"
                                         << "127.0.0.1"
                                         << "127.0.0.1";
}

void tst_ConnectionUnitNetwork::readyByAddressAndName()
{
    QFETCH(QString, nameOrAddress);
    QFETCH(QString, unitFinderAddress);
    QFETCH(QString, host);
    cClientSystem system;
    QTemporaryDir dir;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UnitArguments(dir)));
    // Published as the found-units manager does: the transport resolves names through it.
    cMultiUnitFinder finder;
    gMultiUnitFinder.Set(&finder);
    finder.AddFindName("Vireo Find", true);
    QTRY_VERIFY_WITH_TIMEOUT(!finder.GetFoundUnits().isEmpty(), 8000);

    cConnectionUnit unit(nullptr, nameOrAddress, "korvo", unitFinderAddress, nullptr, 1);
    QCOMPARE(unit.GetResolvedAddress(&finder), std::string("127.0.0.1"));
    QSignalSpy found(&unit, &cConnectionUnit::ConfigClientFound);
    QSignalSpy notFound(&unit, &cConnectionUnit::ConfigClientNotFound);
    QSignalSpy ready(&unit, &cConnectionUnit::readyChanged);
    // The connection is the one opened under the unit's host text.
    UWORD hostId = ZK_NET_NO_CONNECTION;
    connect(&unit, &cConnectionUnit::ConfigClientFound, this,
            [&] { hostId = system.Manager()->FindConnectionIDForHost(host.toStdString()); });
    unit.ConnectToUnit(&finder);
    QVERIFY(unit.IsAttemptRunning());
    QCOMPARE(unit.GetLastResolvedAddress(), std::string("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(found.size() + notFound.size(), 1, kAttemptMs);
    QVERIFY2(found.size() == 1, qPrintable(emulator.Text()));
    QVERIFY(unit.IsConnected());
    QVERIFY(hostId != ZK_NET_NO_CONNECTION);
    QCOMPARE(unit.GetConnectionId(), hostId);

    // Login, then metering: ready once all three hold.
    QSignalSpy authenticated(&unit, &cConnectionUnit::Authenticated);
    LogIn(unit, "secret");
    QTRY_COMPARE_WITH_TIMEOUT(authenticated.size(), 1, kAttemptMs);
    QVERIFY(unit.IsAuthenticated());
    QVERIFY(!unit.IsReady());
    QCOMPARE(ready.size(), 0);
    unit.GetConfigClient()->RequestMeteringSources();
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kAttemptMs);
    QVERIFY(unit.IsReady());

    // The unit goes away: the unit is idle again, no longer ready.
    emulator.Command("drop");
    QTRY_VERIFY_WITH_TIMEOUT(!unit.IsConnected(), kAttemptMs);
    QVERIFY(!unit.IsReady());
    QVERIFY(!unit.IsAuthenticated());
    QCOMPARE(ready.size(), 2);
    QCOMPARE(unit.GetConnectionId(), ZK_NET_NO_CONNECTION);
    gMultiUnitFinder.Clear();
    QVERIFY(emulator.Quit());
}

void tst_ConnectionUnitNetwork::failureReasons_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("found");
    QTest::newRow("manager newer than the program")
        << QStringList {"--manager-version", "1:255.0.0"} << "secret"
        << "Version mismatch" << false;
    QTest::newRow("wrong password") << QStringList() << "guess"
                                    << "Incorrect password" << true;
    // The manager is there but never tells its version: the seek's time
    // limit ends the attempt.
    QTest::newRow("no answer from the manager in time")
        << QStringList {"--silent-version"} << "secret"
        << "No answer from the configuration manager at 127.0.0.1 in time" << false;
}

void tst_ConnectionUnitNetwork::failureReasons()
{
    QFETCH(QStringList, options);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    QFETCH(bool, found);
    cClientSystem system;
    QTemporaryDir dir;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UnitArguments(dir, options)));
    cConnectionUnit unit(nullptr, "127.0.0.1", "korvo", nullptr);
    QSignalSpy foundSpy(&unit, &cConnectionUnit::ConfigClientFound);
    QSignalSpy notFound(&unit, &cConnectionUnit::ConfigClientNotFound);
    QSignalSpy refused(&unit, &cConnectionUnit::authenticationFailedSignal);
    unit.ConnectToUnit(nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(foundSpy.size() + notFound.size(), 1, kAttemptMs);
    QCOMPARE(foundSpy.size(), found ? 1 : 0);
    if (found) {
        LogIn(unit, password);
        QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, kAttemptMs);
        QVERIFY(unit.IsAuthenticationFailed());
        QVERIFY(unit.IsConnected());
    } else {
        // The unit let its connection go.
        QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
    }
    QCOMPARE(unit.GetConnectionFailureReason(), reason);
    QVERIFY(emulator.Quit());
}

void tst_ConnectionUnitNetwork::nobodyThere_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nothing listens") << "127.0.0.3" << false << "Nothing answers at 127.0.0.3";
    // The connect is never answered: the reachability test gives up after its
    // time limit.
    QTest::newRow("no answer in time") << "127.0.0.4" << true << "No answer from 127.0.0.4 in time";
}

void tst_ConnectionUnitNetwork::nobodyThere()
{
    QFETCH(QString, address);
    QFETCH(bool, silent);
    QFETCH(QString, reason);
    std::unique_ptr<cBlackHole> blackHole;
    if (silent) {
        blackHole = std::make_unique<cBlackHole>(QHostAddress(address), ZKNET_TCP_PORT);
        QVERIFY(blackHole->IsReady());
    }
    cClientSystem system;
    cConnectionUnit unit(nullptr, address, "korvo", nullptr);
    QSignalSpy notFound(&unit, &cConnectionUnit::ConfigClientNotFound);
    unit.ConnectToUnit(nullptr);
    QVERIFY(unit.IsAttemptRunning());
    // A second attempt while the first tests is ignored.
    unit.ConnectToUnit(nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(notFound.size(), 1, kAttemptMs);
    QCOMPARE(unit.GetConnectionFailureReason(), reason);
    QCOMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
    QVERIFY(!unit.IsAttemptRunning());
}

void tst_ConnectionUnitNetwork::attemptGivenUp()
{
    cClientSystem system;
    cSilentPeer peer;
    QVERIFY(peer.mListening);
    auto unit = std::make_unique<cConnectionUnit>(nullptr, "127.0.0.1", "korvo", nullptr);
    QSignalSpy notFound(unit.get(), &cConnectionUnit::ConfigClientNotFound);
    unit->ConnectToUnit(nullptr);
    // Wait until the connect itself runs (the peer's second connection).
    QTRY_COMPARE_WITH_TIMEOUT(peer.mAccepted, 2, kAttemptMs);
    unit->disconnectFromUnit();
    QVERIFY(!unit->IsAttemptRunning());
    unit.reset();
    // The attempt ends on its own; its result finds no unit and is dropped.
    QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount() == 0, kAttemptMs);
    QCoreApplication::processEvents();
    QCOMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
}

QTEST_GUILESS_MAIN(tst_ConnectionUnitNetwork)
#include "tst_connectionunitnetwork.moc"
