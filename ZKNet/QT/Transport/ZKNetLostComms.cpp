/*
 * Runs the two sides of the keep-alive watch, each as a worker driven by a timer on its own thread
 * and fed by a controller's signals. The sender marks ids active and on each tick sends one byte
 * to every marked id through the current manager. The receiver counts a time-to-live down per id,
 * refills it on arrivals, warns when it gets low and, at zero, has the manager tear the connection
 * down. Timer and slots share the watch arrays without a lock, so the slots must run on the
 * worker's thread; only the log flag has a mutex.
 */
#include "ZKNetLostComms.h"

#include "ZKNetNetworkConnection.h"
#include "ZKNetTrace.h"

#include <QtCore/QTimer>

namespace {

// The index of an id in the watch arrays, or -1 for an id outside 1 to 70.
int IndexOf(UWORD connectionId)
{
    if (connectionId < 1 || connectionId > ZKNET_LOST_COMMS_IDS)
        return -1;
    return connectionId - 1;
}

void ReportBadId(const char *where, UWORD connectionId)
{
    ZKNET_ERROR("%s: connection id %d out of range", where, connectionId);
}

} // namespace

// ---- sender ---------------------------------------------------------------

cLostCommsSenderWorker::cLostCommsSenderWorker(int tickPeriodMs)
    : mTickPeriodMs(tickPeriodMs)
{ }

cLostCommsSenderWorker::~cLostCommsSenderWorker() = default;

void cLostCommsSenderWorker::InitOnThread()
{
    // The timer is created here and not in the constructor because a QTimer must be started on the
    // thread it belongs to, and its parent must belong to that thread too.
    mTimer = new QTimer(this);
    connect(mTimer, &QTimer::timeout, this, &cLostCommsSenderWorker::TimerFired);
    mTimer->setTimerType(Qt::PreciseTimer);
    mTimer->start(mTickPeriodMs);
}

void cLostCommsSenderWorker::NewUDPConnectionSlot(UWORD ConnectionId)
{
    const int index = IndexOf(ConnectionId);
    if (index < 0) {
        ReportBadId("Lost Comms Sender", ConnectionId);
        return;
    }
    if (mActive[index]) {
        ZKNET_ERROR("Lost Comms Sender already active, ConnectionId %d", ConnectionId);
        return;
    }
    mActive[index] = 1;
}

void cLostCommsSenderWorker::ConnectionClosedSlot(UWORD ConnectionId)
{
    const int index = IndexOf(ConnectionId);
    if (index < 0) {
        ReportBadId("Lost Comms Sender", ConnectionId);
        return;
    }
    // No check for an active mark: the manager also sends the close for ids that never announced a
    // UDP connection, and clearing an idle entry changes nothing.
    mActive[index] = 0;
}

void cLostCommsSenderWorker::TimerFired()
{
    SendKeepAlives();
}

void cLostCommsSenderWorker::SendKeepAlives()
{
    // Current() neither creates a manager nor takes the instance mutex, and it gives null once
    // deletion has begun, so a late tick sends nothing.
    cNetworkConnection *manager = cNetworkConnection::Current();
    if (!manager)
        return;
    for (UWORD index = 0; index < ZKNET_LOST_COMMS_IDS; ++index) {
        if (mActive[index])
            manager->SendUtilityMessageUDP(&mKeepAlive, 1, UWORD(index + 1));
    }
}

cLostCommsSenderController::cLostCommsSenderController(int tickPeriodMs)
    : cThreadController(QThread::HighPriority)
{
    auto *worker = new cLostCommsSenderWorker(tickPeriodMs);
    connect(this, &cLostCommsSenderController::NewUDPConnectionSignal, worker,
            &cLostCommsSenderWorker::NewUDPConnectionSlot);
    connect(this, &cLostCommsSenderController::ConnectionClosedSignal, worker,
            &cLostCommsSenderWorker::ConnectionClosedSlot);
    // Started after the signals are connected, so no announcement can reach a running worker that
    // is not yet listening.
    StartWorker(worker);
}

cLostCommsSenderController::~cLostCommsSenderController() = default;

// ---- receiver -------------------------------------------------------------

cLostCommsReceiverWorker::cLostCommsReceiverWorker(int tickPeriodMs)
    : mTickPeriodMs(tickPeriodMs)
{ }

cLostCommsReceiverWorker::~cLostCommsReceiverWorker() = default;

void cLostCommsReceiverWorker::InitOnThread()
{
    mTimer = new QTimer(this);
    connect(mTimer, &QTimer::timeout, this, &cLostCommsReceiverWorker::TimerFired);
    mTimer->setTimerType(Qt::PreciseTimer);
    mTimer->start(mTickPeriodMs);
}

void cLostCommsReceiverWorker::SetLogLostComms(UWORD ConnectionId, bool Log)
{
    const int index = IndexOf(ConnectionId);
    if (index < 0) {
        ReportBadId("Lost Comms Receiver", ConnectionId);
        return;
    }
    // This runs on the caller's thread while the worker may be reading the flag in LogLostComms,
    // so mLog is the one watch field that needs the mutex.
    std::lock_guard<std::mutex> lock(mLogMutex);
    mWatch[index].mLog = Log ? 1 : 0;
}

bool cLostCommsReceiverWorker::GetLogLostComms(UWORD ConnectionId)
{
    const int index = IndexOf(ConnectionId);
    if (index < 0) {
        ReportBadId("Lost Comms Receiver", ConnectionId);
        return false;
    }
    std::lock_guard<std::mutex> lock(mLogMutex);
    return mWatch[index].mLog != 0;
}

void cLostCommsReceiverWorker::ReceivedMessageSlot(UWORD LocalConnectionId)
{
    const int index = IndexOf(LocalConnectionId);
    if (index < 0) {
        ReportBadId("Lost Comms Receiver", LocalConnectionId);
        return;
    }
    // Zero means not watched. A keep-alive that arrives late, after the close or the loss, must
    // not start the watch again; only NewUDPConnectionSlot does that.
    if (mWatch[index].mTimeToLive != 0)
        mWatch[index].mTimeToLive = ZKNET_LOST_COMMS_TIME_TO_LIVE;
}

void cLostCommsReceiverWorker::NewUDPConnectionSlot(UWORD ConnectionId)
{
    const int index = IndexOf(ConnectionId);
    if (index < 0) {
        ReportBadId("Lost Comms Receiver", ConnectionId);
        return;
    }
    if (mWatch[index].mTimeToLive != 0) {
        ZKNET_ERROR("Lost Comms Receiver Unit Already in Use, ConnectionId %d", ConnectionId);
        return;
    }
    mWatch[index].mTimeToLive = ZKNET_LOST_COMMS_TIME_TO_LIVE;
    std::lock_guard<std::mutex> lock(mLogMutex);
    // Logging is switched back on for each new connection, so a SetLogLostComms(id, false) made
    // for the previous holder of the id does not carry over.
    mWatch[index].mLog = 1;
}

void cLostCommsReceiverWorker::ConnectionClosedSlot(UWORD ConnectionId)
{
    const int index = IndexOf(ConnectionId);
    if (index < 0) {
        ReportBadId("Lost Comms Receiver", ConnectionId);
        return;
    }
    mWatch[index].mTimeToLive = 0;
    // The warning belonged to that connection; its end is reported as such.
    mWatch[index].mLow = 0;
}

void cLostCommsReceiverWorker::TimerFired()
{
    for (UWORD index = 0; index < ZKNET_LOST_COMMS_IDS; ++index) {
        sWatch &watch = mWatch[index];
        if (watch.mTimeToLive == 0)
            continue;
        const UWORD id = UWORD(index + 1);
        // Counted down before the tests. From 30, the fifth silent tick gives 25 and raises the
        // warning once, as mLow then blocks a repeat; the thirtieth gives 0 and the unit is lost.
        // A keep-alive in between sets 30 again, and the next tick sees 29 and withdraws the
        // warning.
        const UBYTE t = --watch.mTimeToLive;
        if (!watch.mLow && t <= ZKNET_LOST_COMMS_WARNING_TIME_TO_LIVE) {
            watch.mLow = 1;
            Q_EMIT UnitLowTTLWarning(id, true);
        } else if (watch.mLow && t > ZKNET_LOST_COMMS_WARNING_TIME_TO_LIVE) {
            watch.mLow = 0;
            Q_EMIT UnitLowTTLWarning(id, false);
        }
        if (t == 0) {
            cNetworkConnection *manager = cNetworkConnection::Current();
            if (!manager)
                continue;
            // Must come before the teardown, which empties the table entry that GetConnectionName
            // reads the name from.
            LogLostComms(index);
            // Tears the connection down here, on this thread, before the next id.
            manager->LostCommsOnConnection(id);
        }
    }
}

void cLostCommsReceiverWorker::LogLostComms(UWORD index)
{
    bool log;
    {
        // The flag is copied out so that mLogMutex is not held while the manager takes its table
        // mutex below.
        std::lock_guard<std::mutex> lock(mLogMutex);
        log = mWatch[index].mLog != 0;
    }
    if (!log)
        return;
    cNetworkConnection *manager = cNetworkConnection::Current();
    const std::string name = manager ? manager->GetConnectionName(UWORD(index + 1)) : std::string();
    ZKNET_NOTIFY("Communication lost to unit - %s", name.c_str());
}

cLostCommsReceiverController::cLostCommsReceiverController(int tickPeriodMs)
    : cThreadController(QThread::LowestPriority)
    , mWorker(new cLostCommsReceiverWorker(tickPeriodMs))
{
    connect(this, &cLostCommsReceiverController::ReceivedMessageSignal, mWorker,
            &cLostCommsReceiverWorker::ReceivedMessageSlot);
    connect(this, &cLostCommsReceiverController::NewUDPConnectionSignal, mWorker,
            &cLostCommsReceiverWorker::NewUDPConnectionSlot);
    connect(this, &cLostCommsReceiverController::ConnectionClosedSignal, mWorker,
            &cLostCommsReceiverWorker::ConnectionClosedSlot);
    connect(mWorker, &cLostCommsReceiverWorker::UnitLowTTLWarning, this,
            &cLostCommsReceiverController::UnitLowTTLWarning);
    StartWorker(mWorker);
}

cLostCommsReceiverController::~cLostCommsReceiverController() = default;

void cLostCommsReceiverController::SetLogLostComms(UWORD ConnectionId, bool Log)
{
    // A plain call on the caller's thread, not a queued signal, so the new setting is in force on
    // return.
    mWorker->SetLogLostComms(ConnectionId, Log);
}

bool cLostCommsReceiverController::GetLogLostComms(UWORD ConnectionId)
{
    return mWorker->GetLogLostComms(ConnectionId);
}
