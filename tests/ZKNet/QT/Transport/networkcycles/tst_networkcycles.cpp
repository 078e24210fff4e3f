#include "SilentUnitScenario.h"

#include <QtCore/QElapsedTimer>

#include <atomic>
#include <memory>
#include <thread>

// Many connections made and dropped with keep-alives running, and shutting the
// network down in every state a connection can be in.
class tst_NetworkCycles : public QObject
{
    Q_OBJECT

private:
    static constexpr int kTickMs = 50;
    // A shutdown takes milliseconds. It fails past this bound, which leaves a
    // busy machine all the room it needs and still tells a shutdown from one
    // that waits out a wait of the toolkit's default half a minute (a hang
    // runs into the test's own time limit).
    static constexpr qint64 kShutDownAtMostMs = 20000;
    static QHostAddress Address(int n)
    {
        return QHostAddress(QStringLiteral("127.0.63.%1").arg(n));
    }
    static std::string Host(int n) { return Address(n).toString().toStdString(); }
    // Stops the keep-alive threads and deletes the manager; how long it took.
    static qint64 ShutDown()
    {
        QElapsedTimer clock;
        clock.start();
        cNetworkConnection::UninitialiseLostComms();
        cNetworkConnection::DeleteInstance();
        return clock.elapsed();
    }

private Q_SLOTS:
    void connectDisconnectCycles();
    void shutDownWhileConnecting_data();
    void shutDownWhileConnecting();
    void shutDownWhileConnected();
    void shutDownWithRequestedDisconnectPending();
    void shutDownDuringLostCommsTeardown();
};

void tst_NetworkCycles::connectDisconnectCycles()
{
    const int threadsBefore = ProcessThreadCount();
    {
        cTestKernel kernel {cTestKernel::Bare()};
        cMessageRecorder recorder("recorder");
        cEventLog log;
        cClosedRecorder closed("closed", log);
        // Keep-alives at their own pace: a short tick would count a process
        // held off the processors for a second and a half on a busy machine as
        // a lost unit.
        cManagerScope manager;
        // Messages heard, counted on the connections' threads (connected
        // before any of them starts).
        auto heard = std::make_shared<std::atomic<int>>(0);
        connect(
            manager->LostCommsReceiver(), &cLostCommsReceiverController::ReceivedMessageSignal,
            manager->LostCommsReceiver(), [heard] { ++*heard; }, Qt::DirectConnection);
        cServerThread server(Address(1));
        QVERIFY(server.IsListening());
        // A second, steady connection whose keep-alives must never stop meanwhile.
        cServerThread steadyServer(Address(2));
        QVERIFY(steadyServer.IsListening());
        LogManagerSignals(manager.Get(), log);
        const UWORD steady = NetworkConnectToHost(Host(2).c_str());
        QVERIFY(steady != ZK_NET_NO_CONNECTION);
        QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));

        for (int cycle = 0; cycle < 200; ++cycle) {
            const UWORD id = NetworkConnectToHost(Host(1).c_str());
            QVERIFY2(id != ZK_NET_NO_CONNECTION, qPrintable(QString::number(cycle)));
            NetworkSendMessageTCP(MakeMessage(id, recorder.GetHandle(), 1, PARAMETER_BASE,
                                              QByteArray::number(cycle)));
            if (cycle % 20 == 0)
                QVERIFY(WaitFor([&] { return recorder.Count() > 0; }));
            manager->DisconnectConnectionID(id);
            QVERIFY2(WaitFor([] { return NetworkGetNumberOfConnections() == 2; }, 10000),
                     qPrintable(QString::number(cycle)));
        }
        QCOMPARE(NetworkGetHostName(steady), Host(2));
        QVERIFY(!log.Names().join(QLatin1Char(' ')).contains(QStringLiteral("lost")));
        // The steady pair's keep-alives still come (it is all that is left).
        const int before = heard->load();
        QVERIFY(WaitFor([&] { return heard->load() >= before + 2; }, 30000));
        QCOMPARE(int(log.Names().filter(QStringLiteral("requested named")).count()), 400);
    }
    // Every connection thread, keep-alive thread and server thread is gone.
    QTRY_COMPARE(ProcessThreadCount(), threadsBefore);
}

void tst_NetworkCycles::shutDownWhileConnecting_data()
{
    QTest::addColumn<bool>("connectCompletes");
    // How an attempt ended by the shutdown fails where that tells it from one
    // that waited for its deadline (that one fails as timed out); -1 where it
    // fails as timed out either way.
    QTest::addColumn<int>("abortedAs");
    QTest::newRow("connect pending") << false << int(QAbstractSocket::OperationError);
    QTest::newRow("hello acknowledge pending") << true << -1;
}

void tst_NetworkCycles::shutDownWhileConnecting()
{
    QFETCH(bool, connectCompletes);
    QFETCH(int, abortedAs);
    cTestKernel kernel {cTestKernel::Bare()};
    QTcpServer silent;
    std::unique_ptr<cBlackHole> blackHole;
    if (connectCompletes) {
        QVERIFY(silent.listen(Address(3), ZKNET_TCP_PORT));
    } else {
        blackHole = std::make_unique<cBlackHole>(Address(4), ZKNET_TCP_PORT);
        QVERIFY(blackHole->IsReady());
    }
    const std::string host = connectCompletes ? Host(3) : Host(4);
    cNetworkConnection *manager = cNetworkConnection::Instance();
    QVERIFY(manager);
    cNetworkConnection::InitialiseLostComms(kTickMs);
    // The attempt's deadlines start after this clock.
    QElapsedTimer sinceAttempt;
    sinceAttempt.start();
    std::atomic<int> result {-1};
    sConnectFailure failure;
    // Two callers for the same host: the one attempt (inside once it holds an
    // id) and one that shares it.
    std::thread first([&] {
        result = manager->ConnectToHostWithReason(host, ZKNET_CONNECT_DEADLINE_MS, &failure);
    });
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(1));
    std::atomic<int> shared {-1};
    std::thread second([&] { shared = NetworkConnectToHost(host.c_str()); });
    WaitFor([] { return false; }, 300);
    const qint64 took = ShutDown();
    const qint64 ended = sinceAttempt.elapsed();
    first.join();
    second.join();
    QCOMPARE(result.load(), int(ZK_NET_NO_CONNECTION));
    QCOMPARE(shared.load(), int(ZK_NET_NO_CONNECTION));
    if (abortedAs >= 0) {
        QCOMPARE(failure.mSocketError, abortedAs);
    } else {
        // Ended before the deadline of the acknowledge could have passed.
        QVERIFY2(ended < ZKNET_HELLO_ACK_DEADLINE_MS, qPrintable(QString::number(ended)));
    }
    QVERIFY2(took < kShutDownAtMostMs, qPrintable(QString::number(took)));
    QVERIFY(cNetworkConnection::Current() == nullptr);
}

void tst_NetworkCycles::shutDownWhileConnected()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cEventLog log;
    cClosedRecorder closed("closed", log);
    cServerThread server(Address(5));
    QVERIFY(server.IsListening());
    QVERIFY(cNetworkConnection::Instance());
    cNetworkConnection::InitialiseLostComms(kTickMs);
    for (int i = 0; i < 3; ++i)
        QVERIFY(NetworkConnectToHost(QStringLiteral("127.0.63.%1").arg(5).toStdString().c_str())
                != ZK_NET_NO_CONNECTION);
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));
    const qint64 took = ShutDown();
    QVERIFY2(took < kShutDownAtMostMs, qPrintable(QString::number(took)));
    // Shutdown tells no net object.
    QVERIFY(log.Names().isEmpty());
    QCOMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
}

void tst_NetworkCycles::shutDownWithRequestedDisconnectPending()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cServerThread server(Address(6));
    QVERIFY(server.IsListening());
    cNetworkConnection *manager = cNetworkConnection::Instance();
    QVERIFY(manager);
    cNetworkConnection::InitialiseLostComms(kTickMs);
    const UWORD id = NetworkConnectToHost(Host(6).c_str());
    QVERIFY(id != ZK_NET_NO_CONNECTION);
    manager->DisconnectConnectionID(id); // queued, never run
    const qint64 took = ShutDown();
    QVERIFY2(took < kShutDownAtMostMs, qPrintable(QString::number(took)));
}

void tst_NetworkCycles::shutDownDuringLostCommsTeardown()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cEventLog log;
    // Holds the receiver thread inside the teardown of the lost unit.
    cClosedRecorder slow("slow", log, 500);
    cKeepAliveWatch watch(log);
    cServerThread server(Address(7));
    QVERIFY(server.IsListening());
    cNetworkConnection *manager = cNetworkConnection::Instance();
    QVERIFY(manager);
    cNetworkConnection::InitialiseLostComms(kTickMs);
    watch.Install();
    const UWORD id = NetworkConnectToHost(Host(7).c_str());
    QVERIFY(id != ZK_NET_NO_CONNECTION);
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));
    const UWORD accepted = AcceptedSideOf(manager, id);
    QTRY_VERIFY(watch.KeepAlives(id) >= 2 && watch.KeepAlives(accepted) >= 2);
    Q_EMIT manager->LostCommsSender()->ConnectionClosedSignal(accepted);
    QVERIFY(WaitFor([&] { return log.Has(QStringLiteral("closing %1 lost").arg(id)); },
                    40 * kTickMs + 3000));
    // The receiver thread is inside the teardown now, with the locks held.
    const qint64 took = [] {
        QElapsedTimer clock;
        clock.start();
        cNetworkConnection::UninitialiseLostComms();
        return clock.elapsed();
    }();
    QVERIFY(log.Has(QStringLiteral("closed %1 lost named").arg(id)));
    cNetworkConnection::DeleteInstance();
    QVERIFY2(took < kShutDownAtMostMs, qPrintable(QString::number(took)));
}

QTEST_GUILESS_MAIN(tst_NetworkCycles)
#include "tst_networkcycles.moc"
