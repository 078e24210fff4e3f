#include "NetworkTestKit.h"
#include "TraceCapture.h"
#include "ZKNetMultiUnitFinder.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetServerSide.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <atomic>
#include <future>
#include <thread>

// The manager against the system's own accepting side, which runs in the same
// manager: an outgoing connection therefore holds two ids, the connecting side's
// and the accepted side's. Every test uses its own loopback address.
class tst_NetworkConnection : public QObject
{
    Q_OBJECT

private:
    static QHostAddress Address(int n)
    {
        return QHostAddress(QStringLiteral("127.0.61.%1").arg(n));
    }
    static std::string Host(int n) { return Address(n).toString().toStdString(); }

private Q_SLOTS:
    void instanceOffMainThreadIsRefused();
    void connectByDottedAddressCarriesMessages();
    void reuseByHostTextAndSharedAttempt();
    void disconnectOnRequestTellsEveryNetObject();
    void signalsComeWithNoLockHeld();
    void lateDisconnectRequestSparesNewConnection();
    void connectionGoingDownIsNotHandedOut();
    void connectByUnitName();
    void failedAttempts_data();
    void failedAttempts();
    void connectDeadlineHoldsWithoutTheManager();
    void idsAreHandedOutLowestFirstAndRunOut();
    void badIdsAreRefused();
    void withoutManagerHooksDoNothing();
};

void tst_NetworkConnection::instanceOffMainThreadIsRefused()
{
    cNetworkConnection *offMain = reinterpret_cast<cNetworkConnection *>(1);
    const QStringList lines = CaptureTraceMessages([&offMain] {
        std::thread([&offMain] { offMain = cNetworkConnection::Instance(); }).join();
    });
    QVERIFY(offMain == nullptr);
    QVERIFY(lines.join(QLatin1Char('\n'))
                .contains(QStringLiteral("Attempting to create instance on non-main thread")));
    // On the main thread it is created, installed as the kernel's hook, and
    // answers for local delivery.
    cManagerScope manager(ZKNET_LOST_COMMS_TICK_MS, false);
    QVERIFY(manager.Get() != nullptr);
    QCOMPARE(cNetworkConnection::Current(), manager.Get());
    QVERIFY(NetworkConnectionUsesV2Messages(0));
    QCOMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
}

void tst_NetworkConnection::connectByDottedAddressCarriesMessages()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder recorder("recorder");
    cManagerScope manager;
    cServerThread server(Address(1));
    QVERIFY(server.IsListening());

    sConnectFailure failure;
    const UWORD id = manager->ConnectToHostWithReason(Host(1), ZKNET_CONNECT_DEADLINE_MS, &failure);
    QVERIFY(id != ZK_NET_NO_CONNECTION);
    QCOMPARE(NetworkGetHostName(id), Host(1));
    // The accepted side joins the table from the server's (this) thread.
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));
    QTRY_VERIFY(NetworkConnectionUsesV2Messages(id));

    // Through the kernel's send function to the accepting side and into the router.
    const cZKNetMessage message = MakeMessage(id, recorder.GetHandle(), 7, PARAMETER_BASE + 1,
                                              QByteArray("\x01\x02\x03", 3));
    QVERIFY(NetworkSendMessageTCP(message));
    QTRY_COMPARE(recorder.Count(), 1);
    const cZKNetMessage received = recorder.Messages().front();
    QVERIFY(received.mConnectionId != id);
    QVERIFY(received.mConnectionId != ZK_NET_LOCAL_CONNECTION);
    QCOMPARE(Payload(received), QByteArray("\x01\x02\x03", 3));
    QCOMPARE(received.mMethod, ZK_NET_DATA_SCALE(PARAMETER_BASE + 1));

    // And back the other way, by the accepted side's id.
    const cZKNetMessage answer = MakeMessage(received.mConnectionId, recorder.GetHandle(), 9,
                                             PARAMETER_BASE + 2, QByteArray("\x04", 1));
    QVERIFY(SendNetMessage(answer));
    QTRY_COMPARE(recorder.Count(), 2);
    QCOMPARE(recorder.Messages().back().mConnectionId, id);
}

void tst_NetworkConnection::reuseByHostTextAndSharedAttempt()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cManagerScope manager;
    cServerThread server(Address(2));
    QVERIFY(server.IsListening());

    // Two threads ask for the same new host at once: one attempt, one id.
    std::atomic<UWORD> first {0}, second {0};
    std::thread a([&] { first = NetworkConnectToHost(Host(2).c_str()); });
    std::thread b([&] { second = NetworkConnectToHost(Host(2).c_str()); });
    // The accepted side is adopted on this thread, so keep its loop running.
    QVERIFY(WaitFor([&] { return first != 0 && second != 0; }, 10000));
    a.join();
    b.join();
    QVERIFY(first != ZK_NET_NO_CONNECTION);
    QCOMPARE(second.load(), first.load());
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));
    WaitFor([] { return false; }, 200);
    QCOMPARE(NetworkGetNumberOfConnections(), UBYTE(2));

    // An established host text is reused without an attempt.
    cConnectionCountLog counts(manager.Get());
    QCOMPARE(NetworkConnectToHost(Host(2).c_str()), first.load());
    QVERIFY(NetworkIsConnectedToHost(Host(2).c_str()));
    QCOMPARE(counts.Count(), 0);
    // Also a caller that looked before the connection was made and asks for an
    // attempt only now gets the one connection, not a second.
    QCOMPARE(manager->OutgoingRemoteConnection(Host(2)), first.load());
    QCOMPARE(counts.Count(), 0);
    QCOMPARE(NetworkGetNumberOfConnections(), UBYTE(2));
    // The same address written differently is another host text.
    QVERIFY(!NetworkIsConnectedToHost("127.0.61.02"));
}

void tst_NetworkConnection::disconnectOnRequestTellsEveryNetObject()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cEventLog log;
    cClosedRecorder one("one", log);
    cClosedRecorder two("two", log);
    cManagerScope manager;
    LogManagerSignals(manager.Get(), log);
    cServerThread server(Address(3));
    QVERIFY(server.IsListening());

    const UWORD id = NetworkConnectToHost(Host(3).c_str());
    QVERIFY(id != ZK_NET_NO_CONNECTION);
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));

    manager->DisconnectConnectionID(id);
    // Asked for, not done: the teardown runs later on this thread.
    QCOMPARE(NetworkGetHostName(id), Host(3));
    QTRY_VERIFY(NetworkGetHostName(id).empty());
    // Both net objects were told while the id was still known; the accepting
    // side saw the farewell and closed its own id too. The signal follows, once
    // the locks of the teardown are released.
    const QString closed = QStringLiteral("closed %1 requested named").arg(id);
    QTRY_COMPARE(int(log.Names().count(closed)), 2);
    const QString disconnected
        = QStringLiteral("disconnected %1 %2").arg(id).arg(QString::fromStdString(Host(3)));
    QTRY_VERIFY(log.Has(disconnected));
    QVERIFY(log.TimeOf(disconnected) >= log.TimeOf(closed));
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
    QVERIFY(!log.Names().join(QLatin1Char(' ')).contains(QStringLiteral("lost")));
    // The id is free again and the host can be connected afresh.
    const UWORD again = NetworkConnectToHost(Host(3).c_str());
    QCOMPARE(again, id);
}

namespace {

// Whether, seen from another thread, neither the kernel's registry lock nor the
// manager's table lock is held (by the thread that emits a signal). A held
// table lock shows as a query that does not come back within a generous bound.
bool LocksAreFree(cNetworkConnection *manager)
{
    bool registryFree = false;
    std::thread([&registryFree] {
        cRegistryRouter *router = GetRegistryRouter();
        registryFree = router && router->TryLockRegistry();
        if (registryFree)
            router->UnlockRegistry();
    }).join();
    // Detached: with the lock held by the waiting thread it could only end later.
    auto answered = std::make_shared<std::promise<void>>();
    std::future<void> query = answered->get_future();
    std::thread([manager, answered] {
        manager->FindConnectionIDForHost("nobody");
        answered->set_value();
    }).detach();
    const bool tableFree = query.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    return registryFree && tableFree;
}

} // namespace

void tst_NetworkConnection::signalsComeWithNoLockHeld()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cManagerScope manager(ZKNET_LOST_COMMS_TICK_MS, false);
    cServerThread server(Address(5));
    QVERIFY(server.IsListening());
    // Slots run directly on the emitting thread, whichever it is.
    std::mutex mutex;
    QStringList seen;
    auto note = [&](const QString &signal) {
        const bool free = LocksAreFree(manager.Get());
        std::lock_guard<std::mutex> lock(mutex);
        seen << signal + (free ? QStringLiteral(" free") : QStringLiteral(" locked"));
    };
    connect(
        manager.Get(), &cNetworkConnection::NumberOfConnectionsChanged, manager.Get(),
        [&] { note(QStringLiteral("count")); }, Qt::DirectConnection);
    connect(
        manager.Get(), &cNetworkConnection::ConnectionDisconnected, manager.Get(),
        [&] { note(QStringLiteral("disconnected")); }, Qt::DirectConnection);
    connect(
        manager.Get(), &cNetworkConnection::ConnectionThreadHasDisconnectedSignal, manager.Get(),
        [&] { note(QStringLiteral("thread")); }, Qt::DirectConnection);

    const UWORD id = NetworkConnectToHost(Host(5).c_str());
    QVERIFY(id != ZK_NET_NO_CONNECTION);
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));
    // Our side asks; the accepting side's thread ends on the farewell.
    manager->DisconnectConnectionID(id);
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
    QTRY_VERIFY([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.count(QStringLiteral("count free")) == 4
            && seen.count(QStringLiteral("disconnected free")) == 2
            && seen.count(QStringLiteral("thread free")) == 1;
    }());
    std::lock_guard<std::mutex> lock(mutex);
    QVERIFY2(!seen.join(QLatin1Char(' ')).contains(QStringLiteral("locked")),
             qPrintable(seen.join(QLatin1Char(' '))));
}

void tst_NetworkConnection::lateDisconnectRequestSparesNewConnection()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cEventLog log;
    cClosedRecorder recorder("recorder", log);
    cManagerScope manager;
    cServerThread server(Address(4));
    QVERIFY(server.IsListening());
    const UWORD id = NetworkConnectToHost(Host(4).c_str());
    QVERIFY(id != ZK_NET_NO_CONNECTION);
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));
    // Two requests for the connection; between their teardowns the id is
    // handed to a new connection to the same host.
    UWORD renewed = 0;
    manager->DisconnectConnectionID(id);
    QMetaObject::invokeMethod(
        manager.Get(), [&renewed] { renewed = NetworkConnectToHost(Host(4).c_str()); },
        Qt::QueuedConnection);
    manager->DisconnectConnectionID(id);
    QTRY_VERIFY(renewed != 0);
    QCOMPARE(renewed, id);
    WaitFor([] { return false; }, 300);
    // The second request was for the old connection: the new one stays.
    QCOMPARE(NetworkGetHostName(id), Host(4));
    QCOMPARE(int(log.Names().count(QStringLiteral("closed %1 requested named").arg(id))), 1);
}

// The teardown of a connection has been asked for and not yet run when new
// work for the same host asks for a connection (a user list asked for just
// after the last one's answer closed its connection): it gets a connection of
// its own, which outlives the old one's teardown, instead of the old one, which
// would take what was sent over it down with it.
void tst_NetworkConnection::connectionGoingDownIsNotHandedOut()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cEventLog log;
    cClosedRecorder recorder("recorder", log);
    cManagerScope manager;
    cServerThread server(Address(6));
    QVERIFY(server.IsListening());
    const UWORD old = NetworkConnectToHost(Host(6).c_str());
    QVERIFY(old != ZK_NET_NO_CONNECTION);
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));

    manager->DisconnectConnectionID(old);
    // Asked for, not run: the teardown waits for this thread's event loop.
    QCOMPARE(NetworkGetHostName(old), Host(6));
    QVERIFY(!NetworkIsConnectedToHost(Host(6).c_str()));
    QCOMPARE(manager->FindConnectionIDForHost(Host(6)), ZK_NET_NO_CONNECTION);
    // Asking for it by host again is no error: it is on its way.
    QSignalSpy notFound(manager.Get(), &cNetworkConnection::HostNotFound);
    QCOMPARE(CaptureTraceMessages([&] { manager->DisconnectFromHost(Host(6)); }), QStringList());
    QCOMPARE(notFound.count(), 0);
    const UWORD fresh = NetworkConnectToHost(Host(6).c_str());
    QVERIFY(fresh != ZK_NET_NO_CONNECTION);
    QVERIFY(fresh != old);
    QCOMPARE(manager->FindConnectionIDForHost(Host(6)), fresh);

    // The old one goes; the new one stays and carries the host.
    QTRY_VERIFY(NetworkGetHostName(old).empty());
    QTRY_COMPARE(int(log.Names().count(QStringLiteral("closed %1 requested named").arg(old))), 1);
    QCOMPARE(NetworkGetHostName(fresh), Host(6));
    QVERIFY(NetworkIsConnectedToHost(Host(6).c_str()));
    QCOMPARE(NetworkConnectToHost(Host(6).c_str()), fresh);
    QVERIFY(!log.Names().contains(QStringLiteral("closed %1 requested named").arg(fresh)));
}

void tst_NetworkConnection::connectByUnitName()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cManagerScope manager;
    cServerThread server(Address(20));
    QVERIFY(server.IsListening());
    cMultiUnitFinder discovery;
    discovery.AddFindName(QStringLiteral("Console"), false);
    // Two units of one name: the first found wins (nothing listens at the second).
    discovery.UnitSeen({Address(20), QStringLiteral("Desk-A"), QStringLiteral("Console"), {}});
    discovery.UnitSeen({Address(21), QStringLiteral("Desk-A"), QStringLiteral("Console"), {}});
    // Three dots but no address: looked up as a unit name.
    discovery.UnitSeen({Address(20), QStringLiteral("10.0.0.300"), QStringLiteral("Console"), {}});
    QCOMPARE(discovery.GetFoundUnits().size(), 3);
    gMultiUnitFinder.Set(&discovery);

    const UWORD byName = NetworkConnectToHost("Desk-A");
    QVERIFY(byName != ZK_NET_NO_CONNECTION);
    QCOMPARE(manager->GetHostAddressForHost("Desk-A"), Address(20));
    const UWORD oddName = NetworkConnectToHost("10.0.0.300");
    QVERIFY(oddName != ZK_NET_NO_CONNECTION);
    QVERIFY(oddName != byName);
    // The same unit by its dotted address is another host text, another id.
    const UWORD byAddress = NetworkConnectToHost(Host(20).c_str());
    QVERIFY(byAddress != ZK_NET_NO_CONNECTION);
    QVERIFY(byAddress != byName && byAddress != oddName);
    QCOMPARE(manager->FindConnectionIDForHost("Desk-A"), byName);
    QVERIFY(manager->FindConnectionIDForHost("desk-a") == ZK_NET_NO_CONNECTION);

    // Without discovery a new unit name cannot be resolved; an open one is reused.
    gMultiUnitFinder.Clear();
    sConnectFailure failure;
    QCOMPARE(manager->ConnectToHostWithReason("Desk-B", 1000, &failure), ZK_NET_NO_CONNECTION);
    QVERIFY(!failure.mHostResolved);
    QCOMPARE(NetworkConnectToHost("Desk-A"), byName);
}

void tst_NetworkConnection::failedAttempts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("socketError");
    QTest::addColumn<bool>("resolved");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<int>("atMostMs");
    // Attempts that fail at once are given a deadline of a minute: ending in
    // less than half of it tells them from waiting it out, however busy the
    // machine.
    // No listener: refused at once.
    QTest::newRow("refused") << 0 << int(QAbstractSocket::ConnectionRefusedError) << true << 60000
                             << 30000;
    // Attempts that wait for their deadline: all the room a busy machine needs
    // after it, so that only a deadline that does not hold fails.
    // Accepts TCP, never says a word: the hello acknowledge does not come.
    QTest::newRow("silent peer") << 1 << int(QAbstractSocket::SocketTimeoutError) << true
                                 << int(ZKNET_CONNECT_DEADLINE_MS)
                                 << int(ZKNET_CONNECT_DEADLINE_MS) + 30000;
    // The connect itself never completes.
    QTest::newRow("no answer") << 2 << int(QAbstractSocket::SocketTimeoutError) << true
                               << int(ZKNET_CONNECT_DEADLINE_MS)
                               << int(ZKNET_CONNECT_DEADLINE_MS) + 30000;
    // Neither an address nor a found unit.
    QTest::newRow("unknown unit") << 3 << -2 << false << 60000 << 30000;
    QTest::newRow("bad address") << 4 << -2 << false << 60000 << 30000;
}

void tst_NetworkConnection::failedAttempts()
{
    QFETCH(int, kind);
    QFETCH(int, socketError);
    QFETCH(bool, resolved);
    QFETCH(int, deadlineMs);
    QFETCH(int, atMostMs);
    cTestKernel kernel {cTestKernel::Bare()};
    cManagerScope manager;
    cConnectionCountLog counts(manager.Get());

    QTcpServer silent;
    std::unique_ptr<cBlackHole> blackHole;
    std::string host;
    switch (kind) {
    case 0:
        host = Host(10);
        break;
    case 1:
        QVERIFY(silent.listen(Address(11), ZKNET_TCP_PORT));
        host = Host(11);
        break;
    case 2:
        blackHole = std::make_unique<cBlackHole>(Address(12), ZKNET_TCP_PORT);
        QVERIFY(blackHole->IsReady());
        host = Host(12);
        break;
    case 3:
        host = "NoSuchUnit";
        break;
    default:
        host = "127.0.61.300";
        break;
    }
    QElapsedTimer clock;
    clock.start();
    sConnectFailure failure;
    const UWORD id = manager->ConnectToHostWithReason(host, ULONG(deadlineMs), &failure);
    const qint64 took = clock.elapsed();
    QCOMPARE(id, ZK_NET_NO_CONNECTION);
    QCOMPARE(failure.mSocketError, socketError);
    QCOMPARE(failure.mHostResolved, resolved);
    QVERIFY2(took <= atMostMs, qPrintable(QString::number(took)));
    // The id was reserved and released: nothing stays taken.
    QCOMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
    QCOMPARE(counts.Count(), 2);
    QCOMPARE(counts.Last(), 0);
    // The silent peer saw its connection closed.
    if (kind == 1) {
        QVERIFY(silent.waitForNewConnection(1000));
        QTcpSocket *accepted = silent.nextPendingConnection();
        QVERIFY(accepted);
        QTRY_COMPARE(accepted->state(), QAbstractSocket::UnconnectedState);
    }
}

void tst_NetworkConnection::connectDeadlineHoldsWithoutTheManager()
{
    // A controller on its own: the attempt's deadline is the worker's, whoever waits.
    cBlackHole blackHole(Address(13), ZKNET_TCP_PORT);
    QVERIFY(blackHole.IsReady());
    QElapsedTimer clock;
    clock.start();
    cClientConnectionThreadController controller(5, Host(13));
    controller.StartConnectionThread();
    controller.WaitForConnectionAttempt();
    const qint64 took = clock.elapsed();
    QVERIFY(!controller.IsConnected());
    QCOMPARE(controller.GetConnectResult(), int(QAbstractSocket::SocketTimeoutError));
    // Not before the deadline; after it, all the room a busy machine needs.
    QVERIFY2(took >= qint64(ZKNET_CONNECT_DEADLINE_MS) - 100
                 && took <= qint64(ZKNET_CONNECT_DEADLINE_MS) + 30000,
             qPrintable(QString::number(took)));
}

void tst_NetworkConnection::idsAreHandedOutLowestFirstAndRunOut()
{
    cManagerScope manager(ZKNET_LOST_COMMS_TICK_MS, false);
    for (UWORD expected = 1; expected <= ZKNET_MAX_CONNECTIONS; ++expected)
        QCOMPARE(manager->AcquireNextAvailableConnectionID(), expected);
    QCOMPARE(manager->GetNumberOfConnections(), UBYTE(70));
    UWORD refused = 0;
    const QStringList lines
        = CaptureTraceMessages([&] { refused = manager->OutgoingRemoteConnection("127.0.61.14"); });
    QCOMPARE(refused, ZK_NET_NO_CONNECTION);
    QVERIFY(lines.join(QLatin1Char('\n'))
                .contains(QStringLiteral("All availible connections are in use")));
    QCOMPARE(manager->GetNumberOfConnections(), UBYTE(70));
    // A reserved id carries nothing: a message for it is refused.
    QVERIFY(!manager->SendMessageTCP(MakeMessage(5, 1, 1, PARAMETER_BASE, QByteArray("x"))));
    QVERIFY(!NetworkSendMessageUDP(MakeMessage(5, 1, 1, PARAMETER_BASE, QByteArray("x"))));
    // The first and the last id are ids like any other (no range error), the
    // ones beside them are not.
    const QStringList edges = CaptureTraceMessages([&] {
        QVERIFY(manager->GetHostNameForConnectionID(70).empty());
        manager->SetConnectionThreadAtIndex(nullptr, 69);
        manager->LostCommsOnConnection(70);
        manager->LostCommsOnConnection(1);
        manager->ReleaseConnectionID(70);
        QCOMPARE(manager->AcquireNextAvailableConnectionID(), UWORD(70));
    });
    QVERIFY2(edges.filter(QStringLiteral("Invalid")).isEmpty(),
             qPrintable(edges.join(QLatin1Char(' '))));
    const QStringList outside = CaptureTraceMessages([&] {
        manager->ReleaseConnectionID(0);
        manager->ReleaseConnectionID(71);
        manager->SetConnectionThreadAtIndex(nullptr, 70);
        manager->LostCommsOnConnection(71);
    });
    QCOMPARE(outside.filter(QStringLiteral("Invalid")).size(), 4);
    QCOMPARE(manager->GetNumberOfConnections(), UBYTE(70));
    manager->ReleaseConnectionID(3);
    manager->ReleaseConnectionID(1);
    QCOMPARE(manager->AcquireNextAvailableConnectionID(), UWORD(1));
    QCOMPARE(manager->AcquireNextAvailableConnectionID(), UWORD(3));
    for (UWORD id = 1; id <= ZKNET_MAX_CONNECTIONS; ++id)
        manager->ReleaseConnectionID(id);
    QCOMPARE(manager->GetNumberOfConnections(), UBYTE(0));
}

void tst_NetworkConnection::badIdsAreRefused()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cManagerScope manager;
    const QStringList lines = CaptureTraceMessages([&] {
        manager->DisconnectConnectionID(ZK_NET_NO_CONNECTION);
        manager->DisconnectConnectionID(0);
        manager->DisconnectConnectionID(71);
        manager->LostCommsOnConnection(0);
        manager->LostCommsOnConnection(500);
        manager->ReleaseConnectionID(71);
        manager->SetConnectionThreadAtIndex(nullptr, 70);
        manager->NotifyNewUDPConnection(71);
        UBYTE keepAlive = 3;
        manager->UtilityMessageReceived(&keepAlive, 1, 0);
        UBYTE unknown = 9;
        manager->UtilityMessageReceived(&unknown, 1, 4);
        QVERIFY(!manager->SendMessageTCP(MakeMessage(71, 1, 1, PARAMETER_BASE, QByteArray("x"))));
        QVERIFY(
            !manager->SendMessageUDP(MakeMessage(0xFFFF, 1, 1, PARAMETER_BASE, QByteArray("x"))));
        QVERIFY(!manager->SendUtilityMessageUDP(&keepAlive, 1, 0));
        QVERIFY(!manager->SendUtilityMessageUDP(&keepAlive, 1, 4));
        manager->DisconnectFromHost("127.0.61.99");
        WaitFor([] { return false; }, 50);
    });
    const QString text = lines.join(QLatin1Char('\n'));
    QVERIFY(text.contains(QStringLiteral("Invalid Connection ID")));
    QVERIFY(text.contains(QStringLiteral("Unknown Util Message Received Byte[0] 9")));
    QVERIFY(text.contains(QStringLiteral("Cannot find connection for host: 127.0.61.99")));
    QVERIFY(manager->GetHostNameForConnectionID(71).empty());
    QVERIFY(manager->GetConnectionName(0).empty());
    QVERIFY(manager->GetConnectionThreadForID(71) == nullptr);
    QVERIFY(!manager->ConnectionUsesV2Messages(71));
    QVERIFY(manager->ConnectionUsesV2Messages(0));
    QCOMPARE(manager->GetNumberOfConnections(), UBYTE(0));
}

void tst_NetworkConnection::withoutManagerHooksDoNothing()
{
    QVERIFY(cNetworkConnection::Current() == nullptr);
    QCOMPARE(NetworkConnectToHost("127.0.61.1"), ZK_NET_NO_CONNECTION);
    QVERIFY(NetworkGetHostName(1).empty());
    QVERIFY(!NetworkConnectionUsesV2Messages(0));
    QVERIFY(!NetworkSendMessageTCP(MakeMessage(1, 1, 1, PARAMETER_BASE, QByteArray("x"))));
    // Deleting what does not exist and stopping what never ran are harmless.
    cNetworkConnection::UninitialiseLostComms();
    cNetworkConnection::DeleteInstance();
    // Through the kernel's factory the manager is created on the main thread.
    cNetworkConnection::RegisterFactory();
    cNetworkConnection *manager = NetworkGetConnection();
    QVERIFY(manager != nullptr);
    QCOMPARE(NetworkGetConnection(), manager);
    cNetworkConnection::DeleteInstance();
    QVERIFY(GetNetworkHook() == nullptr);
    QVERIFY(GetNetworkConnectionInterface() == nullptr);
}

QTEST_GUILESS_MAIN(tst_NetworkConnection)
#include "tst_networkconnection.moc"
