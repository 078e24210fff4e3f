#pragma once

#include "ThreadController.h"
#include "ZKNetTypes.h"

#include <array>
#include <mutex>

class QTimer;

// Keep-alive watch of the network connections. A sender thread sends one
// keep-alive per tick over the UDP companion of every announced connection; a
// receiver thread gives every announced connection a time-to-live, refreshed by
// each keep-alive that arrives, warns when it runs low and reports the unit as
// lost to the network connection manager when it runs out.

// Connection ids watched: 1 to this many.
constexpr UWORD ZKNET_LOST_COMMS_IDS = 70;
// One tick of both sides.
constexpr int ZKNET_LOST_COMMS_TICK_MS = 1000;
// Ticks of silence a unit is given after it was announced and after each keep-alive.
constexpr UBYTE ZKNET_LOST_COMMS_TIME_TO_LIVE = 30;
// A time-to-live at or below this after a tick raises the low warning.
constexpr UBYTE ZKNET_LOST_COMMS_WARNING_TIME_TO_LIVE = 25;

class cLostCommsSenderWorker : public cThreadWorker
{
    Q_OBJECT

public:
    explicit cLostCommsSenderWorker(int tickPeriodMs = ZKNET_LOST_COMMS_TICK_MS);
    ~cLostCommsSenderWorker() override;

    // One pass of keep-alives to every active id (worker thread).
    void SendKeepAlives();

private:
    friend class cLostCommsSenderController;

protected Q_SLOTS:
    void InitOnThread() override;
    void NewUDPConnectionSlot(UWORD ConnectionId);
    void ConnectionClosedSlot(UWORD ConnectionId);

private Q_SLOTS:
    void TimerFired();

private:
    const int mTickPeriodMs;
    QTimer *mTimer = nullptr;
    std::array<UBYTE, ZKNET_LOST_COMMS_IDS> mActive {};
    const UBYTE mKeepAlive = 3;
};

class cLostCommsSenderController : public cThreadController
{
    Q_OBJECT

public:
    explicit cLostCommsSenderController(int tickPeriodMs = ZKNET_LOST_COMMS_TICK_MS);
    ~cLostCommsSenderController() override;

Q_SIGNALS:
    void NewUDPConnectionSignal(UWORD ConnectionId);
    void ConnectionClosedSignal(UWORD ConnectionId);
};

class cLostCommsReceiverWorker : public cThreadWorker
{
    Q_OBJECT

public:
    explicit cLostCommsReceiverWorker(int tickPeriodMs = ZKNET_LOST_COMMS_TICK_MS);
    ~cLostCommsReceiverWorker() override;

    // Whether the loss of the id is written to the trace (any thread).
    void SetLogLostComms(UWORD ConnectionId, bool Log);
    bool GetLogLostComms(UWORD ConnectionId);

private:
    friend class cLostCommsReceiverController;

Q_SIGNALS:
    void UnitLowTTLWarning(UWORD ConnectionId, bool Low);

protected Q_SLOTS:
    void InitOnThread() override;
    void ReceivedMessageSlot(UWORD LocalConnectionId);
    void NewUDPConnectionSlot(UWORD ConnectionId);
    void ConnectionClosedSlot(UWORD ConnectionId);

private Q_SLOTS:
    void TimerFired();

private:
    struct sWatch
    {
        UBYTE mTimeToLive = 0;
        UBYTE mLog = 1;
        UBYTE mLow = 0;
    };

    void LogLostComms(UWORD index);

    const int mTickPeriodMs;
    QTimer *mTimer = nullptr;
    std::array<sWatch, ZKNET_LOST_COMMS_IDS> mWatch {};
    std::mutex mLogMutex;
};

class cLostCommsReceiverController : public cThreadController
{
    Q_OBJECT

public:
    explicit cLostCommsReceiverController(int tickPeriodMs = ZKNET_LOST_COMMS_TICK_MS);
    ~cLostCommsReceiverController() override;

    void SetLogLostComms(UWORD ConnectionId, bool Log);
    bool GetLogLostComms(UWORD ConnectionId);

Q_SIGNALS:
    void ReceivedMessageSignal(UWORD LocalConnectionId);
    void NewUDPConnectionSignal(UWORD ConnectionId);
    void ConnectionClosedSignal(UWORD ConnectionId);
    void UnitLowTTLWarning(UWORD ConnectionId, bool Low);

private:
    cLostCommsReceiverWorker *mWorker;
};
