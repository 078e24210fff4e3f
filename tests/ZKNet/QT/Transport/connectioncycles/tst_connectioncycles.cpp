#include "TransportTestKit.h"

#include <QtTest/QtTest>

namespace {

constexpr UWORD kFirstId = 20;

// One connect / exchange / disconnect cycle between the project's connecting
// and accepting sides; false (with the reason in failure) when a step did not
// complete.
bool Cycle(cTestNetworkManager &manager, cMessageRecorder &recorder, int round, QString &failure)
{
    const int udpBefore = int(manager.NewUDPConnections().size());
    const UWORD client = manager.Connect("127.0.0.1", manager.ServerPort());
    if (client == ZK_NET_NO_CONNECTION) {
        failure = QStringLiteral("round %1: no connection").arg(round);
        return false;
    }
    UWORD server = ZK_NET_NO_CONNECTION;
    const bool ready = WaitFor([&] {
        server = manager.AcceptedIds().value(manager.AcceptedIds().size() - 1);
        return int(manager.NewUDPConnections().size()) == udpBefore + 2
            && manager.Controller(server) && manager.Controller(client)->UsesV2Messages()
            && manager.Controller(server)->UsesV2Messages();
    });
    if (!ready) {
        failure = QStringLiteral("round %1: hellos not exchanged").arg(round);
        return false;
    }
    const cZKNetMessage message = MakeMessage(0, recorder.GetHandle(), ZK_NET_DATA_SCALE(round),
                                              PARAMETER_BASE, QByteArray(64, 'e'));
    manager.Controller(client)->SendMessageTCP(message);
    manager.Controller(server)->SendMessageTCP(message);
    manager.Controller(client)->SendMessageUDP(message);
    if (!WaitFor([&] { return recorder.Count() >= 3; })) {
        failure = QStringLiteral("round %1: %2 of 3 messages").arg(round).arg(recorder.Count());
        return false;
    }
    recorder.Clear();
    manager.Disconnect(client);
    if (!WaitFor([&] { return manager.ConnectionCount() == 0; })) {
        failure = QStringLiteral("round %1: accepting side still up").arg(round);
        return false;
    }
    return true;
}

} // namespace

class tst_ConnectionCycles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thousandCyclesLeaveNothingBehind();
};

void tst_ConnectionCycles::thousandCyclesLeaveNothingBehind()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder recorder("Recorder");
    cTestNetworkManager manager(kFirstId, 4);
    QVERIFY(manager.Listen());
    QString failure;
    QVERIFY2(Cycle(manager, recorder, 0, failure), qPrintable(failure));
    const int threads = ProcessThreadCount();

    const int cycles = 1000;
    for (int round = 1; round <= cycles; ++round)
        QVERIFY2(Cycle(manager, recorder, round, failure), qPrintable(failure));

    // Every connection thread has ended, on both sides; ids were reused. The
    // count after the first cycle may still include a thread of it that was
    // ending, so the threads now are at most that many.
    QVERIFY2(WaitFor([&] { return ProcessThreadCount() <= threads; }),
             qPrintable(QStringLiteral("%1 threads, %2 after the first cycle")
                            .arg(ProcessThreadCount())
                            .arg(threads)));
    QCOMPARE(manager.EndedConnections().size(), cycles + 1);
    QCOMPARE(manager.AcceptedIds().size(), cycles + 1);
    QVERIFY(manager.AcceptedIds().last() < kFirstId + 4);
}

QTEST_GUILESS_MAIN(tst_ConnectionCycles)
#include "tst_connectioncycles.moc"
