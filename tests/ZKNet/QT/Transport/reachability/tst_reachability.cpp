#include "NetworkTestKit.h"
#include "ZKNetTestDottedIPAddress.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

// The reachability test against a listener on the ZKNet port, a closed port
// and a host that never answers; every test has its own loopback address.
class tst_Reachability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outcomes_data();
    void outcomes();
    void waitForResult();
};

void tst_Reachability::outcomes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("fromMs");
    QTest::addColumn<int>("toMs");
    // A connection made and a refusal are told before the time-out: the
    // outcome says so (once the time-out has passed the test ends as timed out),
    // so their time is not bounded.
    QTest::newRow("accepts") << 0 << int(cTestDottedIPAddress::Reachable)
                             << int(cTestDottedIPAddress::NoFailure) << 0 << -1;
    QTest::newRow("refuses") << 1 << int(cTestDottedIPAddress::NotReachable)
                             << int(cTestDottedIPAddress::Refused) << 0 << -1;
    // Not before the time-out; after it, with all the room a busy machine needs,
    // so that only a time-out that never comes fails.
    QTest::newRow("never answers")
        << 2 << int(cTestDottedIPAddress::NotReachable) << int(cTestDottedIPAddress::TimedOut)
        << ZKNET_TCP_PING_TIMEOUT_MS - 300 << ZKNET_TCP_PING_TIMEOUT_MS + 30000;
}

void tst_Reachability::outcomes()
{
    QFETCH(int, kind);
    QFETCH(int, result);
    QFETCH(int, failure);
    QFETCH(int, fromMs);
    QFETCH(int, toMs);
    const QHostAddress address(QStringLiteral("127.0.64.%1").arg(kind + 1));
    QTcpServer unit;
    std::unique_ptr<cBlackHole> blackHole;
    if (kind == 0)
        QVERIFY(unit.listen(address, ZKNET_TCP_PORT));
    if (kind == 2) {
        blackHole = std::make_unique<cBlackHole>(address, ZKNET_TCP_PORT);
        QVERIFY(blackHole->IsReady());
    }

    // A slot run directly by the signal (on the reachability thread) can read the
    // result: nothing is locked while it runs. The test object is declared after
    // what the slot writes, so a failed check that leaves early stops its thread
    // before they go.
    std::atomic<int> seenInSlot {-1};
    std::atomic<int> finishedCount {0};
    auto owned = std::make_unique<cTestDottedIPAddress>(nullptr, address.toString().toStdString());
    cTestDottedIPAddress *test = owned.get();
    connect(
        test, &cTestDottedIPAddress::FinishedSignal, test,
        [test, &seenInSlot, &finishedCount] {
            seenInSlot = test->GetResult();
            ++finishedCount;
        },
        Qt::DirectConnection);
    QElapsedTimer clock;
    clock.start();
    test->Start();
    // Start does not wait for the outcome. (A unit on loopback may answer before
    // the next line runs; one that never answers cannot.)
    if (kind == 2)
        QCOMPARE(test->GetResult(), int(cTestDottedIPAddress::NoResult));
    QTcpSocket *accepted = nullptr;
    if (kind == 0) {
        QVERIFY(unit.waitForNewConnection(30000));
        accepted = unit.nextPendingConnection();
    }
    QTRY_VERIFY_WITH_TIMEOUT(finishedCount.load() == 1, ZKNET_TCP_PING_TIMEOUT_MS + 31000);
    const qint64 took = clock.elapsed();
    QCOMPARE(test->GetResult(), result);
    QCOMPARE(test->GetFailure(), failure);
    QCOMPARE(seenInSlot.load(), result);
    QVERIFY2(took >= fromMs && (toMs < 0 || took <= toMs), qPrintable(QString::number(took)));

    if (kind == 0) {
        // The unit got the farewell and saw the connection closed.
        QCOMPARE(ReadBytes(*accepted, 7),
                 QByteArray("\xE0\x00\x03"
                            "BYE\xE7",
                            7));
        QTRY_VERIFY(accepted->state() == QAbstractSocket::UnconnectedState
                    || accepted->read(1).isEmpty());
    }
    if (kind == 2) {
        // A connect that completes after the time-out gets no farewell and
        // no second result.
        blackHole->Open();
        const int late = blackHole->AcceptLate(9000);
        QVERIFY(late >= 0);
        pollfd readable {late, POLLIN, 0};
        char byte = 0;
        const bool sent = ::poll(&readable, 1, 500) > 0 && ::read(late, &byte, 1) > 0;
        ::close(late);
        QVERIFY(!sent);
    }
    WaitFor([] { return false; }, 200);
    QCOMPARE(finishedCount.load(), 1);
}

void tst_Reachability::waitForResult()
{
    const QHostAddress address(QStringLiteral("127.0.64.9"));
    cTestDottedIPAddress test(nullptr, address.toString().toStdString());
    test.Start();
    // From another thread the wait ends with the result; once stored, at once.
    int seen = 0;
    std::thread waiter([&] {
        test.WaitForResult();
        seen = test.GetResult();
    });
    waiter.join();
    QCOMPARE(seen, int(cTestDottedIPAddress::NotReachable));
    // Once stored, a wait ends without a further store: the one below is what
    // would end a wait that missed the result.
    std::atomic<bool> ended {false};
    std::thread again([&] {
        test.WaitForResult();
        ended = true;
    });
    const bool atOnce = QTest::qWaitFor([&] { return ended.load(); }, 30000);
    if (!atOnce)
        test.SetResult(cTestDottedIPAddress::NotReachable, cTestDottedIPAddress::Refused);
    again.join();
    QVERIFY(atOnce);
    // A second start does nothing.
    test.Start();
    QCOMPARE(test.GetResult(), int(cTestDottedIPAddress::NotReachable));
}

QTEST_GUILESS_MAIN(tst_Reachability)
#include "tst_reachability.moc"
