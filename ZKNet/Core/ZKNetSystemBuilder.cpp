/*
 * Works through a queue of link commands, one at a time, and sends the messages that add or remove
 * a subscription between two objects. AddLinkCommandToList starts the state machine, which seeks
 * the source, then the destination, then makes the link; ObjectFound drives each step. Failure,
 * timeout and a closed unit all take the command off the queue and go on with the next. Queue,
 * state and the inherited seek state are guarded by one recursive mutex, because callbacks and
 * sends can come back in on the same thread. Where the registry lock is needed too, it comes
 * before that mutex.
 */
#include "ZKNetSystemBuilder.h"

#include "ZKNetNetworkHooks.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

#include <cstring>

namespace {

// Set from null by SetSystemBuilder and taken out by DestroySystemBuilder, both in one atomic
// step, so callers need no lock to read it.
std::atomic<cSystemBuilder *> gSystemBuilder {nullptr};

const char *TrueFalse(UBYTE flag)
{
    return flag ? "True" : "False";
}

bool IsTerminated(const char *path)
{
    // The search is bounded by the array size, as the text may have no end.
    return std::memchr(path, '\0', ZKNET_PATH_SIZE) != nullptr;
}

// On false the target is left as it was, so a refused path does not spoil the one set before.
bool CopyLinkPath(char *target, const char *path)
{
    if (!path) {
        ZKNET_ERROR("Link path missing");
        return false;
    }
    const size_t length = ::strnlen(path, ZKNET_PATH_SIZE);
    if (length >= ZKNET_PATH_SIZE) {
        ZKNET_ERROR("Link path longer than %d characters: \"%.*s...\"",
                    static_cast<int>(ZKNET_PATH_SIZE - 1), 40, path);
        return false;
    }
    // The extra byte is the NUL; the longest path copies 127 + 1 bytes and fills the target
    // exactly.
    std::memcpy(target, path, length + 1);
    return true;
}

// Whether the path names an object on that unit: the text before its slash
// equals the host name, whole. A local name never names a unit.
bool PathOnUnit(const char *path, const std::string &host)
{
    if (host.empty())
        return false;
    const char *slash = std::strchr(path, '/');
    // Comparing the length first keeps host "unit1" from matching "unit10/obj".
    return slash && static_cast<size_t>(slash - path) == host.size()
        && std::memcmp(path, host.data(), host.size()) == 0;
}

bool NamesUnit(const sParameterLinkingCommand &command, const std::string &host)
{
    return PathOnUnit(command.mSourcePath, host) || PathOnUnit(command.mDestinationPath, host);
}

void BuilderPoolsFullReport()
{
    // Looks the builder up at each call, since it may have been destroyed after the hook was set.
    if (cSystemBuilder *builder = GetSystemBuilder())
        builder->PrintPoolsFullReport();
}

} // namespace

// --- commands and closed units -----------------------------------------------------

sParameterLinkingCommand::sParameterLinkingCommand()
    : mNext(nullptr)
{
    Clear();
}

sParameterLinkingCommand::sParameterLinkingCommand(const sParameterLinkingCommand &other)
    : mNext(nullptr)
{
    *this = other;
}

sParameterLinkingCommand &sParameterLinkingCommand::operator=(const sParameterLinkingCommand &other)
{
    // mNext is left out on purpose. A copy is not part of the list, and assigning to a queued
    // command keeps its place there.
    if (this == &other)
        return *this;
    mSourceParam = other.mSourceParam;
    mDestParam = other.mDestParam;
    std::memcpy(mSourcePath, other.mSourcePath, sizeof(mSourcePath));
    std::memcpy(mDestinationPath, other.mDestinationPath, sizeof(mDestinationPath));
    mDataGram = other.mDataGram;
    mSync = other.mSync;
    mRemove = other.mRemove;
    mBidirect = other.mBidirect;
    mFailureCallback = other.mFailureCallback;
    return *this;
}

void sParameterLinkingCommand::Clear()
{
    mSourceParam = 0;
    mDestParam = 0;
    std::memset(mSourcePath, 0, sizeof(mSourcePath));
    std::memset(mDestinationPath, 0, sizeof(mDestinationPath));
    mDataGram = 0;
    mSync = 0;
    mRemove = 0;
    mBidirect = 0;
    mFailureCallback = nullptr;
}

bool sParameterLinkingCommand::SetSourcePath(const char *path)
{
    return CopyLinkPath(mSourcePath, path);
}

bool sParameterLinkingCommand::SetDestinationPath(const char *path)
{
    return CopyLinkPath(mDestinationPath, path);
}

sClosedUnit::sClosedUnit()
{
    Clear();
}

sClosedUnit::sClosedUnit(const std::string &unitName, UBYTE seconds)
{
    // A longer name is cut to fit with its NUL. Paths are compared with the full name that
    // ConnectionClosed stores beside this record.
    const size_t length = std::min(unitName.size(), sizeof(mUnitName) - 1);
    std::memcpy(mUnitName, unitName.data(), length);
    mUnitName[length] = '\0';
    // Fifty counts to the second: 15 seconds give 750.
    mHoldTime = static_cast<UWORD>(seconds * 50);
}

void sClosedUnit::Clear()
{
    mUnitName[0] = '\0';
    mHoldTime = 0;
}

cConnectionClosedPolicy::~cConnectionClosedPolicy() = default;

// --- the builder ------------------------------------------------------------------------

cSystemBuilder::cSystemBuilder(const char *name, ZK_NET_DATA_SCALE numberOfParameters,
                               UWORD seekCacheSize, int connectionClosedPolicy,
                               cConnectionClosedPolicy *policyProvider)
    // On the tick list for the seek time limit only.
    : cSeekObject(name, numberOfParameters, true, seekCacheSize)
    , mConnectionClosedPolicy(connectionClosedPolicy)
    , mPolicyProvider(policyProvider)
{ }

cSystemBuilder::~cSystemBuilder()
{
    // Done before the mutex is taken, in keeping with the order in which the registry lock comes
    // first.
    Unregister();
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    // Commands still queued are deleted without running their callbacks and without being counted
    // as failed.
    while (sParameterLinkingCommand *command = TakeHead())
        delete command;
    mClosedUnits.clear();
}

void cSystemBuilder::SetBusy()
{
    // Atomic, so that PrintPoolsFullReport can read it when it did not get the mutex.
    mBusy.store(true);
}

void cSystemBuilder::SetIdle()
{
    mBusy.store(false);
}

cSystemBuilder::eSystemBuilderState cSystemBuilder::GetState()
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    return mState;
}

bool cSystemBuilder::IsIdle()
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    // All three tests are needed. While a failure callback runs, the state is already STATE_IDLE
    // and the queue may be empty, but mBusy stays set until the builder has really finished.
    return mState == STATE_IDLE && !mHead && !mBusy.load();
}

void cSystemBuilder::SetSeekTimeLimit(std::chrono::milliseconds limit)
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    mSeekTimeLimit = limit;
}

std::chrono::milliseconds cSystemBuilder::GetSeekTimeLimit()
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    return mSeekTimeLimit;
}

void cSystemBuilder::InvalidateSeekCache(UWORD connectionId)
{
    cSeekObject::InvalidateSeekCache(connectionId);
}

bool cSystemBuilder::LookUpSeekCache(const char *path, UWORD *connectionId,
                                     ZK_NET_DATA_SCALE *handle)
{
    // A local name (no unit before it) is looked up in the registry as it
    // stands now, as the router's find would, without the find and its
    // answer: the object that has the name now, never one that had it when
    // it was cached. The builder's mutex is held here and the registry lock
    // comes before it, so the registry is only read when its lock is free or
    // already this thread's (as during every delivery); otherwise, and for a
    // name nothing has, the router is asked as before.
    if (path && !std::strchr(path, '/')) {
        cRegistryRouter *router = GetRegistryRouter();
        if (!router || !router->TryLockRegistry())
            return false;
        const ZK_NET_DATA_SCALE found = router->GetHandleByName(path);
        // Once the lock is released the object may go, so the handle is only a finding of this
        // moment. MakeLink checks it again with LocalEndStands.
        router->UnlockRegistry();
        if (found == ZK_NET_NO_HANDLE)
            return false;
        if (connectionId)
            *connectionId = ZK_NET_LOCAL_CONNECTION;
        if (handle)
            *handle = found;
        return true;
    }
    return cSeekObject::LookUpSeekCache(path, connectionId, handle);
}

void cSystemBuilder::AddToSeekCache(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle)
{
    // A local object is not kept: a widget deletes its drivers and makes new
    // ones of the same names while its links are queued here, and a cached
    // handle would link the next commands of the burst to a driver that is
    // gone. Local names are looked up in the registry instead.
    if (connectionId == ZK_NET_LOCAL_CONNECTION)
        return;
    cSeekObject::AddToSeekCache(path, connectionId, handle);
}

// --- the queue ----------------------------------------------------------------------------

void cSystemBuilder::AddLinkCommandToList(const sParameterLinkingCommand &command, bool bidirect)
{
    // The command is copied to the end of the queue. Only the first one in an empty queue starts
    // the machine, on the caller's thread; for later ones ContinueWithNext gets to them in order.
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    mLinksRequested.fetch_add(1);
    if (!IsTerminated(command.mSourcePath) || !IsTerminated(command.mDestinationPath)) {
        // The caller's command is const, so a copy is terminated for the callback and the trace.
        // Such a command counts as requested and failed but not as queued.
        sParameterLinkingCommand refused(command);
        refused.mBidirect = bidirect ? 1 : 0;
        refused.mSourcePath[ZKNET_PATH_SIZE - 1] = '\0';
        refused.mDestinationPath[ZKNET_PATH_SIZE - 1] = '\0';
        mLinksFailed.fetch_add(1);
        if (refused.mFailureCallback)
            refused.mFailureCallback(&refused);
        else
            ReportFailure(FAILURE_MALFORMED, refused, refused.mSourcePath, ZK_NET_NO_CONNECTION);
        return;
    }
    mLinksQueued.fetch_add(1);
    // The queue owns this copy. It is deleted when the link is made, fails or is dropped, or with
    // the builder.
    sParameterLinkingCommand *queued = new sParameterLinkingCommand(command);
    queued->mBidirect = bidirect ? 1 : 0;
    queued->mNext = nullptr;
    if (mHead) {
        mTail->mNext = queued;
        mTail = queued;
        return;
    }
    mHead = queued;
    mTail = queued;
    if (mState != STATE_IDLE) {
        // Nothing can be in progress without a command: start afresh.
        ZKNET_ERROR("Empty linking list but not idle");
        AbandonSeek();
        ResetCurrent();
    }
    // Every burst of links seeks afresh.
    InvalidateSeekCache(ZK_NET_NO_CONNECTION);
    // Set before the start, because the command can fail inside StartNextLink when it names a
    // closed unit. That ends in SetIdle, which must have the last word.
    SetBusy();
    StartNextLink();
}

// The caller owns the returned command and must delete it.
sParameterLinkingCommand *cSystemBuilder::TakeHead()
{
    sParameterLinkingCommand *command = mHead;
    if (!command)
        return nullptr;
    // mHead and mTail become null together; AddLinkCommandToList tests only mHead and then relies
    // on mTail.
    mHead = command->mNext;
    if (!mHead)
        mTail = nullptr;
    command->mNext = nullptr;
    return command;
}

void cSystemBuilder::ResetCurrent()
{
    // Clears the state and the two found ends, but neither the queue nor an outstanding seek. That
    // is why DropLinkList and FailCurrentLink call AbandonSeek before it.
    mState = STATE_IDLE;
    mSourceConnectionId = ZK_NET_NO_CONNECTION;
    mSourceHandle = ZK_NET_NO_HANDLE;
    mDestinationConnectionId = ZK_NET_NO_CONNECTION;
    mDestinationHandle = ZK_NET_NO_HANDLE;
}

void cSystemBuilder::StartNextLink()
{
    // Turns recursion into a loop. A command that fails at once comes back here through
    // ContinueWithNext; that inner call only leaves the request and returns. A thousand commands
    // for a closed unit thus fail one after another without a thousand nested calls.
    mStartRequested = true;
    if (mStarting)
        return; // the loop further up this thread's stack picks it up
    mStarting = true;
    while (mStartRequested) {
        // Cleared before the event, so that a request made while the event is handled is still
        // seen by the loop condition.
        mStartRequested = false;
        // The event before may have used up the queue, for example when its command failed and was
        // the last.
        if (!mHead) {
            if (mState == STATE_IDLE)
                SetIdle();
            break;
        }
        ProcessEvent(EVENT_NEXT_LINK, ZK_NET_NO_CONNECTION, ZK_NET_NO_HANDLE);
    }
    mStarting = false;
}

void cSystemBuilder::ContinueWithNext()
{
    if (mState != STATE_IDLE)
        return; // a failure callback has started the next command already
    if (mHead)
        StartNextLink();
    else
        SetIdle();
}

// Drops the queued commands silently: no callback runs and no failure is traced, though they count
// as failed.
void cSystemBuilder::ClearLinkList()
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    DropLinkList(false, ZK_NET_NO_CONNECTION, std::string());
    mClosedUnits.clear();
}

void cSystemBuilder::DropLinkList(bool runCallbacks, UWORD closedConnection,
                                  const std::string &closedHost)
{
    AbandonSeek();
    sParameterLinkingCommand *dropped = mHead;
    mHead = nullptr;
    mTail = nullptr;
    ResetCurrent();
    ULONG count = 0;
    // Counted and booked before the first callback. A link queued from a callback then raises
    // mLinksQueued from 0 and is not wiped out by the store.
    for (const sParameterLinkingCommand *c = dropped; c; c = c->mNext)
        ++count;
    mLinksFailed.fetch_add(count);
    mLinksQueued.store(0);
    SetIdle();
    // Callbacks may queue new commands: those start on the emptied queue.
    while (dropped) {
        sParameterLinkingCommand *command = dropped;
        dropped = command->mNext;
        command->mNext = nullptr;
        if (runCallbacks) {
            // A command without a callback is traced only if it does not name the closed unit, as
            // that closing is reported elsewhere.
            if (command->mFailureCallback)
                command->mFailureCallback(command);
            else if (!NamesUnit(*command, closedHost))
                ReportFailure(FAILURE_DROPPED, *command, command->mSourcePath, closedConnection);
        }
        delete command;
    }
}

// --- the state machine --------------------------------------------------------------------

void cSystemBuilder::ProcessEvent(eSystemBuilderEvent event, UWORD connectionId,
                                  ZK_NET_DATA_SCALE handle)
{
    struct sEntry
    {
        eSystemBuilderState mNext;
        eSystemBuilderAction mAction;
    };
    // Rows are the current state, columns the event. A normal link runs from idle by the next link
    // event to seeking the source, by a found object to seeking the destination, and by a second
    // found object back to idle with ACTION_MAKE_LINK. The middle column repeats the seek of the
    // current end. A missing object is not an event here; ObjectNotFound deals with it.
    static const sEntry kTable[3][3] = {
        // STATE_IDLE
        {{STATE_IDLE, ACTION_ERROR},
         {STATE_IDLE, ACTION_ERROR},
         {STATE_SEEKING_SOURCE, ACTION_SEEK_SOURCE}},
        // STATE_SEEKING_SOURCE
        {{STATE_SEEKING_DESTINATION, ACTION_SEEK_DESTINATION},
         {STATE_SEEKING_SOURCE, ACTION_SEEK_SOURCE},
         {STATE_SEEKING_SOURCE, ACTION_SEEK_SOURCE}},
        // STATE_SEEKING_DESTINATION
        {{STATE_IDLE, ACTION_MAKE_LINK},
         {STATE_SEEKING_DESTINATION, ACTION_RESEEK_DESTINATION},
         {STATE_SEEKING_SOURCE, ACTION_SEEK_SOURCE}},
    };
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    // Both values index the table. As unsigned numbers negative ones are too large and are refused
    // as well.
    if (static_cast<unsigned>(mState) > STATE_SEEKING_DESTINATION
        || static_cast<unsigned>(event) > EVENT_NEXT_LINK) {
        ZKNET_ERROR("System builder event %d in state %d", static_cast<int>(event),
                    static_cast<int>(mState));
        return;
    }
    const sEntry &entry = kTable[mState][event];
    // Stored before the action runs, because the action can change it again. ACTION_MAKE_LINK may
    // start the next command, which sets STATE_SEEKING_SOURCE; storing STATE_IDLE after that would
    // lose the new seek.
    mState = entry.mNext;
    RunAction(entry.mAction, connectionId, handle);
}

void cSystemBuilder::RunAction(eSystemBuilderAction action, UWORD connectionId,
                               ZK_NET_DATA_SCALE handle)
{
    switch (action) {
    case ACTION_NONE:
        return;
    case ACTION_ERROR:
        ZKNET_ERROR("ACTION_ERROR");
        return;
    case ACTION_SEEK_SOURCE:
        if (!mHead) {
            // The table has already moved the state on; without a command there is nothing to
            // seek, so it is taken back.
            mState = STATE_IDLE;
            return;
        }
        // False means that the command has failed and is deleted. mHead may by then be another
        // command, already started, or null, so nothing more is done here.
        if (FailLinkOnClosedUnit(ZK_NET_NO_CONNECTION))
            SeekEnd(mHead->mSourcePath);
        return;
    case ACTION_SEEK_DESTINATION:
        mSourceConnectionId = connectionId;
        mSourceHandle = handle;
        // From here on a first seek of the destination and a repeated one are the same; only the
        // first has a source to store.
        RunAction(ACTION_RESEEK_DESTINATION, connectionId, handle);
        return;
    case ACTION_RESEEK_DESTINATION:
        if (!mHead) {
            mState = STATE_IDLE;
            return;
        }
        if (FailLinkOnClosedUnit(ZK_NET_NO_CONNECTION))
            SeekEnd(mHead->mDestinationPath);
        return;
    case ACTION_MAKE_LINK:
        mDestinationConnectionId = connectionId;
        mDestinationHandle = handle;
        MakeLink();
        return;
    }
    ZKNET_ERROR("Unhandle action in system builder, %d", static_cast<int>(action));
}

void cSystemBuilder::SeekEnd(const char *path)
{
    // The limit counts for each end by itself: the seek of the destination starts the time afresh.
    // ActionTick measures from here.
    mSeekStarted = std::chrono::steady_clock::now();
    // StartSeek and not Seek, which would do nothing while an older seek is still outstanding.
    StartSeek(path);
}

void cSystemBuilder::MakeLink()
{
    if (!mHead) {
        ResetCurrent();
        return;
    }
    // One end must be local. Connections 3 and 0 pass; 3 and 5 fail, and so do 3 and 3.
    if (mSourceConnectionId != ZK_NET_LOCAL_CONNECTION
        && mDestinationConnectionId != ZK_NET_LOCAL_CONNECTION) {
        // A unit would publish to a handle of its own over its connection to
        // this process, where that handle means another object.
        FailCurrentLink(FAILURE_TWO_REMOTES, mHead->mDestinationPath);
        return;
    }
    // A local end found earlier (or taken from the cache) may have gone since,
    // and its handle may even name another object by now: such a link is not
    // made, so no peer is left holding a handle that nothing here owns.
    for (const bool source : {true, false}) {
        const char *path = source ? mHead->mSourcePath : mHead->mDestinationPath;
        if (!LocalEndStands(source ? mSourceConnectionId : mDestinationConnectionId,
                            source ? mSourceHandle : mDestinationHandle, path)) {
            InvalidateSeekCache(ZK_NET_LOCAL_CONNECTION);
            FailCurrentLink(FAILURE_NOT_FOUND, path);
            return;
        }
    }
    // Off the queue before anything is sent: a send may close a connection
    // on this very thread, which works on the queue.
    sParameterLinkingCommand *command = TakeHead();
    // mSourceHandle and its fellows still describe this command although it is off the queue;
    // SendLinkMessages reads them before anything can reset them.
    if (command->mRemove)
        SendInformListUnlink(*command);
    else
        SendInformListLink(*command);
    CompleteCurrentLink(command);
}

bool cSystemBuilder::LocalEndStands(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                    const char *path) const
{
    // An end on another unit cannot be checked from here and is taken as found.
    if (connectionId != ZK_NET_LOCAL_CONNECTION)
        return true;
    cRegistryRouter *router = GetRegistryRouter();
    // The handle alone proves nothing, as it may have been given to another object since. The name
    // of the object that has it now must still be the one in the path.
    const cNetObject *object = router ? router->GetObject(handle) : nullptr;
    if (!object || !object->GetName())
        return false;
    // Only the part after the last slash is the object's name: for "unit/obj" the object must be
    // called "obj".
    const char *slash = std::strrchr(path, '/');
    return std::strcmp(object->GetName(), slash ? slash + 1 : path) == 0;
}

void cSystemBuilder::CompleteCurrentLink(sParameterLinkingCommand *command)
{
    delete command;
    ResetCurrent();
    // Comes last, when the ends of this link are reset, because it may start the next command at
    // once.
    ContinueWithNext();
}

void cSystemBuilder::SendInformListLink(const sParameterLinkingCommand &command)
{
    SendLinkMessages(command, true);
}

void cSystemBuilder::SendInformListUnlink(const sParameterLinkingCommand &command)
{
    SendLinkMessages(command, false);
}

void cSystemBuilder::SendLinkMessages(const sParameterLinkingCommand &command, bool add)
{
    // Copies, because a send may close a connection on this thread, and ConnectionClosed can then
    // reset the members before the second message of a bidirectional link is built.
    const UWORD sourceConnection = mSourceConnectionId;
    const ZK_NET_DATA_SCALE sourceHandle = mSourceHandle;
    const UWORD destinationConnection = mDestinationConnectionId;
    const ZK_NET_DATA_SCALE destinationHandle = mDestinationHandle;

    // One subscription message in the layout of the connection it goes to.
    const auto send = [this, add](UWORD connectionId, ZK_NET_DATA_SCALE target,
                                  UWORD subscriberConnection, ZK_NET_DATA_SCALE subscriber,
                                  ZK_NET_DATA_SCALE destinationMethod,
                                  ZK_NET_DATA_SCALE sourceMethod, UBYTE datagram, UBYTE sync) {
        cZKNetMessage &message = mControlMessage;
        // The handle width of the receiving connection decides the layout. With 32 bits the fields
        // start at 0, 2, 6 and 10, with the two flags at 14 and 15; with 16 bits they start at 0,
        // 2, 4 and 6, with the flags at 8 and 9. A removal carries no flags and is shorter by
        // them.
        if (ConnectionUses32BitHandles(connectionId)) {
            message.SetLength(add ? ZKNET_SUBSCRIBE_SIZE_32 : ZKNET_UNSUBSCRIBE_SIZE_32);
            message.PutUWORD(subscriberConnection, 0);
            message.PutULONG(subscriber, 2);
            message.PutULONG(destinationMethod, 6);
            message.PutULONG(sourceMethod, 10);
            if (add) {
                message.PutUBYTE(datagram, 14);
                message.PutUBYTE(sync, 15);
            }
        } else {
            message.SetLength(add ? ZKNET_SUBSCRIBE_SIZE_16 : ZKNET_UNSUBSCRIBE_SIZE_16);
            message.PutUWORD(subscriberConnection, 0);
            // This layout has room for the low 16 bits only, of the handle as well as of the
            // methods.
            message.PutUWORD(static_cast<UWORD>(subscriber & 0xFFFF), 2);
            message.PutUWORD(static_cast<UWORD>(destinationMethod & 0xFFFF), 4);
            message.PutUWORD(static_cast<UWORD>(sourceMethod & 0xFFFF), 6);
            if (add) {
                message.PutUBYTE(datagram, 8);
                message.PutUBYTE(sync, 9);
            }
        }
        message.mConnectionId = connectionId;
        // The message goes to the publisher; its body names the subscriber that is to be added or
        // removed.
        message.mDestination = target;
        message.mSource = mHandle;
        message.mMethod = add ? M_OBJECT_ADD_TO_INFORM_LIST : M_OBJECT_REMOVE_FROM_INFORM_LIST;
        SendNetMessage(message);
    };

    // A local subscriber learns of its subscription on the way, so that it is
    // withdrawn from the publisher should it go before the answer comes.
    const auto noteOnTheWay = [add](UWORD subscriberConnection, ZK_NET_DATA_SCALE subscriber,
                                    UWORD publisherConnection, ZK_NET_DATA_SCALE publisher) {
        // A removal has nothing to note, and a subscriber on another unit is not an object of this
        // process.
        if (!add || subscriberConnection != ZK_NET_LOCAL_CONNECTION)
            return;
        cRegistryRouter *router = GetRegistryRouter();
        if (cNetObject *object = router ? router->GetObject(subscriber) : nullptr)
            object->NoteSubscriptionOnTheWay(publisherConnection, publisher);
    };

    // Must come before the send, so that the subscriber already knows of the subscription when the
    // message is on its way.
    noteOnTheWay(destinationConnection, destinationHandle, sourceConnection, sourceHandle);
    // The source publishes and the destination subscribes, so the message goes to the source and
    // carries the destination as subscriber.
    send(sourceConnection, sourceHandle, destinationConnection, destinationHandle,
         command.mDestParam, command.mSourceParam, command.mDataGram, command.mSync);
    mLinksQueued.fetch_sub(1);
    // A bidirectional command counts once, and a removal counts as made too.
    mLinksMade.fetch_add(1);
    if (command.mBidirect) {
        noteOnTheWay(sourceConnection, sourceHandle, destinationConnection, destinationHandle);
        // The way back swaps both the ends and the parameters, so the destination now publishes to
        // the source. Its sync flag is 0 whatever the command says.
        send(destinationConnection, destinationHandle, sourceConnection, sourceHandle,
             command.mSourceParam, command.mDestParam, command.mDataGram, 0);
    }
}

// --- answers, failures, closing connections ---------------------------------------------------

void cSystemBuilder::EntrypointMessage(cZKNetMessage &message)
{
    // Held for the whole delivery, because the seek object has no lock of its own. The same thread
    // takes the mutex again in ObjectFound and ProcessEvent, which a recursive mutex allows.
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    cSeekObject::EntrypointMessage(message);
}

void cSystemBuilder::ObjectFound(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle)
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    // A reply without a handle bypasses the state table and fails the command, whichever of its
    // ends was being sought.
    if (handle != ZK_NET_NO_HANDLE)
        ProcessEvent(EVENT_OBJECT_FOUND, connectionId, handle);
    else
        ObjectNotFound(path, connectionId, ZK_NET_NO_HANDLE, false);
}

void cSystemBuilder::ObjectNotFound(const char *path, UWORD, ZK_NET_DATA_SCALE, bool closedUnit)
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    FailCurrentLink(closedUnit ? FAILURE_CLOSED_UNIT : FAILURE_NOT_FOUND, path);
}

void cSystemBuilder::FailCurrentLink(eFailure failure, const char *path)
{
    if (!mHead) {
        ResetCurrent();
        SetIdle();
        return;
    }
    // The path may lie in the command or in the seek path: keep a copy.
    char failedPath[ZKNET_PATH_SIZE];
    std::strncpy(failedPath, path ? path : "", sizeof(failedPath) - 1);
    failedPath[sizeof(failedPath) - 1] = '\0';
    // Both connections are read before ResetCurrent clears them. Only a link between two remotes
    // has a source connection worth reporting.
    const UWORD failedConnection
        = failure == FAILURE_TWO_REMOTES ? mSourceConnectionId : ZK_NET_NO_CONNECTION;
    const UWORD otherConnection = mDestinationConnectionId;

    // After a timeout the seek is still outstanding and its late answer must not reach the next
    // command. After a reply of not found there is nothing left to give up.
    AbandonSeek();
    // Taken off and reset before the callback runs, so that the callback finds a consistent queue
    // and may add a new link. If that link starts at once, ContinueWithNext sees a state other
    // than idle and leaves it alone.
    sParameterLinkingCommand *command = TakeHead();
    ResetCurrent();
    mLinksQueued.fetch_sub(1);
    mLinksFailed.fetch_add(1);
    // A command with a callback is reported through it alone; the trace gets only the commands
    // without one.
    if (command->mFailureCallback)
        command->mFailureCallback(command);
    else
        ReportFailure(failure, *command, failedPath, failedConnection, otherConnection);
    delete command;
    ContinueWithNext();
}

void cSystemBuilder::ReportFailure(eFailure failure, const sParameterLinkingCommand &command,
                                   const char *path, UWORD connectionId, UWORD otherConnectionId)
{
    // A case that breaks goes on to print the whole command below; one that returns prints
    // nothing.
    switch (failure) {
    case FAILURE_NOT_FOUND:
        if (command.mRemove)
            return; // removing what is not there
        ZKNET_ERROR("Can't find = \"%s\"", path);
        break;
    case FAILURE_CLOSED_UNIT:
        return; // the closing is reported where it happens
    case FAILURE_TIMED_OUT: {
        // The type behind count() differs between platforms, so it is brought to the one the
        // format expects.
        const long long limit = static_cast<long long>(mSeekTimeLimit.count());
        ZKNET_ERROR("No answer within %lld ms to the seek of \"%s\"", limit, path);
        break;
    }
    case FAILURE_TWO_REMOTES:
        ZKNET_ERROR("Can't link objects on two remote connections, %d and %d", connectionId,
                    otherConnectionId);
        break;
    case FAILURE_DROPPED:
        ZKNET_ERROR("Link dropped, connection %d closed", connectionId);
        break;
    case FAILURE_MALFORMED:
        ZKNET_ERROR("Link command refused: a path is not terminated within %d characters",
                    static_cast<int>(ZKNET_PATH_SIZE));
        break;
    }
    ReportLink(command);
}

void cSystemBuilder::ReportLink(const sParameterLinkingCommand &command)
{
    ZKNET_ERROR("mSourcePath = \"%s\", mDestinationPath = \"%s\"", command.mSourcePath,
                command.mDestinationPath);
    ZKNET_ERROR("SourceParam: %d,  DestParam: %d,  Remove: %s,  Sync: %s,  Bidirect: %s,  "
                "DataGram: %s,",
                command.mSourceParam, command.mDestParam, TrueFalse(command.mRemove),
                TrueFalse(command.mSync), TrueFalse(command.mBidirect),
                TrueFalse(command.mDataGram));
}

void cSystemBuilder::ReportCurrentLinkAsAnError()
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    if (!mHead) {
        ZKNET_ERROR("System builder has no current link to report");
        return;
    }
    ReportLink(*mHead);
}

void cSystemBuilder::PrintPoolsFullReport()
{
    // The poster may hold a network lock that this builder's holder waits
    // for: never wait for the builder here.
    const bool locked = mBuilderMutex.try_lock();
    // mBusy is atomic and may be read in any case. The queue may be read only with the mutex, so
    // without it the current link is left out.
    if (mBusy.load()) {
        ZKNET_ERROR("SysBuild is busy. Current link is:");
        if (locked && mHead)
            ReportLink(*mHead);
    }
    // Each counter is read by itself, so while another thread works the figures may belong to
    // slightly different moments.
    ZKNET_ERROR("SysBuild LinkPerformance:-  Requested: %lu   Made: %lu   Queued: %lu",
                static_cast<unsigned long>(mLinksRequested.load()),
                static_cast<unsigned long>(mLinksMade.load()),
                static_cast<unsigned long>(mLinksQueued.load()));
    ZKNET_ERROR("SysBuild LinkFailures:-  Failed: %lu",
                static_cast<unsigned long>(mLinksFailed.load()));
    if (locked)
        mBuilderMutex.unlock();
}

void cSystemBuilder::ActionTick()
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    // When idle no seek is running, and mSeekStarted still holds the time of an old one.
    if (mState == STATE_IDLE)
        return;
    // Checked only when a tick comes, so a seek may last up to one tick beyond its limit.
    if (std::chrono::steady_clock::now() - mSeekStarted < mSeekTimeLimit)
        return;
    char path[ZKNET_PATH_SIZE];
    // Copied while the timed out seek is still the current one, as the failure may start another
    // that overwrites the seek path.
    std::memcpy(path, GetSeekPath(), sizeof(path));
    FailCurrentLink(FAILURE_TIMED_OUT, path);
}

bool cSystemBuilder::WantsTicks() const
{
    // A builder busy on another thread is not idle; not waiting for it keeps
    // the clock out of the builder's lock order.
    std::unique_lock<std::recursive_mutex> lock(mBuilderMutex, std::try_to_lock);
    // The order matters: mState is read only when the mutex was obtained. A builder that is busy
    // elsewhere asks for ticks, at worst one too many, which ActionTick ignores.
    return !lock.owns_lock() || mState != STATE_IDLE;
}

bool cSystemBuilder::NamesClosedUnit(const sParameterLinkingCommand &command) const
{
    // Records without a host name are passed over; a connection whose name is not known fails no
    // command by name.
    for (const sClosedUnitRecord &record : mClosedUnits) {
        if (!record.mHostName.empty() && NamesUnit(command, record.mHostName))
            return true;
    }
    return false;
}

// True means that the head may be worked on, also when the queue is empty. False means that the
// head named a closed unit and has been failed and deleted, so callers must not go on with it.
bool cSystemBuilder::FailLinkOnClosedUnit(UWORD connectionId)
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    // Records are added only while ConnectionClosed runs, so in normal work the first test settles
    // it.
    if (mClosedUnits.empty() || !mHead || !NamesClosedUnit(*mHead))
        return true;
    // The failure starts the next command, which is checked in its turn.
    ObjectNotFound(mHead->mSourcePath, connectionId, ZK_NET_NO_HANDLE, true);
    return false;
}

void cSystemBuilder::ConnectionClosed(UWORD connectionId, bool lostComms)
{
    // Policy and host name are asked for before the mutex is taken, so the provider and the
    // network are not called with the builder locked.
    const SLONG policy = mPolicyProvider ? mPolicyProvider->GetConnectionClosedPolicy(connectionId)
                                         : mConnectionClosedPolicy;
    const std::string host = NetworkGetHostName(connectionId);
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    // Kept for the rest of this call, so that commands which start while others fail are checked
    // against the closed unit too.
    mClosedUnits.push_back({sClosedUnit(host, lostComms ? 15 : 0), host});
    if (policy == ZKNET_CLOSED_POLICY_FAIL_NAMED) {
        if (mHead) {
            // Comes before the failure, because that starts the next command, whose lookup must
            // not hit an entry of the closed connection.
            InvalidateSeekCache(connectionId);
            // Fails the head if it names the unit, then the one after it, and so on, until a
            // command names no closed unit and is sought.
            FailLinkOnClosedUnit(connectionId);
        }
    } else if (policy == ZKNET_CLOSED_POLICY_CLEAR) {
        DropLinkList(true, connectionId, host);
    }
    // After the commands: a seek given up above owes nothing from this unit.
    ForgetConnection(connectionId, host);
    // Emptied again, so that a command for this unit queued later is sought like any other and
    // works if the unit is back.
    mClosedUnits.clear();
}

// --- calls without a caller in this system -------------------------------------------------------

sParameterLinkingCommand cSystemBuilder::CopyCurrentLink()
{
    // The registry lock is taken before the builder's mutex, the order the rest of the builder
    // keeps to. With an empty queue the cleared command is returned.
    LockRegistryRouter();
    sParameterLinkingCommand copy;
    {
        std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
        if (mHead)
            copy = *mHead;
    }
    UnlockRegistryRouter();
    return copy;
}

void cSystemBuilder::SetSourceObject(UWORD connectionId, ZK_NET_DATA_SCALE handle)
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    // Changes only the stored end; the state and the queue stay as they are, and ResetCurrent
    // clears it with the current link.
    mSourceConnectionId = connectionId;
    mSourceHandle = handle;
}

void cSystemBuilder::SetDestinationObject(UWORD connectionId, ZK_NET_DATA_SCALE handle)
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    mDestinationConnectionId = connectionId;
    mDestinationHandle = handle;
}

void cSystemBuilder::SeekCurrentSource()
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    // The state is not changed here, so the answer is treated as the state then demands. mHead is
    // read again only after a true result, when it is still the same command.
    if (mHead && FailLinkOnClosedUnit(ZK_NET_NO_CONNECTION))
        SeekEnd(mHead->mSourcePath);
}

void cSystemBuilder::SeekCurrentDestination()
{
    std::lock_guard<std::recursive_mutex> lock(mBuilderMutex);
    if (mHead && FailLinkOnClosedUnit(ZK_NET_NO_CONNECTION))
        SeekEnd(mHead->mDestinationPath);
}

// --- the process-wide builder
// -----------------------------------------------------------------------

cSystemBuilder *GetSystemBuilder()
{
    // Acquire makes the builder's construction, finished before it was set, visible to the thread
    // that reads the pointer here.
    return gSystemBuilder.load(std::memory_order_acquire);
}

void SetSystemBuilder(cSystemBuilder *builder)
{
    if (!builder) {
        ZKNET_ERROR("SetSystemBuilder without a builder");
        return;
    }
    cSystemBuilder *expected = nullptr;
    // Succeeds only from null. The builder that gets in now belongs to this pointer, must come
    // from new and is deleted by DestroySystemBuilder; one that is refused stays with the caller.
    if (!gSystemBuilder.compare_exchange_strong(expected, builder)) {
        ZKNET_ERROR("SystemBuilder allready set!");
        return;
    }
    cRegistryRouter::SetPoolsFullReport(&BuilderPoolsFullReport);
}

void DestroySystemBuilder()
{
    // The exchange hands the pointer to one caller only, so two calls cannot delete the same
    // builder. The pointer is null before the deletion starts, and a new builder may be set
    // afterwards.
    cSystemBuilder *builder = gSystemBuilder.exchange(nullptr);
    if (!builder)
        return;
    // The report hook is taken away before the builder it reports on is deleted.
    cRegistryRouter::SetPoolsFullReport(nullptr);
    delete builder;
}

void ClearSystemBuilderLinks()
{
    if (cSystemBuilder *builder = GetSystemBuilder())
        builder->ClearLinkList();
}
