#include "SilentUnitScenario.h"

#include <QtTest/QSignalSpy>

#include <thread>

// The keep-alive watch with a short tick: the same counts of ticks as at one
// second, in a fraction of the time.
class tst_LostComms : public QObject
{
    Q_OBJECT

private:
    static constexpr int kTickMs = 100;
    // The warning is due 5 ticks after the last keep-alive and the loss 30 ticks
    // after it: wait for the warning for up to 20, which leaves time to act on
    // it before the loss also on a loaded machine (or under ThreadSanitizer).
    static constexpr int kWarnedWithinMs = 20 * kTickMs;
    static QHostAddress Address(int n)
    {
        return QHostAddress(QStringLiteral("127.0.62.%1").arg(n));
    }

private Q_SLOTS:
    void silentUnitIsWarnedThenLost();
    void keepAliveAfterWarningClearsIt();
    void requestedDisconnectDuringWarning();
    void receiverOnItsOwn();
    void senderOnItsOwn();
    void timeToLiveStopsAtZero();
    void initialiseTwiceAndOffMainThread();
};

void tst_LostComms::silentUnitIsWarnedThenLost()
{
    RunSilentUnitScenario(kTickMs, Address(1));
}

void tst_LostComms::keepAliveAfterWarningClearsIt()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cEventLog log;
    cClosedRecorder recorder("recorder", log);
    cKeepAliveWatch watch(log);
    cManagerScope manager(kTickMs);
    LogManagerSignals(manager.Get(), log);
    watch.Install();
    cServerThread server(Address(2));
    QVERIFY(server.IsListening());
    const UWORD id = NetworkConnectToHost(Address(2).toString().toStdString().c_str());
    QVERIFY(id != ZK_NET_NO_CONNECTION);
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));
    const UWORD accepted = AcceptedSideOf(manager.Get(), id);
    QTRY_VERIFY(watch.KeepAlives(id) >= 2 && watch.KeepAlives(accepted) >= 2);

    Q_EMIT manager->LostCommsSender()->ConnectionClosedSignal(accepted);
    QTRY_VERIFY_WITH_TIMEOUT(log.Has(QStringLiteral("low %1 1").arg(id)), kWarnedWithinMs);
    // The unit speaks again: the next tick clears the warning.
    Q_EMIT manager->LostCommsSender()->NewUDPConnectionSignal(accepted);
    QTRY_VERIFY_WITH_TIMEOUT(log.Has(QStringLiteral("low %1 0").arg(id)), 10 * kTickMs);
    // Long past the loss it would have been: still connected, warned once.
    WaitFor([] { return false; }, 32 * kTickMs);
    QCOMPARE(NetworkGetHostName(id), Address(2).toString().toStdString());
    QCOMPARE(int(log.Names().count(QStringLiteral("low %1 1").arg(id))), 1);
    QVERIFY(!log.Has(QStringLiteral("closed %1 lost named").arg(id)));
    // The other direction never stopped.
    QVERIFY(!log.Has(QStringLiteral("low %1 1").arg(accepted)));
}

void tst_LostComms::requestedDisconnectDuringWarning()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cEventLog log;
    cClosedRecorder recorder("recorder", log);
    cKeepAliveWatch watch(log);
    cManagerScope manager(kTickMs);
    LogManagerSignals(manager.Get(), log);
    watch.Install();
    cServerThread server(Address(3));
    QVERIFY(server.IsListening());
    const UWORD id = NetworkConnectToHost(Address(3).toString().toStdString().c_str());
    QVERIFY(id != ZK_NET_NO_CONNECTION);
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));
    const UWORD accepted = AcceptedSideOf(manager.Get(), id);
    QTRY_VERIFY(watch.KeepAlives(id) >= 2);
    Q_EMIT manager->LostCommsSender()->ConnectionClosedSignal(accepted);
    QTRY_VERIFY_WITH_TIMEOUT(log.Has(QStringLiteral("low %1 1").arg(id)), kWarnedWithinMs);

    manager->DisconnectConnectionID(id);
    QTRY_VERIFY(log.Has(QStringLiteral("closed %1 requested named").arg(id)));
    WaitFor([] { return false; }, 5 * kTickMs);
    // The watch ended without a clearing warning and without a loss.
    QVERIFY(!log.Has(QStringLiteral("low %1 0").arg(id)));
    QVERIFY(!log.Has(QStringLiteral("closed %1 lost named").arg(id)));
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
}

void tst_LostComms::receiverOnItsOwn()
{
    // No manager: the warnings still come; the loss finds no one to tell.
    QVERIFY(cNetworkConnection::Current() == nullptr);
    const int tick = 20;
    cLostCommsReceiverController receiver(tick);
    QSignalSpy warnings(&receiver, &cLostCommsReceiverController::UnitLowTTLWarning);
    const QStringList lines = CaptureTraceMessages([&] {
        Q_EMIT receiver.NewUDPConnectionSignal(5);
        Q_EMIT receiver.NewUDPConnectionSignal(5); // twice without a close
        Q_EMIT receiver.ReceivedMessageSignal(7); // never announced: ignored
        Q_EMIT receiver.NewUDPConnectionSignal(0);
        Q_EMIT receiver.ReceivedMessageSignal(71);
        Q_EMIT receiver.ConnectionClosedSignal(0xFFFF);
        WaitFor([&] { return warnings.count() >= 1; }, 2000);
    });
    const QString text = lines.join(QLatin1Char('\n'));
    QVERIFY(
        text.contains(QStringLiteral("Lost Comms Receiver Unit Already in Use, ConnectionId 5")));
    QVERIFY(text.contains(QStringLiteral("connection id 71 out of range")));
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.at(0).at(0).value<UWORD>(), UWORD(5));
    QCOMPARE(warnings.at(0).at(1).toBool(), true);
    // Past the loss: nothing more, and id 7 was never watched.
    WaitFor([] { return false; }, 30 * tick);
    QCOMPARE(warnings.count(), 1);
    // The close clears the warning state: watched again, the id is not told
    // of the old warning's end, and falling silent warns it afresh.
    Q_EMIT receiver.ConnectionClosedSignal(5);
    Q_EMIT receiver.NewUDPConnectionSignal(5);
    QTRY_COMPARE(warnings.count(), 2);
    QCOMPARE(warnings.at(1).at(0).value<UWORD>(), UWORD(5));
    QCOMPARE(warnings.at(1).at(1).toBool(), true);
    QVERIFY(receiver.GetLogLostComms(5));
    receiver.SetLogLostComms(5, false);
    QVERIFY(!receiver.GetLogLostComms(5));
}

void tst_LostComms::senderOnItsOwn()
{
    cLostCommsSenderController sender(20);
    const QStringList lines = CaptureTraceMessages([&] {
        Q_EMIT sender.NewUDPConnectionSignal(3);
        Q_EMIT sender.NewUDPConnectionSignal(3);
        Q_EMIT sender.NewUDPConnectionSignal(71);
        // Ticks without a manager skip their sends.
        WaitFor([] { return false; }, 100);
    });
    const QString text = lines.join(QLatin1Char('\n'));
    QVERIFY(text.contains(QStringLiteral("Lost Comms Sender already active, ConnectionId 3")));
    QVERIFY(text.contains(QStringLiteral("connection id 71 out of range")));
}

void tst_LostComms::timeToLiveStopsAtZero()
{
    // The receiver's worker on the test's thread with its timer never started:
    // each call of its timer slot is exactly one tick.
    QVERIFY(cNetworkConnection::Current() == nullptr);
    cLostCommsReceiverWorker receiver(kTickMs);
    QSignalSpy warnings(&receiver, &cLostCommsReceiverWorker::UnitLowTTLWarning);
    const auto call = [&receiver](const char *slot, UWORD id) {
        return QMetaObject::invokeMethod(&receiver, slot, Qt::DirectConnection, Q_ARG(UWORD, id));
    };
    const auto tick = [&receiver](int count) {
        for (int i = 0; i < count; ++i)
            QMetaObject::invokeMethod(&receiver, "TimerFired", Qt::DirectConnection);
    };

    QVERIFY(call("NewUDPConnectionSlot", 5));
    QVERIFY(call("NewUDPConnectionSlot", 6));
    QVERIFY(call("ConnectionClosedSlot", 6));
    tick(int(ZKNET_LOST_COMMS_TIME_TO_LIVE)); // id 5 runs out (no manager to tell)
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.at(0).at(0).value<UWORD>(), UWORD(5));

    // A whole cycle of a one-byte count more: an expired, a closed or a never
    // watched id stays at 0 instead of counting on from the top.
    tick(256);
    QCOMPARE(warnings.count(), 1);
    // A keep-alive for the expired id does not revive it either.
    QVERIFY(call("ReceivedMessageSlot", 5));
    tick(256);
    QCOMPARE(warnings.count(), 1);

    // Still at 0: each id can be watched afresh without an "in use" error (the
    // close is what the manager's teardown sends at expiry; it ends 5's warning).
    QVERIFY(call("ConnectionClosedSlot", 5));
    const QStringList lines = CaptureTraceMessages([&] {
        for (UWORD id = 1; id <= ZKNET_LOST_COMMS_IDS; ++id)
            call("NewUDPConnectionSlot", id);
    });
    QVERIFY2(lines.filter(QStringLiteral("Already in Use")).isEmpty(),
             qPrintable(lines.join(QLatin1Char('\n'))));
    tick(int(ZKNET_LOST_COMMS_TIME_TO_LIVE - ZKNET_LOST_COMMS_WARNING_TIME_TO_LIVE));
    QCOMPARE(warnings.count(), 1 + int(ZKNET_LOST_COMMS_IDS));
}

void tst_LostComms::initialiseTwiceAndOffMainThread()
{
    cManagerScope manager(kTickMs);
    QStringList lines = CaptureTraceMessages([] {
        cNetworkConnection::InitialiseLostComms(kTickMs);
        std::thread([] {
            cNetworkConnection::InitialiseLostComms();
            cNetworkConnection::UninitialiseLostComms();
        }).join();
    });
    QVERIFY(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Inconsistent state")));
    QCOMPARE(int(lines.filter(QStringLiteral("Must be called on main thread")).count()), 2);
    QVERIFY(manager->LostCommsSender() && manager->LostCommsReceiver());
    cNetworkConnection::UninitialiseLostComms();
    QVERIFY(!manager->LostCommsSender() && !manager->LostCommsReceiver());
}

QTEST_GUILESS_MAIN(tst_LostComms)
#include "tst_lostcomms.moc"
