#include "TraceCapture.h"
#include "ZKNetActionTickDriver.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSyscallThread.h"
#include "ZKNetTestKit.h"

#include <QtTest/QtTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

class cCountingClient : public cActionTickClient
{
public:
    void ClientTick() override { ++mTicks; }
    std::atomic<int> mTicks {0};
};

// Holds the dispatch thread inside one delivery until released.
class cStall
{
public:
    void Hold()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mHolding = true;
        mCondition.notify_all();
        mCondition.wait(lock, [this] { return mReleased; });
        mHolding = false;
    }
    void WaitUntilHolding()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mCondition.wait(lock, [this] { return mHolding; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReleased = true;
        mCondition.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mHolding = false;
    bool mReleased = false;
};

// Messages for nobody, to fill the router's buffer.
void Fill(ULONG count)
{
    const cZKNetMessage filler = MakeMessage(0, 555, 0, 300);
    for (ULONG i = 0; i < count; ++i)
        GetRegistryRouter()->PostLocalMessage(filler);
}

ULONG CountBufferedTicks()
{
    ULONG ticks = 0;
    // The report lists the waiting messages; count the ticks among them.
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    GetRegistryRouter()->PrintMesspools();
    QFile file(dir.filePath(QStringLiteral("Messpools.txt")));
    if (file.open(QIODevice::ReadOnly))
        ticks = ULONG(QString::fromUtf8(file.readAll()).count(QLatin1String("Is: M_REG_TICK")));
    QDir::setCurrent(previous);
    return ticks;
}

// An object on the tick list that wants ticks or not, as told.
class cWantingObject : public cRecordingObject
{
public:
    explicit cWantingObject(bool wants)
        : cRecordingObject("wanting", 0, true, false)
        , mWants(wants)
    { }
    bool WantsTicks() const override
    {
        const bool wants = mWants.load();
        if (wants)
            ++mWantingLooks;
        return wants;
    }
    std::atomic<bool> mWants;
    // How often the clock asked and was told yes.
    mutable std::atomic<int> mWantingLooks {0};
};

// Ticks counted for a pace: half a second's worth at the tick period.
constexpr int kPacedTicks = 500 / ZKNET_ACTION_TICK_PERIOD_MS;

// Ticks that came no faster than the tick period allows (a late tick is not
// made up for), and faster than the idle period would bring them.
bool AtTickPace(int ticks, qint64 elapsedMs)
{
    const double perSecond = ticks * 1000.0 / double(std::max<qint64>(elapsedMs, 1));
    return perSecond < 1.2 * 1000.0 / ZKNET_ACTION_TICK_PERIOD_MS
        && perSecond > 1000.0 / ZKNET_ACTION_TICK_IDLE_PERIOD_MS;
}

QString Pace(int ticks, qint64 elapsedMs)
{
    return QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(elapsedMs);
}

struct sSystemRunning
{
    sSystemRunning() { SetSystemRunning(true); }
    ~sSystemRunning() { SetSystemRunning(false); }
};

} // namespace

class tst_ActionTickDriver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction();
    void firstTickWaitsForTheKernel();
    void postingRule_data();
    void postingRule();
    void clientIsCalledEveryStep();
    void foreignTicksDoNotCount();
    void lostTicksAreWrittenOff();
    void stalledDispatchIsNotLoss();
    void pacing();
    void backPressureThroughAStall();
    void idlesWhileNothingWantsTicks_data();
    void idlesWhileNothingWantsTicks();
    void idleClockResumes();
};

void tst_ActionTickDriver::construction()
{
    cTestKernel kernel;
    cActionTickDriver driver;
    QVERIFY(driver.IsRegistered());
    QCOMPARE(kernel.Router().GetHandleByName("Action Tick Driver"), driver.GetHandle());
    QCOMPARE(driver.GetNumberOfParameters(), ZK_NET_DATA_SCALE(0));
    QCOMPARE(driver.objectName(), QStringLiteral("ActionTickThread"));
    QCOMPARE(driver.metaObject()->className(), "cActionTickDriver");
    QCOMPARE(static_cast<cNetObject *>(driver.qt_metacast("cNetObject")),
             static_cast<cNetObject *>(&driver));
    QCOMPARE(driver.thread(), static_cast<QThread *>(&driver));
    QCOMPARE(cActionTickObject::staticMetaObject.className(), "cActionTickObject");
    // The constructor's tick is waiting.
    QCOMPARE(driver.GetPendingTicks(), 1);
    QCOMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(1));
    QCOMPARE(CountBufferedTicks(), ULONG(1));
}

void tst_ActionTickDriver::firstTickWaitsForTheKernel()
{
    cTestKernel kernel;
    cActionTickDriver driver;
    cRecordingObject ticked("ticked", 0, true, false);
    // Not running yet: the steps post nothing.
    for (int i = 0; i < 5; ++i)
        driver.TimerTick();
    QCOMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(1));
    QCOMPARE(driver.GetPendingTicks(), 1);
    kernel.StartDispatch();
    QTRY_COMPARE(driver.GetPendingTicks(), 0);
    QTRY_COMPARE(ticked.Ticks(), 1);
}

void tst_ActionTickDriver::postingRule_data()
{
    QTest::addColumn<int>("pending"); // before the step
    QTest::addColumn<int>("buffered"); // messages waiting before the step, ticks included
    QTest::addColumn<bool>("posts");

    QTest::newRow("nothing outstanding") << 0 << 0 << true;
    QTest::newRow("one outstanding") << 1 << 1 << true;
    QTest::newRow("two outstanding") << 2 << 2 << false;
    QTest::newRow("4999 waiting") << 1 << 4999 << true;
    QTest::newRow("5000 waiting") << 1 << 5000 << false;
    QTest::newRow("5000 waiting, none outstanding") << 0 << 5000 << false;
}

void tst_ActionTickDriver::postingRule()
{
    QFETCH(int, pending);
    QFETCH(int, buffered);
    QFETCH(bool, posts);

    cTestKernel kernel;
    cWantingObject wanting(true);
    cActionTickDriver driver;
    sSystemRunning running;
    if (pending == 0)
        kernel.ProcessAll(); // the constructor's tick comes back
    else if (pending == 2)
        driver.PostTick();
    QCOMPARE(driver.GetPendingTicks(), pending);
    Fill(ULONG(buffered) - kernel.Router().GetNumberOfBufferedMessages());
    QCOMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(buffered));

    driver.PostTick();
    QCOMPARE(driver.GetPendingTicks(), posts ? pending + 1 : pending);
    QCOMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(buffered + (posts ? 1 : 0)));
}

void tst_ActionTickDriver::clientIsCalledEveryStep()
{
    cTestKernel kernel;
    cCountingClient client;
    cActionTickDriver driver(&client);
    driver.TimerTick(); // not running: the client still ticks, nothing is posted
    QCOMPARE(client.mTicks.load(), 1);
    QCOMPARE(driver.GetPendingTicks(), 1);
    sSystemRunning running;
    driver.TimerTick();
    QCOMPARE(client.mTicks.load(), 2);
    QCOMPARE(driver.GetPendingTicks(), 2);
}

void tst_ActionTickDriver::foreignTicksDoNotCount()
{
    cTestKernel kernel;
    cActionTickDriver driver;
    sSystemRunning running;
    std::vector<int> seen;
    cRecordingObject watcher("watcher", 0, true, false); // ticks after the driver
    watcher.SetTickHandler([&] { seen.push_back(driver.GetPendingTicks()); });

    driver.PostTick(); // two of the driver's ticks wait at the back
    for (ZK_NET_DATA_SCALE source : {ZK_NET_NO_HANDLE, watcher.GetHandle(), ZK_NET_DATA_SCALE(0)})
        kernel.Router().PrependLocalMessage(MakeMessage(0, 0, source, M_REG_TICK));
    kernel.ProcessAll();
    QCOMPARE(seen, (std::vector<int> {2, 2, 2, 1, 0}));

    // With nothing outstanding, more foreign ticks leave the count at zero.
    for (int i = 0; i < 3; ++i)
        kernel.Router().PostLocalMessage(MakeMessage(0, 0, ZK_NET_NO_HANDLE, M_REG_TICK));
    kernel.ProcessAll();
    QCOMPARE(driver.GetPendingTicks(), 0);
    // So the driver still keeps at most two of its own outstanding.
    for (int i = 0; i < 5; ++i)
        driver.PostTick();
    QCOMPARE(driver.GetPendingTicks(), 2);
    QCOMPARE(CountBufferedTicks(), ULONG(2));
}

void tst_ActionTickDriver::lostTicksAreWrittenOff()
{
    cTestKernel kernel;
    // An object holding the driver's name keeps the driver off the tick list:
    // its ticks are processed but never come back to it.
    cRecordingObject squatter("Action Tick Driver", 0, true, false);
    std::unique_ptr<cActionTickDriver> driver;
    CaptureTraceMessages([&] { driver.reset(new cActionTickDriver); });
    QVERIFY(!driver->IsRegistered());
    sSystemRunning running;

    QStringList lines;
    int step = 0;
    for (; step < 40 && lines.isEmpty(); ++step) {
        lines = CaptureTraceMessages([&] { driver->TimerTick(); });
        kernel.ProcessAll();
        QVERIFY(driver->GetPendingTicks() <= 2);
    }
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: Action Tick Driver: no tick processed for "
                                         "10 periods, 2 outstanding ticks written off")});
    QVERIFY(step >= 10 && step <= 13);
    // It goes on ticking.
    const int ticksBefore = squatter.Ticks();
    driver->TimerTick();
    kernel.ProcessAll();
    QCOMPARE(squatter.Ticks(), ticksBefore + 1);
}

void tst_ActionTickDriver::stalledDispatchIsNotLoss()
{
    cTestKernel kernel;
    cWantingObject wanting(true);
    cActionTickDriver driver;
    sSystemRunning running;
    // Nothing is delivered while the ticks wait: a stall, however long.
    const QStringList lines = CaptureTraceMessages([&] {
        for (int i = 0; i < 50; ++i)
            driver.TimerTick();
    });
    QCOMPARE(lines, QStringList());
    QCOMPARE(driver.GetPendingTicks(), 2);
    QCOMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(2));
    kernel.ProcessAll();
    QCOMPARE(driver.GetPendingTicks(), 0);
}

void tst_ActionTickDriver::pacing()
{
    cTestKernel kernel;
    cRecordingObject ticked("ticked", 0, true, true);
    cActionTickDriver driver;
    kernel.StartDispatch();
    driver.StartThread();
    QTRY_COMPARE(ticked.Ticks(), 1); // the constructor's tick
    SetSystemRunning(true);
    QElapsedTimer timer;
    timer.start();
    const int startTicks = ticked.Ticks();
    QTRY_VERIFY_WITH_TIMEOUT(ticked.Ticks() >= startTicks + kPacedTicks, 30000);
    const int ticks = ticked.Ticks() - startTicks;
    const qint64 elapsed = timer.elapsed();
    SetSystemRunning(false);
    QVERIFY2(AtTickPace(ticks, elapsed), qPrintable(Pace(ticks, elapsed)));
    QTRY_COMPARE(ticked.Tocks(), ticked.Ticks());
    // Not running: no more ticks.
    const int stopped = ticked.Ticks();
    QTest::qWait(100);
    QVERIFY(ticked.Ticks() <= stopped + 2);
}

void tst_ActionTickDriver::backPressureThroughAStall()
{
    cTestKernel kernel;
    cRecordingObject ticked("ticked", 0, true, false);
    cStall stall;
    cRecordingObject staller("staller");
    staller.SetHandler([&](cZKNetMessage &) { stall.Hold(); });
    cActionTickDriver driver;
    kernel.StartDispatch();
    driver.StartThread();
    SetSystemRunning(true);
    QTRY_VERIFY(ticked.Ticks() >= 3);

    SendNetMessage(MakeMessage(0, staller.GetHandle(), 0, 300));
    stall.WaitUntilHolding();
    // Through 25 periods of stall, never more than two ticks outstanding.
    QElapsedTimer timer;
    timer.start();
    int mostPending = 0;
    ULONG mostBuffered = 0;
    while (timer.elapsed() < 500) {
        mostPending = std::max(mostPending, driver.GetPendingTicks());
        mostBuffered = std::max(mostBuffered, kernel.Router().GetNumberOfBufferedMessages());
        QTest::qWait(5);
    }
    QVERIFY(mostPending <= 2);
    QVERIFY(mostBuffered <= 2);
    QTRY_COMPARE(driver.GetPendingTicks(), 2);

    // Released, it catches up on two ticks at once and then keeps its pace.
    const int before = ticked.Ticks();
    stall.Release();
    QTRY_VERIFY(ticked.Ticks() >= before + 2);
    timer.restart();
    const int afterRelease = ticked.Ticks();
    QTRY_VERIFY(ticked.Ticks() >= afterRelease + 5);
    const int ticks = ticked.Ticks() - afterRelease;
    const qint64 elapsed = timer.elapsed();
    SetSystemRunning(false);
    // One tick a period at most, besides those outstanding when the count began
    // and a late expiry at each end: a stalled thread only makes fewer.
    QVERIFY2(ticks
                 <= int(elapsed / ZKNET_ACTION_TICK_PERIOD_MS) + ZKNET_ACTION_TICK_MAX_PENDING + 3,
             qPrintable(QString::number(ticks)));
}

void tst_ActionTickDriver::idlesWhileNothingWantsTicks_data()
{
    QTest::addColumn<bool>("withObject"); // an object on the tick list besides the driver
    QTest::addColumn<bool>("wants"); // what it says
    QTest::addColumn<bool>("withClient");
    QTest::addColumn<bool>("posts");

    QTest::newRow("the driver alone") << false << false << false << false;
    QTest::newRow("an object that wants ticks") << true << true << false << true;
    QTest::newRow("an object that wants none") << true << false << false << false;
    QTest::newRow("a client, called at every expiry") << false << false << true << true;
}

// The kernel's clock posts no tick while no object on the tick lists wants
// one (the system builder without a seek, the driver itself), so that an idle
// panel's threads sleep.
void tst_ActionTickDriver::idlesWhileNothingWantsTicks()
{
    QFETCH(bool, withObject);
    QFETCH(bool, wants);
    QFETCH(bool, withClient);
    QFETCH(bool, posts);

    cTestKernel kernel;
    std::unique_ptr<cWantingObject> object(withObject ? new cWantingObject(wants) : nullptr);
    cCountingClient client;
    cActionTickDriver driver(withClient ? &client : nullptr);
    sSystemRunning running;
    kernel.ProcessAll(); // the constructor's tick comes back
    for (int i = 0; i < 3; ++i) {
        driver.TimerTick();
        QCOMPARE(driver.GetPendingTicks(), posts ? 1 : 0);
        QCOMPARE(driver.IsIdle(), !posts);
        kernel.ProcessAll();
    }
    QCOMPARE(driver.GetPendingTicks(), 0);
    if (object)
        QCOMPARE(object->Ticks(), posts ? 4 : 1);
}

// On its thread: idle, the clock brings nothing; once an object wants ticks
// again they come within the idle period and then at the usual pace.
void tst_ActionTickDriver::idleClockResumes()
{
    std::atomic<int> looksAtFirstTick {-1}; // written on the dispatch thread
    cTestKernel kernel;
    cWantingObject wanting(false);
    cActionTickDriver driver;
    kernel.StartDispatch();
    driver.StartThread();
    QTRY_COMPARE(wanting.Ticks(), 1); // the constructor's tick
    SetSystemRunning(true);
    QTRY_VERIFY(driver.IsIdle());
    QTest::qWait(300);
    QCOMPARE(wanting.Ticks(), 1);

    // The first look of the idle clock that finds an object wanting ticks
    // posts one: counted in looks, as a busy machine may make the clock late.
    wanting.SetTickHandler([&] {
        if (looksAtFirstTick.load() < 0)
            looksAtFirstTick = wanting.mWantingLooks.load();
    });
    QElapsedTimer timer;
    timer.start();
    wanting.mWants.store(true);
    QTRY_VERIFY_WITH_TIMEOUT(looksAtFirstTick.load() >= 0, 30000);
    QVERIFY(wanting.Ticks() > 1);
    // Each outstanding tick took a look, and another may have come in while
    // the first was being counted back.
    QVERIFY2(looksAtFirstTick.load() <= ZKNET_ACTION_TICK_MAX_PENDING + 1,
             qPrintable(QString::number(looksAtFirstTick.load())));
    QVERIFY(!driver.IsIdle());
    timer.restart();
    const int startTicks = wanting.Ticks();
    QTRY_VERIFY_WITH_TIMEOUT(wanting.Ticks() >= startTicks + kPacedTicks, 30000);
    const int ticks = wanting.Ticks() - startTicks;
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(AtTickPace(ticks, elapsed), qPrintable(Pace(ticks, elapsed)));

    // Wanting none again, it idles again, once the tick on its way is in.
    wanting.mWants.store(false);
    QTRY_VERIFY(driver.IsIdle());
    QTRY_COMPARE(driver.GetPendingTicks(), 0);
    const int idleTicks = wanting.Ticks();
    QTest::qWait(300);
    SetSystemRunning(false);
    QCOMPARE(wanting.Ticks(), idleTicks);
}

QTEST_GUILESS_MAIN(tst_ActionTickDriver)
#include "tst_actiontickdriver.moc"
