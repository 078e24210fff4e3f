#include "ZKNetRegistryRouter.h"
#include "ZKNetSyscallThread.h"
#include "ZKNetTestKit.h"

#include <QtTest/QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr auto kPatience = std::chrono::seconds(20);

// Sanitizer builds run the same traffic patterns at a quarter of the volume, to
// keep the run to a few seconds there too.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define ZKNET_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define ZKNET_TEST_SANITIZED 1
#endif
#endif
#ifdef ZKNET_TEST_SANITIZED
constexpr ULONG kVolume = 1;
#else
constexpr ULONG kVolume = 4;
#endif

// Counts sequenced messages per producer: payload = producer (UWORD), number (ULONG).
class cSequenceChecker : public cNetObject
{
public:
    explicit cSequenceChecker(int producers)
        : cNetObject("sequence checker", 0, false, false)
        , mNext(size_t(producers), 0)
    { }
    ~cSequenceChecker() override { Unregister(); }

    void EntrypointMessage(cZKNetMessage &message) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (message.mLength != 6) {
            ++mFaults;
        } else {
            const UWORD producer = message.GetUWORD(0);
            const ULONG number = message.GetULONG(2);
            if (producer >= mNext.size() || number != mNext[producer])
                ++mFaults; // lost, doubled or out of order
            else
                ++mNext[producer];
        }
        ++mDelivered;
        mCondition.notify_all();
    }

    bool WaitFor(unsigned long total)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCondition.wait_for(lock, kPatience, [&] { return mDelivered >= total; });
    }
    // Waits until producer's messages up to number have arrived.
    bool WaitForProducer(UWORD producer, ULONG count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCondition.wait_for(lock, kPatience, [&] { return mNext[producer] >= count; });
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::fill(mNext.begin(), mNext.end(), 0);
        mDelivered = 0;
    }
    unsigned long Faults()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFaults;
    }
    std::vector<ULONG> Next()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mNext;
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::vector<ULONG> mNext;
    unsigned long mDelivered = 0;
    unsigned long mFaults = 0;
};

void Produce(ZK_NET_DATA_SCALE destination, UWORD producer, ULONG count)
{
    cZKNetMessage message;
    message.SetLength(6);
    message.mConnectionId = 0;
    message.mDestination = destination;
    message.mSource = ZK_NET_NO_HANDLE;
    message.mMethod = 300;
    message.PutUWORD(producer, 0);
    for (ULONG n = 0; n < count; ++n) {
        message.PutULONG(n, 2);
        SendNetMessage(message); // the same message reused at once: it was copied
    }
}

int gStoppedHookCalls = 0;
void StoppedHook()
{
    ++gStoppedHookCalls;
}

} // namespace

class tst_SyscallThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void postWakesAnIdleThread();
    void noLostWakeUpPingPong();
    void producersDeliverExactlyOnceInOrder();
    void startTwiceRunsOneThread();
    void stopCases();
    void stoppedKeepsBufferedMessages();
    void postAfterTheThreadIsGone();
    void systemRunningFlag();
};

void tst_SyscallThread::postWakesAnIdleThread()
{
    cTestKernel kernel;
    cRecordingObject target("target");
    kernel.StartDispatch();
    // Let the thread go idle, then post: no tick exists to rescue a missed wake-up.
    QTRY_VERIFY(kernel.Router().GetNumberOfBufferedMessages() == 0);
    QTest::qWait(50);
    SendNetMessage(MakeMessage(0, target.GetHandle(), 0, 300));
    QVERIFY(target.WaitForMessages(1, kPatience));
}

void tst_SyscallThread::noLostWakeUpPingPong()
{
    // Every round trip sends the dispatch thread back to sleep, so each post
    // races with its check-and-wait; one lost wake-up stalls the exchange.
    cTestKernel kernel;
    cSequenceChecker checker(2);
    kernel.StartDispatch();
    constexpr ULONG kRounds = 2000 * kVolume;
    std::thread other([&] {
        cZKNetMessage message = MakeMessage(0, checker.GetHandle(), 0, 300, {0, 1, 0, 0, 0, 0});
        for (ULONG n = 0; n < kRounds / 4; ++n) {
            message.PutULONG(n, 2);
            SendNetMessage(message);
            std::this_thread::yield();
        }
    });
    cZKNetMessage message = MakeMessage(0, checker.GetHandle(), 0, 300, {0, 0, 0, 0, 0, 0});
    for (ULONG mine = 0; mine < kRounds; ++mine) {
        message.PutULONG(mine, 2);
        SendNetMessage(message);
        // Wait for this one before the next.
        if (!checker.WaitForProducer(0, mine + 1))
            break;
    }
    other.join();
    QVERIFY(checker.WaitFor(kRounds + kRounds / 4));
    QCOMPARE(checker.Faults(), 0ul);
    QCOMPARE(checker.Next(), (std::vector<ULONG> {kRounds, kRounds / 4}));
}

void tst_SyscallThread::producersDeliverExactlyOnceInOrder()
{
    constexpr int kProducers = 4;
    cTestKernel kernel;
    cSequenceChecker checker(kProducers);
    kernel.StartDispatch();

    const auto round = [&](ULONG perProducer) {
        checker.Reset();
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back(Produce, checker.GetHandle(), UWORD(p), perProducer);
        for (std::thread &t : producers)
            t.join();
        return checker.WaitFor(perProducer * kProducers);
    };

    // One long round (the buffer fills and the pools grow), then many short
    // bursts, each of which lets the dispatch thread run dry and sleep.
    constexpr ULONG kLong = 12500 * kVolume;
    constexpr ULONG kBurst = 75 * kVolume;
    QVERIFY(round(kLong));
    QCOMPARE(checker.Next(), std::vector<ULONG>(kProducers, kLong));
    for (int r = 0; r < 100; ++r) {
        if (!round(kBurst))
            QFAIL(qPrintable(QStringLiteral("round %1 was not delivered").arg(r)));
        if (checker.Next() != std::vector<ULONG>(kProducers, kBurst))
            QFAIL(qPrintable(QStringLiteral("round %1 lost or doubled messages").arg(r)));
    }
    QCOMPARE(checker.Faults(), 0ul);
    QCOMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(0));
}

void tst_SyscallThread::startTwiceRunsOneThread()
{
    cTestKernel kernel;
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    cRecordingObject target("target");
    target.SetHandler([&](cZKNetMessage &) {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(std::this_thread::get_id());
    });
    cSyscallThread dispatch;
    dispatch.Start();
    dispatch.Start();
    QVERIFY(dispatch.IsRunning());
    for (int i = 0; i < 50; ++i)
        SendNetMessage(MakeMessage(0, target.GetHandle(), 0, 300));
    QVERIFY(target.WaitForMessages(50, kPatience));
    dispatch.Stop();
    QVERIFY(dispatch.isFinished());
    std::lock_guard<std::mutex> lock(mutex);
    QCOMPARE(threads.size(), size_t(50));
    for (const std::thread::id &id : threads) {
        QVERIFY(id == threads.front());
        QVERIFY(id != std::this_thread::get_id());
    }
}

void tst_SyscallThread::stopCases()
{
    cTestKernel kernel;
    cSyscallThread::SetStoppedHook(&StoppedHook);
    gStoppedHookCalls = 0;
    {
        cSyscallThread neverStarted;
        QElapsedTimer timer;
        timer.start();
        neverStarted.Stop();
        // Returns rather than waiting for a body that never ran (a wait that
        // would last for ever); the bound leaves a busy machine all the time
        // it may take.
        QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!neverStarted.IsRunning());
    }
    {
        cSyscallThread idle;
        idle.Start();
        QTest::qWait(20);
        idle.Stop();
        QVERIFY(idle.isFinished());
        QVERIFY(!idle.IsRunning());
        QVERIFY(!kernel.Router().IsRunning());
        idle.Stop(); // a second stop is harmless
    }
    cSyscallThread::SetStoppedHook(nullptr);
    QVERIFY(gStoppedHookCalls >= 3);
}

void tst_SyscallThread::stoppedKeepsBufferedMessages()
{
    cTestKernel kernel;
    cRecordingObject target("target");
    cSyscallThread dispatch;
    dispatch.Start();
    SendNetMessage(MakeMessage(0, target.GetHandle(), 0, 300));
    QVERIFY(target.WaitForMessages(1, kPatience));
    dispatch.Stop();
    SendNetMessage(MakeMessage(0, target.GetHandle(), 0, 301));
    SendNetMessage(MakeMessage(0, target.GetHandle(), 0, 302));
    QCOMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(2));
    QCOMPARE(target.MessageCount(), size_t(1));
    // Started again, it delivers what waited.
    dispatch.Start();
    QVERIFY(target.WaitForMessages(3, kPatience));
    QCOMPARE(target.Messages()[2].mMethod, ZK_NET_DATA_SCALE(302));
}

void tst_SyscallThread::postAfterTheThreadIsGone()
{
    cTestKernel kernel;
    cRecordingObject target("target");
    // Posters on other threads keep going while the dispatch thread object is
    // made and destroyed: the wake they use must outlive it.
    std::atomic<bool> stop {false};
    std::thread poster([&] {
        const cZKNetMessage message = MakeMessage(0, target.GetHandle(), 0, 300);
        while (!stop.load()) {
            SendNetMessage(message);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    // Twenty lives at least, and as many more as it takes one of them to deliver.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20 || (target.MessageCount() == 0 && clock.elapsed() < 60000); ++i) {
        std::unique_ptr<cSyscallThread> dispatch(new cSyscallThread);
        dispatch->Start();
        QTest::qWait(2);
    }
    stop.store(true);
    poster.join();
    QVERIFY(target.MessageCount() > 0);
    kernel.StartDispatch();
    QTRY_COMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(0));
}

void tst_SyscallThread::systemRunningFlag()
{
    QVERIFY(!IsSystemRunning());
    SetSystemRunning(true);
    QVERIFY(IsSystemRunning());
    SetSystemRunning(false);
    QVERIFY(!IsSystemRunning());
}

QTEST_GUILESS_MAIN(tst_SyscallThread)
#include "tst_syscallthread.moc"
