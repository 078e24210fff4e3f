#include "ZKNetActionTickDriver.h"

#include "ZKNetRegistryRouter.h"
#include "ZKNetSyscallThread.h"
#include "ZKNetTrace.h"

#include <QtCore/QTimerEvent>

cActionTickClient::~cActionTickClient() = default;

// --- the timer object ----------------------------------------------------------

cActionTickObject::cActionTickObject(cActionTickDriver *driver)
    : QObject(driver)
    , mDriver(driver)
    , mPeriodMs(ZKNET_ACTION_TICK_PERIOD_MS)
    , mTimerId(startTimer(mPeriodMs, Qt::PreciseTimer))
{ }

cActionTickObject::~cActionTickObject()
{
    if (mTimerId != 0)
        killTimer(mTimerId);
}

void cActionTickObject::timerEvent(QTimerEvent *)
{
    mDriver->TimerTick();
    const int period
        = mDriver->IsIdle() ? ZKNET_ACTION_TICK_IDLE_PERIOD_MS : ZKNET_ACTION_TICK_PERIOD_MS;
    if (period == mPeriodMs)
        return;
    killTimer(mTimerId);
    mPeriodMs = period;
    mTimerId = startTimer(mPeriodMs, Qt::PreciseTimer);
}

// --- the driver ------------------------------------------------------------------

cActionTickDriver::cActionTickDriver(cActionTickClient *client)
    : QThread(nullptr)
    , cNetObject("Action Tick Driver", 0, true, false)
    , mClient(client)
{
    moveToThread(this);
    setObjectName(QStringLiteral("ActionTickThread"));

    // The one tick message, reused by every post. Its source is the driver's
    // own handle, so the driver can tell its ticks from anybody else's.
    mTickMessage.SetLength(0);
    mTickMessage.mConnectionId = ZK_NET_LOCAL_CONNECTION;
    mTickMessage.mDestination = ZK_NET_REGISTRY_ROUTER_HANDLE;
    mTickMessage.mSource = GetHandle();
    mTickMessage.mMethod = M_REG_TICK;
    mStopping.store(false);

    // The first tick goes out whatever the state; it waits in the buffer until
    // the dispatch thread starts.
    mPendingTicks.fetch_add(1);
    SendNetMessage(mTickMessage);
}

cActionTickDriver::~cActionTickDriver()
{
    mStopping.store(true);
    quit();
    if (mThreadStarted) {
        mEnd.Wait();
        wait();
    }
    Unregister();
}

void cActionTickDriver::StartThread()
{
    if (mThreadStarted)
        return;
    mThreadStarted = true;
    mEnd.Reset();
    start(QThread::InheritPriority);
}

void cActionTickDriver::run()
{
    cActionTickObject *timer = new cActionTickObject(this);
    setPriority(QThread::HighPriority);
    exec();
    delete timer;
    mEnd.Signal();
}

void cActionTickDriver::TimerTick()
{
    timerEvent(nullptr);
}

void cActionTickDriver::timerEvent(QTimerEvent *)
{
    if (mStopping.load())
        return;
    if (mClient)
        mClient->ClientTick();
    WatchForLostTicks();
    PostTick();
}

void cActionTickDriver::PostTick()
{
    if (!IsSystemRunning())
        return;
    const ULONG buffered = GetNumberOfBufferedMessages();
    const int pending = mPendingTicks.load();
    if (pending >= ZKNET_ACTION_TICK_MAX_PENDING)
        return;
    if (buffered >= ZKNET_ACTION_TICK_BUFFER_LIMIT)
        return;
    // Whether anything wants this tick. A registry held by the dispatch
    // thread is busy with messages: the tick goes out as ever.
    if (cRegistryRouter *router = GetRegistryRouter(); router && router->TryLockRegistry()) {
        // A client is called at every expiry: it keeps the clock at its pace.
        const bool wanted = mClient || router->TickListsWantTicks();
        router->UnlockRegistry();
        mIdle.store(!wanted);
        if (!wanted)
            return;
    } else {
        mIdle.store(false);
    }
    mPendingTicks.fetch_add(1);
    SendNetMessage(mTickMessage);
}

void cActionTickDriver::ActionTick()
{
    // Only the driver's own ticks count back, and never below zero.
    const cRegistryRouter *router = GetRegistryRouter();
    if (!router || router->GetTickSource() != GetHandle())
        return;
    int pending = mPendingTicks.load();
    while (pending > 0 && !mPendingTicks.compare_exchange_weak(pending, pending - 1)) { }
    mProcessedTicks.fetch_add(1);
}

void cActionTickDriver::WatchForLostTicks()
{
    const cRegistryRouter *router = GetRegistryRouter();
    if (!router || !IsSystemRunning() || mPendingTicks.load() == 0) {
        mPeriodsWithoutTick = 0;
        return;
    }
    const unsigned long processed = mProcessedTicks.load();
    const unsigned long long deliveries = router->GetNumberOfDeliveredMessages();
    if (processed != mSeenProcessedTicks) {
        mSeenProcessedTicks = processed;
        mSeenDeliveries = deliveries;
        mPeriodsWithoutTick = 0;
        return;
    }
    // A dispatch thread that has delivered nothing while messages wait is
    // stalled, not losing ticks: those periods do not count.
    const bool moving = deliveries != mSeenDeliveries || router->GetNumberOfBufferedMessages() == 0;
    mSeenDeliveries = deliveries;
    if (!moving)
        return;
    if (++mPeriodsWithoutTick < ZKNET_ACTION_TICK_LOST_PERIODS)
        return;
    ZKNET_ERROR("Action Tick Driver: no tick processed for %d periods, %d outstanding ticks "
                "written off",
                mPeriodsWithoutTick, mPendingTicks.load());
    mPendingTicks.store(0);
    mPeriodsWithoutTick = 0;
}
