#pragma once

#include "ZKNetMessage.h"
#include "ZKNetNetObject.h"
#include "ZKNetThreadEnd.h"

#include <QtCore/QObject>
#include <QtCore/QThread>

#include <atomic>

// Period of the kernel's clock.
constexpr int ZKNET_ACTION_TICK_PERIOD_MS = 20;
// Period of the clock while no object on the tick lists wants ticks: it only
// looks whether one does again.
constexpr int ZKNET_ACTION_TICK_IDLE_PERIOD_MS = 200;
// No tick is posted while this many messages wait in the router's buffer.
constexpr ULONG ZKNET_ACTION_TICK_BUFFER_LIMIT = 5000;
// At most this many of the driver's ticks are outstanding.
constexpr int ZKNET_ACTION_TICK_MAX_PENDING = 2;
// Periods without a processed tick (while the dispatch thread makes progress)
// after which the outstanding ticks are taken as lost.
constexpr int ZKNET_ACTION_TICK_LOST_PERIODS = 10;

// Optional client called at every timer expiry, on the action tick thread.
class cActionTickClient
{
public:
    virtual ~cActionTickClient();
    virtual void ClientTick() = 0;
};

class cActionTickDriver;

// Lives on the action tick thread and owns its precise timer: 20 ms, or
// 200 ms while the clock idles.
class cActionTickObject : public QObject
{
    Q_OBJECT
public:
    explicit cActionTickObject(cActionTickDriver *driver);
    ~cActionTickObject() override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    cActionTickDriver *mDriver;
    int mPeriodMs;
    int mTimerId;
};

// The kernel's clock: a thread of its own with a 20 ms timer that posts one
// M_REG_TICK to the router at every expiry, provided the kernel runs, at most
// one earlier tick is still outstanding and fewer than 5000 messages wait. The
// router runs every tick-list object's ActionTick for each tick; the driver is
// on the tick list itself and counts its own ticks back there.
//
// A tick that never comes back (dropped, or processed while the driver is not
// on the tick list) cannot stop the clock: when no tick of the driver has been
// processed for 10 periods while the dispatch thread is not stalled, the driver
// writes its outstanding ticks off and goes on.
//
// A panel that shows a still layout runs all day: while no object on the
// router's tick and tock lists wants ticks (cNetObject::WantsTicks; the system
// builder only while a seek is outstanding, the meter repeater only while
// active, the driver itself never), no tick is posted and the timer slows to
// 200 ms, so that neither this thread nor the dispatch thread wakes fifty
// times a second for nothing. The first tick after an object wants them again
// comes within 200 ms, then every 20 ms.
class cActionTickDriver : public QThread, public cNetObject
{
    Q_OBJECT
public:
    explicit cActionTickDriver(cActionTickClient *client = nullptr);
    ~cActionTickDriver() override;

    void StartThread();
    // The tick step, run directly (what the timer does at every expiry).
    void TimerTick();
    // Posts one tick if the posting rule allows it.
    void PostTick();
    void ActionTick() override;

    // The driver's own ticks do not keep the clock running.
    bool WantsTicks() const override { return false; }
    // Whether the last tick step found no object wanting ticks.
    bool IsIdle() const { return mIdle.load(); }

    // Ticks posted and not yet processed.
    int GetPendingTicks() const { return mPendingTicks.load(); }

protected:
    void timerEvent(QTimerEvent *event) override;
    void run() override;

private:
    void WatchForLostTicks();

    cZKNetMessage mTickMessage;
    cActionTickClient *mClient;
    std::atomic<int> mPendingTicks {0};
    std::atomic<bool> mStopping {false};
    std::atomic<bool> mIdle {false};

    // Counted by ActionTick (dispatch thread), watched by the tick step.
    std::atomic<unsigned long> mProcessedTicks {0};
    // Used by the tick step only.
    unsigned long mSeenProcessedTicks = 0;
    unsigned long long mSeenDeliveries = 0;
    int mPeriodsWithoutTick = 0;

    cThreadEnd mEnd;
    bool mThreadStarted = false;
};
