/*
 * Keeps the table of network connections and takes each one from id to teardown. An outgoing
 * attempt reserves an id, runs a controller and enters it in the table once the peer has
 * acknowledged; an incoming socket is entered at once. Teardown is either queued to the manager's
 * thread or run directly by the keep-alive receiver, and a generation number per entry keeps a
 * late request off a newer connection. Separate mutexes guard the table, the running attempts, the
 * connector queue, the keep-alive controllers and the retired list. Shutdown stops the sources of
 * new work before it closes the table.
 */
#include "ZKNetNetworkConnection.h"

#include "ZKNetLimits.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetServerSide.h"
#include "ZKNetTrace.h"
#include "ZKNetUtilityMessages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>

#include <chrono>
#include <unistd.h>

namespace {

// Serialises creation and deletion of the manager; gCurrent below is the copy that readers use
// without this lock.
std::mutex gInstanceMutex;
cNetworkConnection *gInstance = nullptr; // guarded by gInstanceMutex
// The hook copy: read by any thread without a lock.
std::atomic<cNetworkConnection *> gCurrent {nullptr};

cNetworkConnection *FactoryInstance()
{
    return cNetworkConnection::Instance();
}

// Ids start at 1 and table indexes at 0, so id 1 is entry 0. Callers check here before subtracting
// 1, since id 0 would otherwise wrap to a huge index.
bool ValidId(UWORD connectionId)
{
    return connectionId >= 1 && connectionId <= ZKNET_MAX_CONNECTIONS;
}

} // namespace

// ---- creation and teardown --------------------------------------------------

bool cNetworkConnection::OnMainThread()
{
    // Without an application object no thread counts as the main one, so the manager can be
    // neither created nor deleted before QCoreApplication exists.
    QCoreApplication *application = QCoreApplication::instance();
    return application && application->thread() == QThread::currentThread();
}

// An existing manager is returned to any thread through gCurrent. Creating one is left to the main
// thread and happens under the mutex with gInstance checked again, so two callers cannot both
// create it. Returns null on any other thread while there is no manager yet.
cNetworkConnection *cNetworkConnection::Instance()
{
    if (!IsNetworkConnectionAvailable()) {
        ZKNET_ERROR("Network Connection access after destruction");
        return nullptr;
    }
    if (cNetworkConnection *current = gCurrent.load(std::memory_order_acquire))
        return current;
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    if (!gInstance) {
        if (!OnMainThread()) {
            ZKNET_ERROR("Attempting to create instance on non-main thread");
            return nullptr;
        }
        gInstance = new cNetworkConnection();
        // The release store pairs with the acquire loads: a thread that sees the pointer also sees
        // the finished object behind it.
        gCurrent.store(gInstance, std::memory_order_release);
        SetNetworkHook(gInstance);
        SetNetworkConnectionInterface(gInstance);
    }
    return gInstance;
}

// Gives null before creation and from the start of DeleteInstance on. Unlike Instance() it never
// creates, so it suits ticks and shutdown paths.
cNetworkConnection *cNetworkConnection::Current()
{
    return gCurrent.load(std::memory_order_acquire);
}

void cNetworkConnection::RegisterFactory()
{
    SetNetworkConnectionFactory(&FactoryInstance);
}

void cNetworkConnection::DeleteInstance()
{
    if (!OnMainThread()) {
        ZKNET_ERROR("Attempting to delete instance on non-main thread");
        return;
    }
    cNetworkConnection *manager;
    {
        std::lock_guard<std::mutex> lock(gInstanceMutex);
        manager = gInstance;
        if (!manager)
            return;
        // Cleared before anything is stopped, so callers of Current() get null while the old
        // manager is being taken apart.
        gCurrent.store(nullptr, std::memory_order_release);
        if (GetNetworkHook() == manager)
            SetNetworkHook(nullptr);
        // No connection reports to the manager from here on.
        if (GetNetworkConnectionInterface() == manager)
            SetNetworkConnectionInterface(nullptr);
        gInstance = nullptr;
    }
    // The keep-alive threads first: the receiver may be tearing a connection down.
    manager->StopLostCommsThreads();
    {
        std::lock_guard<std::mutex> lock(manager->mConnectorMutex);
        // Set before the attempts are aborted. The connector then answers its queued requests with
        // no connection instead of starting the next one, and does not record the aborted attempt
        // as a failure of the host.
        manager->mConnectorStopping = true;
    }
    // The table is closed only after the last caller has left, because an attempt or an incoming
    // socket still under way could otherwise add an entry behind CloseAllConnections.
    manager->AbortAndWaitForAttempts();
    manager->StopConnector();
    manager->CloseAllConnections();
    delete manager;
}

cNetworkConnection::cNetworkConnection()
    : QObject(nullptr)
{
    // Queued signals copy their arguments through the meta-type system, which must know these
    // types by the names used in the signal declarations.
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<UWORD>("UWORD");
    qRegisterMetaType<UBYTE>("UBYTE");
    // Direct, so the teardown has finished on the emitting thread when the emit returns;
    // LostCommsOnConnection relies on that before it reports the loss.
    connect(this, &cNetworkConnection::DisconnectAtIndexRightNow, this,
            &cNetworkConnection::DisconnectAtIndex, Qt::DirectConnection);
    // Queued, so the teardown runs later from the manager's event loop and not inside the caller.
    // A controller whose own signal led to the request is therefore not deleted while it is still
    // emitting.
    connect(this, &cNetworkConnection::CallDisconnectAtIndex, this,
            &cNetworkConnection::RequestedDisconnectAtIndex, Qt::QueuedConnection);
}

cNetworkConnection::~cNetworkConnection()
{
    // After DeleteInstance both calls find nothing left to do: the thread is already joined and
    // the retired list has been emptied.
    StopConnector();
    ReapRetired();
}

void cNetworkConnection::InitialiseLostComms(int tickPeriodMs)
{
    if (!OnMainThread()) {
        ZKNET_ERROR("Must be called on main thread");
        return;
    }
    cNetworkConnection *manager = Instance();
    if (!manager)
        return;
    // Controllers learn only of what is announced while they exist. A UDP connection announced
    // before this point is not watched unless it is announced again.
    std::lock_guard<std::mutex> lock(manager->mLostCommsMutex);
    if (manager->mLostCommsSender || manager->mLostCommsReceiver) {
        ZKNET_ERROR("Inconsistent state");
        return;
    }
    manager->mLostCommsSender = new cLostCommsSenderController(tickPeriodMs);
    manager->mLostCommsReceiver = new cLostCommsReceiverController(tickPeriodMs);
    connect(manager->mLostCommsReceiver, &cLostCommsReceiverController::UnitLowTTLWarning, manager,
            &cNetworkConnection::UnitLowTTLWarning);
}

void cNetworkConnection::UninitialiseLostComms()
{
    if (!OnMainThread()) {
        ZKNET_ERROR("Must be called on main thread");
        return;
    }
    // Uses Current() so that switching the watch off does not create a manager just to find no
    // threads in it.
    cNetworkConnection *manager = Current();
    if (!manager)
        return;
    bool receiver = false;
    bool sender = false;
    manager->StopLostCommsThreads(&receiver, &sender);
    if (receiver != sender)
        ZKNET_ERROR("Inconsistent state: %s,  %s", receiver ? "Reciever Present" : "Reciever Null",
                    sender ? "Sender Present" : "Sender Null");
}

void cNetworkConnection::StopLostCommsThreads(bool *hadReceiver, bool *hadSender)
{
    cLostCommsReceiverController *receiver;
    cLostCommsSenderController *sender;
    {
        // Swapped out under the mutex, stopped outside it: the receiver thread
        // takes the mutex itself while it tears a lost connection down.
        std::lock_guard<std::mutex> lock(mLostCommsMutex);
        receiver = mLostCommsReceiver;
        sender = mLostCommsSender;
        mLostCommsReceiver = nullptr;
        mLostCommsSender = nullptr;
    }
    // The out parameters are optional: UninitialiseLostComms wants them for its consistency check,
    // DeleteInstance passes none.
    if (hadReceiver)
        *hadReceiver = receiver != nullptr;
    if (hadSender)
        *hadSender = sender != nullptr;
    delete receiver;
    delete sender;
}

// The mutex covers only the read of the pointer. The controller can be deleted by
// StopLostCommsThreads afterwards, so callers must not keep the pointer across that call.
cLostCommsSenderController *cNetworkConnection::LostCommsSender()
{
    std::lock_guard<std::mutex> lock(mLostCommsMutex);
    return mLostCommsSender;
}

cLostCommsReceiverController *cNetworkConnection::LostCommsReceiver()
{
    std::lock_guard<std::mutex> lock(mLostCommsMutex);
    return mLostCommsReceiver;
}

// ---- ids ------------------------------------------------------------------

UWORD cNetworkConnection::AcquireNextAvailableConnectionID()
{
    UWORD id = ZK_NET_NO_CONNECTION;
    UBYTE count = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        // Takes the lowest free entry: with ids 1 and 3 in use the result is 2. The id is only
        // reserved here. Its table entry stays null until a controller is set, so lookups by host
        // do not find a connection that is still being made.
        for (UWORD index = 0; index < ZKNET_MAX_CONNECTIONS; ++index) {
            if (!mInUse[index]) {
                mInUse[index] = 1;
                count = UBYTE(mNumberOfConnections + 1);
                mNumberOfConnections = count;
                id = UWORD(index + 1);
                break;
            }
        }
    }
    if (id == ZK_NET_NO_CONNECTION) {
        ZKNET_ERROR("All availible connections are in use");
        return ZK_NET_NO_CONNECTION;
    }
    // Every signal of the manager is emitted with none of its locks held, so a
    // slot may call back into it (or into the kernel) from any thread.
    Q_EMIT NumberOfConnectionsChanged(count);
    return id;
}

void cNetworkConnection::ReleaseConnectionID(UWORD ConnectionId)
{
    if (!ValidId(ConnectionId)) {
        ZKNET_ERROR("Invalid Connection ID %d", ConnectionId);
        return;
    }
    UBYTE count = 0;
    bool released;
    {
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        released = ReleaseIdLocked(ConnectionId, &count);
    }
    if (released)
        Q_EMIT NumberOfConnectionsChanged(count);
}

// The caller holds mTableMutex and has checked the id. The new count is handed back instead of
// emitted, because the signal has to wait until the lock is gone. If the id was not in use, *count
// is left untouched and the caller must emit nothing.
bool cNetworkConnection::ReleaseIdLocked(UWORD ConnectionId, UBYTE *count)
{
    const UWORD index = UWORD(ConnectionId - 1);
    if (!mInUse[index]) {
        ZKNET_ERROR("Connection ID %d released but not in use", ConnectionId);
        return false;
    }
    mInUse[index] = 0;
    mTable[index] = nullptr;
    // The next connection under this id has its own allowance of error lines.
    ResetPeerErrorLines(ConnectionId);
    *count = UBYTE(mNumberOfConnections - 1);
    mNumberOfConnections = *count;
    return true;
}

void cNetworkConnection::SetConnectionThreadAtIndex(cConnectionThreadControllerBase *controller,
                                                    UWORD index)
{
    if (index >= ZKNET_MAX_CONNECTIONS) {
        ZKNET_ERROR("Invalid connection index %d", index);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    // Only reported: the entry is still stored below, even when it does not agree with the
    // reservation.
    if (bool(mInUse[index]) != bool(controller))
        ZKNET_ERROR("Inconsistent state");
    // A new controller makes a new generation, which turns older teardown requests stale. If a
    // request was stamped 7 and the entry has since moved to 8, the queued teardown sees 7 against
    // 8 and leaves the new connection alone.
    if (controller && controller != mTable[index])
        ++mGeneration[index];
    mTable[index] = controller;
}

void cNetworkConnection::SetPendingClientConnectionThread(
    cClientConnectionThreadController *controller)
{
    if (!controller)
        return;
    bool abort;
    {
        std::lock_guard<std::mutex> lock(mPendingMutex);
        mPending.push_back(controller);
        // Read under the same lock as the insertion. Either AbortAndWaitForAttempts finds the
        // controller in the list, or the flag is already set here and the abort is requested
        // below; no attempt slips between the two.
        abort = mShuttingDown;
    }
    if (abort)
        controller->RequestAbortPendingConnectionAttempt();
}

// Aborts what is running now without blocking later attempts, as mShuttingDown stays as it is. The
// pointers are valid throughout the loop because RunAttempt takes its controller off the list
// under this mutex before deleting it.
void cNetworkConnection::AbortPendingConnectionAttempt()
{
    std::lock_guard<std::mutex> lock(mPendingMutex);
    for (cClientConnectionThreadController *controller : mPending)
        controller->RequestAbortPendingConnectionAttempt();
}

void cNetworkConnection::AbortAndWaitForAttempts()
{
    std::unique_lock<std::mutex> lock(mPendingMutex);
    // Callers test this flag and count themselves under the same mutex, so once it is set the
    // count can only fall.
    mShuttingDown = true;
    for (cClientConnectionThreadController *controller : mPending)
        controller->RequestAbortPendingConnectionAttempt();
    // The wait gives the mutex up, which the attempts need in order to leave the list and lower
    // the count. It covers callers sharing an attempt and incoming sockets as well.
    mPendingCondition.wait(lock, [this] { return mCallersInside == 0; });
}

// ---- outgoing connections ---------------------------------------------------

UWORD cNetworkConnection::OutgoingRemoteConnection(const std::string &host, ULONG deadlineMs,
                                                   sConnectFailure *failure, quint16 port)
{
    sConnectFailure localFailure;
    sConnectFailure &reason = failure ? *failure : localFailure;
    // Cleared first, so a caller that reuses its structure does not read an old failure after a
    // success.
    reason = sConnectFailure();

    // Held by shared pointer because the map entry is erased when the attempt ends, while waiting
    // callers still have to read the outcome.
    std::shared_ptr<sSharedAttempt> attempt;
    {
        std::unique_lock<std::mutex> lock(mPendingMutex);
        if (mShuttingDown) {
            reason.mSocketError = int(QAbstractSocket::OperationError);
            return ZK_NET_NO_CONNECTION;
        }
        // Looked up again under this lock: an attempt that has just succeeded
        // is in the table before it leaves mAttempts, so one host never gets
        // two connections, however the callers interleave.
        const UWORD existing = FindConnectionIDForHost(host);
        if (existing != ZK_NET_NO_CONNECTION)
            return existing;
        ++mCallersInside;
        // Attempts are matched by host alone. A caller that joins a running one gets its result
        // under the first caller's deadline and port; its own values are not used.
        auto running = mAttempts.find(host);
        if (running != mAttempts.end()) {
            // Someone is connecting to this host already: share the outcome.
            std::shared_ptr<sSharedAttempt> shared = running->second;
            mPendingCondition.wait(lock, [&shared] { return shared->mDone; });
            reason = shared->mFailure;
            --mCallersInside;
            mPendingCondition.notify_all();
            return shared->mId;
        }
        attempt = std::make_shared<sSharedAttempt>();
        mAttempts[host] = attempt;
    }

    // Runs without the lock, as it can block for the whole deadline; other hosts can connect
    // meanwhile and callers for this host can queue up on the shared attempt.
    const UWORD id = RunAttempt(host, deadlineMs, reason, port);

    std::lock_guard<std::mutex> lock(mPendingMutex);
    attempt->mId = id;
    attempt->mFailure = reason;
    // Outcome, done flag, map removal and count change under one lock, so a woken caller finds the
    // result complete and a new caller finds either the table entry or no attempt at all.
    attempt->mDone = true;
    mAttempts.erase(host);
    --mCallersInside;
    mPendingCondition.notify_all();
    return id;
}

UWORD cNetworkConnection::RunAttempt(const std::string &host, ULONG deadlineMs,
                                     sConnectFailure &failure, quint16 port)
{
    const UWORD id = AcquireNextAvailableConnectionID();
    if (id == ZK_NET_NO_CONNECTION) {
        ZKNET_DEBUG("Outgoing Remote Connection rejected: \"%s\"", host.c_str());
        return ZK_NET_NO_CONNECTION;
    }
    ZKNET_DEBUG("Outgoing Remote Connection: %d - \"%s\"", id, host.c_str());

    const auto start = std::chrono::steady_clock::now();
    // The controller belongs to the calling thread for now. On success it is moved to the
    // application's thread; on failure it is deleted here.
    auto *controller = new cClientConnectionThreadController(id, host, port);
    connect(controller, &cConnectionThreadControllerBase::ConnectionThreadDisconnected, this,
            &cNetworkConnection::ConnectionThreadHasDisconnected);
    controller->StartConnectionThread();
    SetPendingClientConnectionThread(controller);

    bool timedOut = false;
    // One deadline covers connecting and the acknowledgement. deadlineMs is converted to int, so
    // it has to fit in one. After a timeout the second wait has no limit: the attempt must have
    // ended before its result is read and the controller possibly deleted.
    if (!controller->WaitForConnectionAttempt(int(deadlineMs))) {
        timedOut = true;
        controller->RequestAbortPendingConnectionAttempt();
        controller->WaitForConnectionAttempt();
    }
    bool connected = controller->IsConnected();
    bool acknowledged = false;
    if (connected) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        // Only the rest of the time is left for the peer's hello: with a deadline of 5000 ms and
        // 1200 ms spent connecting, it gets 3800 ms.
        acknowledged = controller->WaitForHelloAcknowledge(int(deadlineMs) - int(elapsed));
    }
    bool shuttingDown;
    {
        std::lock_guard<std::mutex> lock(mPendingMutex);
        // Taken off the list before the controller is handed over or deleted, so an abort pass
        // cannot reach it afterwards. The shutdown flag is read in the same step.
        mPending.erase(std::remove(mPending.begin(), mPending.end(), controller), mPending.end());
        shuttingDown = mShuttingDown;
    }

    // timedOut is not tested: a connection that came through just as it was being aborted is kept
    // if the peer has acknowledged it.
    if (connected && acknowledged && !shuttingDown) {
        if (QCoreApplication *application = QCoreApplication::instance())
            controller->moveToThread(application->thread());
        // Comes after the move. Once in the table the controller can be torn down by another
        // thread, and Retire decides by the thread it belongs to.
        SetConnectionThreadAtIndex(controller, UWORD(id - 1));
        return id;
    }

    // The reason, for the caller.
    failure.mHostResolved = controller->WasHostResolved();
    // The order matters. A timeout wins over whatever the aborted socket reports; a connected peer
    // without acknowledgement gives the socket's own error if there is one, else a timeout; a good
    // connection refused by shutdown gives an operation error; the rest is the result of the
    // connect itself.
    if (timedOut)
        failure.mSocketError = int(QAbstractSocket::SocketTimeoutError);
    else if (connected && !acknowledged)
        failure.mSocketError = controller->HasSocketErrorOccurred()
            ? controller->GetSocketError()
            : int(QAbstractSocket::SocketTimeoutError);
    else if (shuttingDown && connected)
        failure.mSocketError = int(QAbstractSocket::OperationError);
    else
        failure.mSocketError = controller->GetConnectResult();
    ZKNET_DEBUG("Unsuccessful Connection: %d, Code: %d, Resolved: %s - \"%s\"", id,
                failure.mSocketError, failure.mHostResolved ? "True" : "False", host.c_str());

    // Cut off first, so that ending the controller does not come back as a disconnect of an id
    // that is being released here.
    disconnect(controller, nullptr, this, nullptr);
    controller->ClearNotifyNewUDPConnection();
    // A peer that never acknowledged is not waited for with a farewell.
    if (connected && !acknowledged)
        controller->SetDisconnectImmediately(true);
    // A UDP connection may have been announced already. The close goes out while the id is still
    // reserved; after the release another caller could hold the id, and a late close would end the
    // watch of its connection.
    TellLostCommsClosed(id);
    ReleaseConnectionID(id);
    delete controller;
    return ZK_NET_NO_CONNECTION;
}

UWORD cNetworkConnection::ConnectToHostWithReason(const std::string &host, ULONG deadlineMs,
                                                  sConnectFailure *failure, quint16 port)
{
    // A quick look before joining the attempt logic. An existing connection is matched by host
    // only, so a different port does not lead to a second one.
    const UWORD existing = FindConnectionIDForHost(host);
    if (existing != ZK_NET_NO_CONNECTION) {
        if (failure)
            *failure = sConnectFailure();
        return existing;
    }
    return OutgoingRemoteConnection(host, deadlineMs, failure, port);
}

void cNetworkConnection::IncomingRemoteConnection(qintptr socketDescriptor)
{
    ZKNET_DEBUG("Incoming Remote Connection");
    {
        // Counted like an outgoing attempt, so shutdown waits for it.
        std::lock_guard<std::mutex> lock(mPendingMutex);
        // The descriptor is owned from the moment of the call, so a refusal has to close it.
        if (mShuttingDown) {
            ::close(int(socketDescriptor));
            return;
        }
        ++mCallersInside;
    }
    AdoptIncomingConnection(socketDescriptor);
    std::lock_guard<std::mutex> lock(mPendingMutex);
    --mCallersInside;
    mPendingCondition.notify_all();
}

void cNetworkConnection::AdoptIncomingConnection(qintptr socketDescriptor)
{
    const UWORD id = AcquireNextAvailableConnectionID();
    if (id == ZK_NET_NO_CONNECTION) {
        // Nobody will adopt it: close it rather than leak it.
        ::close(int(socketDescriptor));
        return;
    }
    auto *controller = new cServerConnectionThreadController(id, socketDescriptor);
    connect(controller, &cConnectionThreadControllerBase::ConnectionThreadDisconnected, this,
            &cNetworkConnection::ConnectionThreadHasDisconnected);
    controller->StartConnectionThread();
    if (QCoreApplication *application = QCoreApplication::instance())
        controller->moveToThread(application->thread());
    // Entered without waiting for a hello, unlike an outgoing connection. The move to the
    // application's thread comes first for the same reason as there.
    SetConnectionThreadAtIndex(controller, UWORD(id - 1));
}

// ---- disconnecting ----------------------------------------------------------

void cNetworkConnection::DisconnectConnectionID(UWORD ConnectionId)
{
    if (!ValidId(ConnectionId)) {
        ZKNET_ERROR("Invalid Connection ID");
        return;
    }
    // Only asks for the teardown. The connection is still in the table on return and goes when the
    // manager's event loop gets to the request.
    RequestDisconnectAtIndex(UWORD(ConnectionId - 1));
}

void cNetworkConnection::DisconnectFromHost(const std::string &host)
{
    // The first lookup skips connections already asked to go, so a miss has two meanings;
    // IsGoingDown tells a repeated request from an unknown host, and only the latter is reported.
    const UWORD id = FindConnectionIDForHost(host);
    if (id == ZK_NET_NO_CONNECTION && IsGoingDown(host))
        return; // asked for already
    if (id == ZK_NET_NO_CONNECTION) {
        ZKNET_ERROR("Cannot find connection for host: %s", host.c_str());
        Q_EMIT HostNotFound(host);
        return;
    }
    RequestDisconnectAtIndex(UWORD(id - 1));
}

void cNetworkConnection::ConnectionThreadHasDisconnected(UWORD ConnectionID)
{
    if (!ValidId(ConnectionID))
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        cConnectionThreadControllerBase *controller = mTable[ConnectionID - 1];
        // No entry means the attempt is still running or the teardown is done. In the first case
        // RunAttempt sees the failure itself and cleans up.
        if (!controller)
            return;
        // Cut so that one connection reports its end here once.
        disconnect(controller, &cConnectionThreadControllerBase::ConnectionThreadDisconnected, this,
                   &cNetworkConnection::ConnectionThreadHasDisconnected);
    }
    Q_EMIT ConnectionThreadHasDisconnectedSignal(ConnectionID);
    RequestDisconnectAtIndex(UWORD(ConnectionID - 1));
}

void cNetworkConnection::TellLostCommsClosed(UWORD ConnectionId)
{
    // The mutex stays held during the emits, so StopLostCommsThreads cannot take and delete a
    // controller between the test and the signal.
    std::lock_guard<std::mutex> lock(mLostCommsMutex);
    if (mLostCommsReceiver)
        Q_EMIT mLostCommsReceiver->ConnectionClosedSignal(ConnectionId);
    if (mLostCommsSender)
        Q_EMIT mLostCommsSender->ConnectionClosedSignal(ConnectionId);
}

void cNetworkConnection::RequestDisconnectAtIndex(UWORD index)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        // Stamping the current generation marks the connection as going down at once:
        // FindConnectionIDForHost stops offering it before the queued teardown has run. The index
        // is not checked here; callers pass one made from a valid id.
        mRequestedGeneration[index] = mGeneration[index];
    }
    Q_EMIT CallDisconnectAtIndex(index, false);
}

// Acts on whatever the entry holds, without comparing generations, so the caller must be sure that
// the connection meant is still the one there.
void cNetworkConnection::DisconnectAtIndex(UWORD Index, bool LostComms)
{
    TearDownAtIndex(Index, LostComms, false);
}

void cNetworkConnection::RequestedDisconnectAtIndex(UWORD Index, bool LostComms)
{
    TearDownAtIndex(Index, LostComms, true);
}

void cNetworkConnection::TearDownAtIndex(UWORD Index, bool LostComms, bool onlyIfRequested)
{
    if (Index >= ZKNET_MAX_CONNECTIONS)
        return;
    const UWORD id = UWORD(Index + 1);
    cRegistryRouter *router = GetRegistryRouter();
    cConnectionThreadControllerBase *controller = nullptr;
    std::string host;
    int error = -1;
    bool errorOccurred = false;
    bool released = false;
    UBYTE count = 0;
    // The registry lock is taken before the table mutex, and ConnectionClosed runs with both held.
    // Keep this order elsewhere, or two threads holding one each would wait for the other forever.
    if (router)
        router->LockRegistry();
    {
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        if (onlyIfRequested && mRequestedGeneration[Index] != mGeneration[Index]) {
            // Asked for before the entry was established anew: that connection
            // is gone already, and this one was not asked about.
            if (router)
                router->UnlockRegistry();
            return;
        }
        TellLostCommsClosed(id);
        // Reading the entry and clearing it happen under one lock, so of two teardowns for the
        // same connection only one gets the controller and owns its deletion. The other finds
        // null, emits nothing and retires nothing.
        controller = mTable[Index];
        if (controller) {
            // Copied while the controller is certain to exist, for the signal that is emitted
            // after the locks are released.
            error = controller->GetSocketError();
            errorOccurred = controller->HasSocketErrorOccurred();
            host = controller->GetHostName();
            // Every net object learns of it while the id is still established.
            if (router)
                router->ConnectionClosed(id, LostComms);
            released = ReleaseIdLocked(id, &count);
            disconnect(controller, nullptr, this, nullptr);
        }
    }
    if (router)
        router->UnlockRegistry();
    if (controller)
        Q_EMIT ConnectionDisconnected(id, host, errorOccurred, QAbstractSocket::SocketError(error));
    if (released)
        Q_EMIT NumberOfConnectionsChanged(count);
    // Out of the table and every lock: the farewell and the thread's end keep
    // nobody else waiting.
    if (controller)
        Retire(controller);
}

void cNetworkConnection::LostCommsOnConnection(UWORD ConnectionId)
{
    if (!ValidId(ConnectionId)) {
        ZKNET_ERROR("Invalid Connection ID %d", ConnectionId);
        return;
    }
    std::string host;
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        if (cConnectionThreadControllerBase *controller = mTable[ConnectionId - 1]) {
            host = controller->GetHostName();
            // A unit that went silent does not read a farewell.
            controller->SetDisconnectImmediately(true);
            found = true;
        }
    }
    // Someone else has already torn the connection down, so no loss is reported for it.
    if (!found)
        return;
    // Runs the whole teardown before returning, so listeners get ConnectionDisconnected ahead of
    // LostComms. The host name was copied above because the table no longer has it by then.
    Q_EMIT DisconnectAtIndexRightNow(UWORD(ConnectionId - 1), true);
    Q_EMIT LostComms(ConnectionId, host);
}

// Ends a connection as lost from any thread without doing the teardown there. The registry is told
// that comms were lost, but the LostComms signal is not emitted on this path.
void cNetworkConnection::CloseConnectionAsLost(UWORD ConnectionId)
{
    if (!ValidId(ConnectionId))
        return;
    const UWORD index = UWORD(ConnectionId - 1);
    quint32 generation;
    {
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        cConnectionThreadControllerBase *controller = mTable[index];
        if (!controller)
            return;
        // Its peer does not read: no farewell.
        controller->SetDisconnectImmediately(true);
        // Remembered for the queued call. If the entry has gone from generation 4 to 5 by the time
        // it runs, the id belongs to another connection and the call does nothing.
        generation = mGeneration[index];
    }
    QMetaObject::invokeMethod(
        this,
        [this, index, generation] {
            {
                std::lock_guard<std::recursive_mutex> lock(mTableMutex);
                if (!mTable[index] || mGeneration[index] != generation)
                    return; // gone already, or a newer connection holds the id
            }
            DisconnectAtIndex(index, true);
        },
        Qt::QueuedConnection);
}

// Takes over the controller, which must already be out of the table, and deletes it on the thread
// it belongs to.
void cNetworkConnection::Retire(cConnectionThreadControllerBase *controller)
{
    if (controller->thread() == QThread::currentThread()) {
        delete controller;
        return;
    }
    // Another thread (the keep-alive receiver): end the connection here, and let
    // the controller's own thread delete the object.
    controller->QuitConnectionThread();
    // The connection thread has ended before the object is listed, so the later deletion does not
    // hold up the event loop with that wait.
    controller->WaitForConnectionThread();
    {
        std::lock_guard<std::mutex> lock(mRetiredMutex);
        mRetired.push_back(controller);
    }
    // Queued by name: the call then carries no object made on this thread (a
    // functor would), only the retired list, which its mutex hands over.
    QMetaObject::invokeMethod(this, "ReapRetired", Qt::QueuedConnection);
}

// Retire calls this by name, so it must stay known to the meta-object system; a rename would show
// only at run time. The list is swapped out first so that deleting does not hold the mutex against
// a thread retiring another controller.
void cNetworkConnection::ReapRetired()
{
    std::vector<cConnectionThreadControllerBase *> retired;
    {
        std::lock_guard<std::mutex> lock(mRetiredMutex);
        retired.swap(mRetired);
    }
    for (cConnectionThreadControllerBase *controller : retired)
        delete controller;
}

// The shutdown path: it emits neither ConnectionDisconnected nor a call to the registry, only the
// falling counts. With three connections left the signal carries 2, 1 and 0.
void cNetworkConnection::CloseAllConnections()
{
    std::vector<cConnectionThreadControllerBase *> closing;
    std::vector<UBYTE> counts;
    {
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        for (UWORD index = 0; index < ZKNET_MAX_CONNECTIONS; ++index) {
            cConnectionThreadControllerBase *controller = mTable[index];
            if (!controller)
                continue;
            disconnect(controller, nullptr, this, nullptr);
            UBYTE count = 0;
            if (ReleaseIdLocked(UWORD(index + 1), &count))
                counts.push_back(count);
            // All threads are told to quit before any is waited for, so they end side by side and
            // the total wait is near that of the slowest, not the sum.
            controller->QuitConnectionThread();
            closing.push_back(controller);
        }
    }
    for (UBYTE count : counts)
        Q_EMIT NumberOfConnectionsChanged(count);
    for (cConnectionThreadControllerBase *controller : closing) {
        // Waited for outside the table mutex, since a connection thread may still call into the
        // manager on its way out and would block on it.
        controller->WaitForConnectionThread();
        delete controller;
    }
    ReapRetired();
}

// ---- sending and receiving ----------------------------------------------------

bool cNetworkConnection::SendMessageTCP(const cZKNetMessage &message)
{
    const UWORD id = message.mConnectionId;
    if (!ValidId(id))
        return false;
    // Held through the send, because the teardown must take it to remove the controller; the
    // pointer therefore stays valid until the send returns. False means a bad id, no connection or
    // a send the controller did not accept.
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase *controller = mTable[id - 1];
    return controller && controller->SendMessageTCP(message);
}

bool cNetworkConnection::SendMessageUDP(const cZKNetMessage &message)
{
    const UWORD id = message.mConnectionId;
    if (!ValidId(id))
        return false;
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase *controller = mTable[id - 1];
    return controller && controller->SendMessageUDP(message);
}

// Sends raw bytes with the id given separately, as a keep-alive is a single byte and not a
// cZKNetMessage. It follows the same locking as the message sends.
bool cNetworkConnection::SendUtilityMessageUDP(const UBYTE *data, UWORD length, UWORD ConnectionId)
{
    if (!ValidId(ConnectionId) || !data)
        return false;
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase *controller = mTable[ConnectionId - 1];
    return controller && controller->SendUtilityMessageUDP(data, length);
}

void cNetworkConnection::UtilityMessageReceived(UBYTE *data, int length, UWORD ConnectionId)
{
    if (!data || length <= 0)
        return;
    if (!ValidId(ConnectionId)) {
        ZKNET_ERROR("Utility message for invalid connection id %d dropped", ConnectionId);
        return;
    }
    // Only the first byte decides; anything after it is ignored. A keep-alive refreshes the
    // time-to-live of the id it came in on.
    if (data[0] != ZKNET_UTIL_KEEP_ALIVE) {
        ZKNET_ERROR("Unknown Util Message Received Byte[0] %d", data[0]);
        return;
    }
    std::lock_guard<std::mutex> lock(mLostCommsMutex);
    if (mLostCommsReceiver)
        Q_EMIT mLostCommsReceiver->ReceivedMessageSignal(ConnectionId);
}

void cNetworkConnection::NotifyNewUDPConnection(UWORD ConnectionId)
{
    if (!ValidId(ConnectionId)) {
        ZKNET_ERROR("New UDP connection with invalid connection id %d", ConnectionId);
        return;
    }
    // Both sides are told under one lock, so a running watch starts sending and expecting
    // keep-alives together. With the watch off, the announcement is dropped.
    std::lock_guard<std::mutex> lock(mLostCommsMutex);
    if (mLostCommsSender)
        Q_EMIT mLostCommsSender->NewUDPConnectionSignal(ConnectionId);
    if (mLostCommsReceiver)
        Q_EMIT mLostCommsReceiver->NewUDPConnectionSignal(ConnectionId);
}

// ---- queries ------------------------------------------------------------------

bool cNetworkConnection::ConnectionUsesV2Messages(UWORD connectionId)
{
    // Tested before the range check because the local connection has no entry in the table.
    if (connectionId == ZK_NET_LOCAL_CONNECTION)
        return true;
    if (!ValidId(connectionId))
        return false;
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase *controller = mTable[connectionId - 1];
    return controller && controller->UsesV2Messages();
}

std::string cNetworkConnection::GetHostNameForConnectionID(UWORD ConnectionId)
{
    if (!ValidId(ConnectionId))
        return std::string();
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase *controller = mTable[ConnectionId - 1];
    return controller ? controller->GetHostName() : std::string();
}

std::string cNetworkConnection::GetConnectionName(UWORD ConnectionId)
{
    if (!ValidId(ConnectionId))
        return std::string();
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase *controller = mTable[ConnectionId - 1];
    return controller ? controller->GetConnectionName() : std::string();
}

UWORD cNetworkConnection::FindConnectionIDForHost(const std::string &host)
{
    // A connection whose teardown has been asked for is not handed to new
    // work: whatever is sent over it now would be lost with it a moment later
    // (and a unit's session on it has been ended). The host gets a connection
    // of its own instead.
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    // Equal generations mean a teardown was asked for. An entry at generation 3 with request stamp
    // 2 is offered; after RequestDisconnectAtIndex the stamp is 3 and the entry is passed over,
    // though its controller is still there.
    for (size_t index = 0; index < mTable.size(); ++index) {
        cConnectionThreadControllerBase *controller = mTable[index];
        if (controller && controller->GetHostName() == host
            && mRequestedGeneration[index] != mGeneration[index])
            return controller->GetConnectionID();
    }
    return ZK_NET_NO_CONNECTION;
}

// The counterpart of FindConnectionIDForHost: true only for a host with an entry whose teardown is
// requested but has not run yet.
bool cNetworkConnection::IsGoingDown(const std::string &host)
{
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    for (size_t index = 0; index < mTable.size(); ++index) {
        cConnectionThreadControllerBase *controller = mTable[index];
        if (controller && controller->GetHostName() == host
            && mRequestedGeneration[index] == mGeneration[index])
            return true;
    }
    return false;
}

QHostAddress cNetworkConnection::GetHostAddressForHost(const std::string &host)
{
    // Does not look at the generations, so a connection that is going down still gives its peer
    // address. A host without an entry gives a null address.
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    for (cConnectionThreadControllerBase *controller : mTable) {
        if (controller && controller->GetHostName() == host)
            return controller->GetPeerAddress();
    }
    return QHostAddress();
}

UBYTE cNetworkConnection::GetNumberOfConnections()
{
    // The count is atomic, so it is read without the table mutex and may be a moment older than
    // the table.
    return mNumberOfConnections.load();
}

// The lock ends with the return, so the pointer holds only while the connection is not torn down.
// Callers need their own reason to know that.
cConnectionThreadControllerBase *cNetworkConnection::GetConnectionThreadForID(UWORD ConnectionId)
{
    if (!ValidId(ConnectionId))
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    return mTable[ConnectionId - 1];
}

// ---- the kernel's hook ----------------------------------------------------------

bool cNetworkConnection::IsConnectedToHost(const char *host)
{
    // A host whose only connection is going down counts as not connected.
    return host && FindConnectionIDForHost(host) != ZK_NET_NO_CONNECTION;
}

UWORD cNetworkConnection::ConnectToHost(const char *host, ULONG deadlineMs)
{
    if (!host)
        return ZK_NET_NO_CONNECTION;
    return ConnectToHostWithReason(host, deadlineMs, nullptr);
}

// Calls done once for each request, with no connection for a refusal or failure. Answers known at
// once come on the calling thread, the others on the connector thread, so the callback has to cope
// with both. An empty callback means no attempt is made.
void cNetworkConnection::ConnectToHostAsync(const char *host, const tConnectDone &done)
{
    if (!done)
        return;
    if (!host) {
        done(ZK_NET_NO_CONNECTION);
        return;
    }
    const UWORD existing = FindConnectionIDForHost(host);
    if (existing != ZK_NET_NO_CONNECTION) {
        done(existing);
        return;
    }
    bool refuse;
    {
        std::lock_guard<std::mutex> lock(mConnectorMutex);
        refuse = mConnectorStopping || FailedRecently(host, std::chrono::steady_clock::now());
        if (!refuse) {
            mConnectorQueue.push_back(sConnectRequest {host, done});
            // The thread is started by the first request that needs it. The test is made under the
            // mutex, so two callers cannot start two, and after mConnectorStopping is set none is
            // started.
            if (!mConnector.joinable())
                mConnector = std::thread([this] { ConnectorLoop(); });
            mConnectorCondition.notify_one();
        }
    }
    // Called after the mutex is released, because a callback that asks for another host would
    // otherwise block on it.
    if (refuse)
        done(ZK_NET_NO_CONNECTION);
}

bool cNetworkConnection::FailedRecently(const std::string &host,
                                        std::chrono::steady_clock::time_point now)
{
    // The caller holds mConnectorMutex. Expired entries of all hosts are dropped on the way, which
    // keeps the map from growing. With a hold of 5000 ms, a failure 4999 ms old would still refuse
    // the host and one 5000 ms old would be erased.
    const auto hold = std::chrono::milliseconds(ZKNET_FIND_FAILURE_HOLD_MS);
    for (auto it = mFailedHosts.begin(); it != mFailedHosts.end();) {
        if (now - it->second >= hold)
            it = mFailedHosts.erase(it);
        else
            ++it;
    }
    return mFailedHosts.count(host) != 0;
}

// Handles requests one at a time in the order they came, so a slow host delays those behind it.
void cNetworkConnection::ConnectorLoop()
{
    for (;;) {
        sConnectRequest request;
        bool attempt;
        {
            std::unique_lock<std::mutex> lock(mConnectorMutex);
            mConnectorCondition.wait(
                lock, [this] { return mConnectorStopping || !mConnectorQueue.empty(); });
            // The thread ends only with an empty queue. On stopping, the remaining requests are
            // still taken one by one and answered with no connection, so no callback is left
            // waiting.
            if (mConnectorQueue.empty())
                return;
            request = std::move(mConnectorQueue.front());
            mConnectorQueue.pop_front();
            // A request queued behind a failed attempt to the same host is
            // answered from that failure.
            attempt = !mConnectorStopping
                && !FailedRecently(request.mHost, std::chrono::steady_clock::now());
        }
        UWORD id = ZK_NET_NO_CONNECTION;
        if (attempt) {
            sConnectFailure failure;
            id = ConnectToHostWithReason(request.mHost, ZKNET_CONNECT_DEADLINE_MS, &failure);
            if (id == ZK_NET_NO_CONNECTION) {
                std::lock_guard<std::mutex> lock(mConnectorMutex);
                // A failure during shutdown says nothing about the host, so it is not remembered.
                if (!mConnectorStopping)
                    mFailedHosts[request.mHost] = std::chrono::steady_clock::now();
            }
        }
        // Runs on the connector thread with the mutex free. Until it returns, no other request is
        // served and StopConnector keeps waiting.
        request.mDone(id);
    }
}

// Must not be called from a connect callback on the connector thread, which would then join
// itself. A second call finds no thread to join and returns.
void cNetworkConnection::StopConnector()
{
    {
        std::lock_guard<std::mutex> lock(mConnectorMutex);
        mConnectorStopping = true;
        mConnectorCondition.notify_all();
    }
    if (mConnector.joinable())
        mConnector.join();
}

std::string cNetworkConnection::GetHostName(UWORD connectionId)
{
    return GetHostNameForConnectionID(connectionId);
}
