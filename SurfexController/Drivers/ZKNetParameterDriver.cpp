#include "ZKNetParameterDriver.h"

#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <algorithm>
#include <deque>
#include <mutex>

namespace {

// The drivers whose value changed on another thread since the main thread's
// last round, in the order they changed, and those the running round has yet
// to signal (a driver that changes again meanwhile waits for the next round).
struct sPendingChanges
{
    std::mutex mMutex;
    std::deque<cZKNetParameterDriver *> mDrivers;
    std::deque<cZKNetParameterDriver *> mRound;
    quint64 mHandOffs = 0;
    quint64 mFlushes = 0;
};

sPendingChanges &PendingChanges()
{
    static sPendingChanges *changes = new sPendingChanges; // never destroyed: used to the very end
    return *changes;
}

// The main thread's side of the rounds: when the last one ran, and the timer
// that holds the next one back until a frame has passed.
struct sRoundClock
{
    QElapsedTimer mSinceLast;
    QPointer<QTimer> mTimer;
};

sRoundClock &RoundClock()
{
    static sRoundClock clock;
    return clock;
}

} // namespace

cRegistryLockIfAny::cRegistryLockIfAny()
    : mLocked(GetRegistryRouter() != nullptr)
{
    if (mLocked)
        LockRegistryRouter();
}

cRegistryLockIfAny::~cRegistryLockIfAny()
{
    if (mLocked)
        UnlockRegistryRouter();
}

cZKNetParameterDriver::cZKNetParameterDriver(QObject *parent, const char *netObjectName,
                                             ZK_NET_DATA_SCALE numberOfParameters)
    : QObject(parent)
    , cNetObject(netObjectName, numberOfParameters, false, false)
{ }

cZKNetParameterDriver::~cZKNetParameterDriver()
{
    ShutDown();
}

void cZKNetParameterDriver::ShutDown()
{
    cRegistryLockIfAny lock;
    if (!mShutDown) {
        mShutDown = true;
        // Unregister tells the publishers on the delete list and those with a
        // subscription on the way; a publisher heard from is told as well,
        // whatever became of its confirmation.
        if (IsRegistered()) {
            for (const auto &publisher : mPublishers)
                WithdrawOnUnregister(publisher.first, publisher.second);
        }
        mPublishers.clear();
        if (GetRegistryRouter())
            Unregister();
    }
    // Nothing delivers to the driver any more: a change still waiting for its
    // round goes with it. Only a queued driver takes the queue's lock (with
    // the registry lock held here, no delivery can queue it meanwhile).
    if (!mDeferred.load(std::memory_order_relaxed))
        return;
    sPendingChanges &changes = PendingChanges();
    std::lock_guard<std::mutex> queueLock(changes.mMutex);
    if (mDeferred.load(std::memory_order_relaxed)) {
        for (auto *drivers : {&changes.mDrivers, &changes.mRound})
            drivers->erase(std::remove(drivers->begin(), drivers->end(), this), drivers->end());
        mDeferred.store(false, std::memory_order_relaxed);
    }
}

quint64 cZKNetParameterDriver::GetHandOffs()
{
    sPendingChanges &changes = PendingChanges();
    std::lock_guard<std::mutex> lock(changes.mMutex);
    return changes.mHandOffs;
}

quint64 cZKNetParameterDriver::GetFlushes()
{
    sPendingChanges &changes = PendingChanges();
    std::lock_guard<std::mutex> lock(changes.mMutex);
    return changes.mFlushes;
}

void cZKNetParameterDriver::SignalChange()
{
    if (!Defer())
        EmitChange();
}

bool cZKNetParameterDriver::Defer()
{
    QCoreApplication *application = QCoreApplication::instance();
    QThread *home = thread();
    if (!application || QThread::currentThread() == home || home != application->thread())
        return false;
    sPendingChanges &changes = PendingChanges();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(changes.mMutex);
        if (mDeferred.load(std::memory_order_relaxed))
            return true; // already queued: the round reads the latest value
        mDeferred.store(true, std::memory_order_relaxed);
        wake = changes.mDrivers.empty();
        changes.mDrivers.push_back(this);
        if (wake)
            ++changes.mHandOffs;
    }
    if (wake)
        QMetaObject::invokeMethod(application, &cZKNetParameterDriver::ScheduleFlush,
                                  Qt::QueuedConnection);
    return true;
}

void cZKNetParameterDriver::ScheduleFlush()
{
    sRoundClock &clock = RoundClock();
    if (clock.mTimer && clock.mTimer->isActive())
        return;
    const qint64 since = clock.mSinceLast.isValid() ? clock.mSinceLast.elapsed() : kFrameIntervalMs;
    if (since >= kFrameIntervalMs) {
        Flush();
        return;
    }
    if (!clock.mTimer) {
        clock.mTimer = new QTimer(QCoreApplication::instance());
        clock.mTimer->setSingleShot(true);
        clock.mTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(clock.mTimer, &QTimer::timeout, &cZKNetParameterDriver::Flush);
    }
    clock.mTimer->start(int(kFrameIntervalMs - since));
}

void cZKNetParameterDriver::Flush()
{
    RoundClock().mSinceLast.start();
    // The drivers queued by now, one at a time, so that a driver deleted by a
    // slot of another is already out of the round (ShutDown takes it out).
    sPendingChanges &changes = PendingChanges();
    {
        std::lock_guard<std::mutex> lock(changes.mMutex);
        if (changes.mDrivers.empty())
            return;
        ++changes.mFlushes;
        changes.mRound.swap(changes.mDrivers);
    }
    for (;;) {
        cZKNetParameterDriver *driver = nullptr;
        {
            std::lock_guard<std::mutex> lock(changes.mMutex);
            if (changes.mRound.empty())
                return;
            driver = changes.mRound.front();
            changes.mRound.pop_front();
            driver->mDeferred.store(false, std::memory_order_relaxed);
        }
        driver->EmitChange();
    }
}

std::set<std::pair<UWORD, ZK_NET_DATA_SCALE>> cZKNetParameterDriver::GetPublishers() const
{
    cRegistryLockIfAny lock;
    return mPublishers;
}

void cZKNetParameterDriver::ConnectionClosed(UWORD connectionId, bool flag)
{
    cNetObject::ConnectionClosed(connectionId, flag);
    for (auto it = mPublishers.begin(); it != mPublishers.end();)
        it = it->first == connectionId ? mPublishers.erase(it) : std::next(it);
}

void cZKNetParameterDriver::NotePublisher(const cZKNetMessage &message)
{
    if (message.mSource != ZK_NET_NO_HANDLE)
        mPublishers.insert({message.mConnectionId, message.mSource});
}

void cZKNetParameterDriver::PrepareValueMessage(cZKNetMessage &message, ULONG length) const
{
    message.SetLength(length);
    message.mConnectionId = ZK_NET_NO_CONNECTION;
    message.mDestination = ZK_NET_NO_HANDLE;
    message.mSource = GetHandle();
    message.mMethod = kDriverValueMethod;
}

void cZKNetParameterDriver::Publish(const cZKNetMessage &message)
{
    cRegistryLockIfAny lock;
    if (IsRegistered())
        SendToInformList(message);
}

bool cZKNetParameterDriver::HasPayload(const cZKNetMessage &message, ULONG length,
                                       const char *what) const
{
    if (message.mLength >= length && (length == 0 || message.mData))
        return true;
    ZKNET_ERROR("Dropped %s for %s: %u payload bytes, %u needed", what, NameText(),
                unsigned(message.mLength), unsigned(length));
    return false;
}

void cZKNetParameterDriver::QueueLink(const sParameterLinkingCommand &command, bool bidirectional)
{
    cSystemBuilder *builder = GetSystemBuilder();
    if (!builder) {
        ZKNET_ERROR("No system builder for the link of %s", command.mDestinationPath);
        return;
    }
    builder->AddLinkCommandToList(command, bidirectional);
}

bool cZKNetParameterDriver::QueueLinkByPaths(const char *sourcePath,
                                             ZK_NET_DATA_SCALE sourceParameter,
                                             const char *destinationPath,
                                             ZK_NET_DATA_SCALE destinationParameter, UBYTE remove,
                                             bool datagram, bool sync, bool bidirectional,
                                             tLinkFailureCallback onLinkFailure)
{
    sParameterLinkingCommand command;
    command.Clear();
    command.mSourceParam = sourceParameter;
    command.mDestParam = destinationParameter;
    command.mRemove = remove;
    command.mDataGram = datagram ? 1 : 0;
    command.mSync = sync ? 1 : 0;
    command.mBidirect = bidirectional ? 1 : 0;
    // A path that does not fit its field is refused (SetSourcePath reports it),
    // never cut into another path; the caller hears of it as of any link that
    // cannot be made.
    if (!command.SetSourcePath(sourcePath) || !command.SetDestinationPath(destinationPath)) {
        if (onLinkFailure)
            onLinkFailure(&command);
        return false;
    }
    command.mFailureCallback = std::move(onLinkFailure);
    if (!GetSystemBuilder()) {
        QueueLink(command, bidirectional); // reports the missing builder
        if (command.mFailureCallback)
            command.mFailureCallback(&command);
        return false;
    }
    QueueLink(command, bidirectional);
    return true;
}

void cZKNetParameterDriver::QueueAssignment(const char *parameterPath, int sourceParameter,
                                            UBYTE remove, tLinkFailureCallback onLinkFailure,
                                            bool datagram, bool sync, bool bidirectional)
{
    if (!IsRegistered() || !GetName()) {
        ZKNET_ERROR("Link to %s for a driver without a name", parameterPath ? parameterPath : "");
        if (onLinkFailure) {
            sParameterLinkingCommand command;
            command.Clear();
            onLinkFailure(&command);
        }
        return;
    }
    QueueLinkByPaths(parameterPath, ZK_NET_DATA_SCALE(sourceParameter), GetName(),
                     kDriverValueMethod, remove, datagram, sync, bidirectional,
                     std::move(onLinkFailure));
}
