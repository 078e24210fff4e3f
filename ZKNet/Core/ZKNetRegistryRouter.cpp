/*
 * Keeps net objects by handle and name and carries messages between them. Posts are queued as
 * pooled messages in one buffer; ProcessMessageBuffer takes them out and delivers each under the
 * registry mutex, while sends for other connections go to the network functions. The registry
 * mutex guards the tables, tick lists and withdrawals, the buffer mutex the queue and pools, and
 * the find mutex the finds on other units. The registry mutex is taken before the buffer mutex,
 * not the other way round. A handle withdrawn from peers is normally reused once they have all
 * answered.
 */
#include "ZKNetRegistryRouter.h"

#include "ZKNetDispatchWake.h"
#include "ZKNetNetObject.h"
#include "ZKNetNetObjectHashMap.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetTrace.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

std::atomic<cRegistryRouter *> gRegistryRouter {nullptr};
std::atomic<cMessageInterceptor *> gMessageInterceptor {nullptr};
std::atomic<cRegistryRouter::tPoolsFullReport> gPoolsFullReport {nullptr};
std::atomic<cRegistryRouter::tReceiveResumed> gReceiveResumed {nullptr};

// The share of a pool's maximum (0: no maximum, no level); at least 1.
ULONG LevelOf(ULONG maximum, ULONG percent)
{
    if (maximum == 0)
        return 0;
    // The product is formed in 64 bits, so a large byte cap times percent does not overflow. A
    // maximum of 10 at 5 percent gives 0, which would read as no level, so it becomes 1.
    return std::max<ULONG>(1, ULONG((unsigned long long)maximum * percent / 100));
}

inline bool IsObjectHandle(ZK_NET_DATA_SCALE handle)
{
    return handle >= 1 && handle <= ZKNET_MAX_HANDLE;
}

} // namespace

// Tables indexed by handle have ZKNET_MAX_HANDLE + 1 entries, so a handle is its own index; the
// name table starts with handle 1, at index handle - 1. The name table is allocated once at full
// size, because the map's keys and the objects' registered names point into it and must not move.
cRegistryRouter::cRegistryRouter(const sMessagePoolConfig &pools)
    : mNameMap(new cNetObjectHashMap)
    , mNameTable(new char[static_cast<size_t>(ZKNET_MAX_HANDLE) * ZKNET_OBJECT_NAME_SIZE]())
    , mObjectTable(ZKNET_MAX_HANDLE + 1, nullptr)
    , mSlots(ZKNET_MAX_HANDLE)
    , mAwaited(ZKNET_MAX_HANDLE + 1)
    , mFindMessage(1)
    , mHeldSerials(ZKNET_MAX_HANDLE + 1, 0)
    , mMessagePool(new cZKNetMessagePool(pools))
{
    for (ZK_NET_DATA_SCALE i = 0; i < ZKNET_MAX_HANDLE; ++i)
        mSlots[i] = i + 1;
    // A find for the empty name: every router answers it (M_REPLY_FAIL, or
    // M_REPLY_OK should it hold such an object) to the asker.
    mFindMessage.PutUBYTE(0, 0);
    mFindMessage.mDestination = ZK_NET_REGISTRY_ROUTER_HANDLE;
    mFindMessage.mMethod = M_REG_FIND_OBJECT;
    mHoldLevels.mSmall = LevelOf(pools.mSmallMaximum, ZKNET_POOL_HOLD_PERCENT);
    mHoldLevels.mMedium = LevelOf(pools.mMediumMaximum, ZKNET_POOL_HOLD_PERCENT);
    mHoldLevels.mLargeBytes = LevelOf(pools.mLargeByteCap, ZKNET_POOL_HOLD_PERCENT);
    mResumeLevels.mSmall = LevelOf(pools.mSmallMaximum, ZKNET_POOL_RESUME_PERCENT);
    mResumeLevels.mMedium = LevelOf(pools.mMediumMaximum, ZKNET_POOL_RESUME_PERCENT);
    mResumeLevels.mLargeBytes = LevelOf(pools.mLargeByteCap, ZKNET_POOL_RESUME_PERCENT);
}

cRegistryRouter::~cRegistryRouter()
{
    mTickList.clear();
    mTockList.clear();
    std::lock_guard<std::recursive_mutex> lock(mBufferMutex);
    for (cZKNetMessage *message : mMessageBuffer)
        mMessagePool->ReturnZKNetMessage(message);
    mMessageBuffer.clear();
    mFrontWaiting = 0;
    mBufferedCount.store(0);
}

// --- registration -----------------------------------------------------------

ZK_NET_DATA_SCALE cRegistryRouter::TakeHandle()
{
    std::lock_guard<std::recursive_mutex> lock(mRegistryMutex);
    // One handle is kept back. If the head could catch up with the tail, a ring with every handle
    // out would look like one with none out, which is how ReleaseHandle reads mSlotsTail ==
    // mSlotsHead. With a ring of 8, at most 7 handles are out at once.
    const ULONG next = (mSlotsHead + 1) % ZKNET_MAX_HANDLE;
    if (next == mSlotsTail) {
        ZKNET_ERROR("Not enough handles available! *mSlotsHead = %d", mSlots[mSlotsHead]);
        return ZK_NET_NO_HANDLE;
    }
    const ZK_NET_DATA_SCALE handle = mSlots[mSlotsHead];
    mSlotsHead = next;
    return handle;
}

void cRegistryRouter::ReleaseHandle(ZK_NET_DATA_SCALE handle)
{
    std::lock_guard<std::recursive_mutex> lock(mRegistryMutex);
    if (mSlotsTail == mSlotsHead) {
        ZKNET_ERROR("There are no used handles to release!");
        return;
    }
    mSlots[mSlotsTail] = handle;
    mSlotsTail = (mSlotsTail + 1) % ZKNET_MAX_HANDLE;
}

// The whole registration runs under the registry mutex, so no other thread holding it sees a name
// without its object. A name of ZKNET_OBJECT_NAME_SIZE - 1 characters still fits with its
// terminator. The map and the table keep the bare object pointer, so the object has to be
// unregistered before it is deleted.
bool cRegistryRouter::RegisterNetworkObject(cNetObject *object, const char *name)
{
    if (!object || !name) {
        ZKNET_ERROR("RegisterNetworkObject needs an object and a name");
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(mRegistryMutex);
    const size_t length = std::strlen(name);
    if (length > ZKNET_OBJECT_NAME_SIZE - 1) {
        ZKNET_ERROR("ObjectName length too long: %d", static_cast<int>(length));
        ZKNET_ERROR("Name: \"%s\"", name);
        return false;
    }
    const ZK_NET_DATA_SCALE handle = TakeHandle();
    if (handle == ZK_NET_NO_HANDLE) {
        ZKNET_ERROR("Registry is full - Handle = %d", -1);
        return false;
    }
    char *entry = &mNameTable[static_cast<size_t>(handle - 1) * ZKNET_OBJECT_NAME_SIZE];
    // The name goes into the handle's slot before the uniqueness test, because the map keeps this
    // pointer as its key. On a duplicate the handle goes back and the text stays until the slot is
    // next used.
    std::memcpy(entry, name, length + 1);
    if (mNameMap->Find(entry)) {
        ReleaseHandle(handle);
        ZKNET_ERROR("Net object name is not unique, %s", name);
        return false;
    }
    mNameMap->Insert(entry, object);
    object->SetRegistration(handle, entry);
    mObjectTable[handle] = object;
    return true;
}

void cRegistryRouter::UnregisterNetworkObject(cNetObject *object)
{
    UnregisterNetworkObject(object, nullptr, 0);
}

// Takes the object out of the tick lists, the name map and the object table, so nothing more is
// delivered to it. peers names the connections that must answer before the handle goes back on the
// ring; with none it goes back at once. No find is sent here: that is left to
// SettleWithdrawnHandle, which reads the pairs noted in mUnsettled.
void cRegistryRouter::UnregisterNetworkObject(cNetObject *object, const UWORD *peers, size_t count)
{
    if (!object)
        return;
    std::lock_guard<std::recursive_mutex> lock(mRegistryMutex);
    RemoveFirst(mTickList, object, mTickListRuns > 0);
    mTickListDirty = mTickListDirty || mTickListRuns > 0;
    RemoveFirst(mTockList, object, mTockListRuns > 0);
    mTockListDirty = mTockListDirty || mTockListRuns > 0;
    if (object->GetName())
        mNameMap->Remove(object->GetName(), object);
    const ZK_NET_DATA_SCALE handle = object->GetHandle();
    // The table is compared with the object, so that a second call with an old handle does not
    // release one that now belongs to another object.
    if (IsObjectHandle(handle) && mObjectTable[handle] == object) {
        mObjectTable[handle] = nullptr;
        if (count == 0) {
            ReleaseHandle(handle);
            return;
        }
        QVarLengthArray<sAwaited, 1> &awaited = mAwaited[handle];
        if (awaited.isEmpty())
            ++mWithdrawnCount;
        for (size_t i = 0; i < count; ++i) {
            const UWORD peer = peers[i];
            auto found = std::find_if(awaited.begin(), awaited.end(),
                                      [peer](const sAwaited &a) { return a.mConnection == peer; });
            // The peer can still owe an answer from an earlier withdrawal if the handle was reused
            // before that answer came. Its count then becomes 2, and the first answer does not end
            // the wait.
            if (found != awaited.end())
                ++found->mAnswers;
            else
                awaited.append({peer, 1});
            mUnsettled.append({handle, peer});
        }
        HoldWithdrawnHandle(handle);
    }
}

// Keeps the handle off the ring and notes its place in the order of withdrawal. mHeldSerials
// decides what is held, with 0 for not held; a queue entry counts while its serial equals the one
// there, so entries in the middle can go stale without being searched for. If handle 5 was held as
// serial 7, freed and held again as 12, the entry (7, 5) is stale.
void cRegistryRouter::HoldWithdrawnHandle(ZK_NET_DATA_SCALE handle)
{
    if (mHeldSerials[handle] != 0)
        return; // held already (withdrawn again before it was free)
    const unsigned long long serial = ++mLastHoldSerial;
    mHeldSerials[handle] = serial;
    mHeldQueue.emplace_back(serial, handle);
    ++mHeldCount;
    if (mHeldCount > ZKNET_MAX_HELD_WITHDRAWN_HANDLES) {
        // The one withdrawn longest ago goes back on the ring; its peers'
        // late messages are still dropped until they answer
        // (TakeForEarlierObject).
        while (mHeldSerials[mHeldQueue.front().second] != mHeldQueue.front().first)
            mHeldQueue.pop_front();
        const ZK_NET_DATA_SCALE oldest = mHeldQueue.front().second;
        UnholdWithdrawnHandle(oldest);
        ReleaseHandle(oldest);
    }
    // Stale entries go once they are as many as the live ones, so the queue
    // stays within twice the bound.
    if (mHeldQueue.size() > 2 * mHeldCount + 64) {
        mHeldQueue.erase(
            std::remove_if(mHeldQueue.begin(), mHeldQueue.end(),
                           [this](const std::pair<unsigned long long, ZK_NET_DATA_SCALE> &held) {
                               return mHeldSerials[held.second] != held.first;
                           }),
            mHeldQueue.end());
    }
}

void cRegistryRouter::UnholdWithdrawnHandle(ZK_NET_DATA_SCALE handle)
{
    mHeldSerials[handle] = 0;
    --mHeldCount;
    while (!mHeldQueue.empty()
           && mHeldSerials[mHeldQueue.front().second] != mHeldQueue.front().first)
        mHeldQueue.pop_front();
}

bool cRegistryRouter::AwaitsAnswerOf(ZK_NET_DATA_SCALE handle, UWORD connectionId) const
{
    const QVarLengthArray<sAwaited, 1> &awaited = mAwaited[handle];
    return std::any_of(awaited.begin(), awaited.end(),
                       [connectionId](const sAwaited &a) { return a.mConnection == connectionId; });
}

// Books one answer from a connection. At 0 the connection is struck off, and when none is left the
// wait for the handle is over. A handle that HoldWithdrawnHandle pushed out over the bound has
// serial 0 and is already on the ring or in use, so it must not be released a second time. Answers
// from a connection that owes none are ignored.
void cRegistryRouter::CountAnswer(ZK_NET_DATA_SCALE handle, UWORD connectionId)
{
    QVarLengthArray<sAwaited, 1> &awaited = mAwaited[handle];
    const auto peer
        = std::find_if(awaited.begin(), awaited.end(),
                       [connectionId](const sAwaited &a) { return a.mConnection == connectionId; });
    if (peer == awaited.end())
        return;
    if (--peer->mAnswers != 0)
        return;
    awaited.erase(peer);
    if (!awaited.isEmpty())
        return;
    --mWithdrawnCount;
    if (mHeldSerials[handle] != 0) {
        UnholdWithdrawnHandle(handle);
        ReleaseHandle(handle);
    }
}

// Second half of a withdrawal: asks each noted peer for an answer by means of a find. The find
// carries the withdrawn handle as its source, so the reply comes back addressed to that handle and
// reaches CountAnswer through DeliverToFreeHandle or TakeForEarlierObject. Call it after the
// messages that announce the withdrawal have been sent, as the answer has to come behind whatever
// the peer sent before it saw them.
void cRegistryRouter::SettleWithdrawnHandle(ZK_NET_DATA_SCALE handle)
{
    std::lock_guard<std::recursive_mutex> lock(mRegistryMutex);
    // The connections of the handle's withdrawal, taken out of the list.
    QVarLengthArray<UWORD, 4> peers;
    auto kept = mUnsettled.begin();
    for (auto it = mUnsettled.begin(); it != mUnsettled.end(); ++it) {
        if (it->first == handle)
            peers.append(it->second);
        else
            *kept++ = *it;
    }
    mUnsettled.erase(kept, mUnsettled.end());
    for (const UWORD peer : qAsConst(peers)) {
        if (peer == ZK_NET_LOCAL_CONNECTION) {
            // No find: the buffer's order answers for the local connection
            // (SettleLocalWithdrawals).
            std::lock_guard<std::recursive_mutex> bufferLock(mBufferMutex);
            // Stage one of SettleLocalWithdrawals takes this entry up once everything posted at
            // the back so far has been delivered.
            mLocalDeletionsOnTheWay.push_back({mBackPosted, 0, handle, false});
            continue;
        }
        mFindMessage.mConnectionId = peer;
        mFindMessage.mSource = handle;
        if (SendNetMessage(mFindMessage)) {
            if (!mConnectionsTakingNoFinds.empty())
                mConnectionsTakingNoFinds.erase(peer);
            continue;
        }
        // Nothing will answer through a connection that takes nothing: a
        // connection that has gone, whose objects went with it. Told once,
        // not for every handle, until a find reaches that connection again.
        if (mConnectionsTakingNoFinds.insert(peer).second)
            ZKNET_ERROR("Connection %d takes no finds: handles withdrawn from it are freed without "
                        "its answer",
                        peer);
        // The failed send counts as the answer; otherwise the handle could wait for a reply to a
        // find that was not sent.
        CountAnswer(handle, peer);
    }
}

// Frees handles withdrawn from local publishers by counting buffer traffic instead of sending a
// find. If mBackPosted was 10 in SettleWithdrawnHandle, stage one waits until mBackDelivered is
// 10; if 13 have been posted by then, stage two waits for 13. Deliver calls this with the registry
// mutex held, after it has updated the counters.
void cRegistryRouter::SettleLocalWithdrawals()
{
    // Stage one: the withdrawal messages, posted at the back up to mPosted,
    // have been delivered, so each local publisher has seen its withdrawal.
    // What it posted before is in the buffer now: the handle waits for
    // whatever the buffer holds at the end of this delivery.
    if (!mLocalDeletionsOnTheWay.empty()
        && mLocalDeletionsOnTheWay.front().mPosted <= mBackDelivered) {
        unsigned long long posted = 0;
        bool frontWaiting = false;
        {
            std::lock_guard<std::recursive_mutex> bufferLock(mBufferMutex);
            posted = mBackPosted;
            frontWaiting = mFrontWaiting != 0;
        }
        while (!mLocalDeletionsOnTheWay.empty()
               && mLocalDeletionsOnTheWay.front().mPosted <= mBackDelivered) {
            sLocalWithdrawal withdrawal = mLocalDeletionsOnTheWay.front();
            mLocalDeletionsOnTheWay.pop_front();
            withdrawal.mPosted = posted;
            withdrawal.mFrontDrains = mFrontDrains;
            withdrawal.mNeedsFrontDrain = frontWaiting;
            mLocalWithdrawalsSettling.push_back(withdrawal);
        }
    }
    // Stage two: every message that was waiting then has been delivered
    // (those put at the front before the next time none waits there, those
    // put at the back in their order), which is what the answer to a find
    // posted behind the withdrawal would tell.
    while (!mLocalWithdrawalsSettling.empty()) {
        const sLocalWithdrawal &withdrawal = mLocalWithdrawalsSettling.front();
        // A changed mFrontDrains means that the front part has run empty since stage one, so
        // whatever stood there then has been delivered.
        if (withdrawal.mPosted > mBackDelivered
            || (withdrawal.mNeedsFrontDrain && withdrawal.mFrontDrains == mFrontDrains))
            return;
        const ZK_NET_DATA_SCALE handle = withdrawal.mHandle;
        mLocalWithdrawalsSettling.pop_front();
        CountAnswer(handle, ZK_NET_LOCAL_CONNECTION);
    }
}

bool cRegistryRouter::IsHandleWithdrawn(ZK_NET_DATA_SCALE handle) const
{
    std::lock_guard<std::recursive_mutex> lock(mRegistryMutex);
    return IsObjectHandle(handle) && !mAwaited[handle].isEmpty();
}

size_t cRegistryRouter::GetNumberOfWithdrawnHandles() const
{
    std::lock_guard<std::recursive_mutex> lock(mRegistryMutex);
    return mWithdrawnCount;
}

size_t cRegistryRouter::GetNumberOfHeldHandles() const
{
    std::lock_guard<std::recursive_mutex> lock(mRegistryMutex);
    return mHeldCount;
}

// Handles a message for a handle that has no object; Deliver has checked its range. A router's
// reply is booked as an answer while the handle still awaits some, and anything else is dropped.
void cRegistryRouter::DeliverToFreeHandle(const cZKNetMessage &message)
{
    if (mWithdrawnCount == 0 || mAwaited[message.mDestination].isEmpty())
        return;
    if (message.mSource != ZK_NET_REGISTRY_ROUTER_HANDLE
        || (message.mMethod != M_REPLY_OK && message.mMethod != M_REPLY_FAIL))
        return; // sent to the old object before its peer saw it go: dropped
    CountAnswer(message.mDestination, message.mConnectionId);
}

// Decides whether a message was meant for the handle's previous object. True makes Deliver drop
// it, and that includes the answer itself, which the new object did not ask for. If handle 5 is
// reused while connection 3 owes one answer, messages from 3 are taken here until its reply
// arrives, while those from connection 4, which owes none, go to the new object.
bool cRegistryRouter::TakeForEarlierObject(const cZKNetMessage &message)
{
    if (!AwaitsAnswerOf(message.mDestination, message.mConnectionId))
        return false; // the connection has answered: for the object there now
    // The connection's answer comes behind everything it sent to the earlier
    // object and before anything it sends to this one.
    if (message.mSource == ZK_NET_REGISTRY_ROUTER_HANDLE
        && (message.mMethod == M_REPLY_OK || message.mMethod == M_REPLY_FAIL))
        CountAnswer(message.mDestination, message.mConnectionId);
    return true;
}

// Erasing during a walk would move the later objects down one place and RunList would skip one, so
// a null is left in its place.
void cRegistryRouter::RemoveFirst(std::vector<cNetObject *> &list, const cNetObject *object,
                                  bool iterating)
{
    const auto found = std::find(list.begin(), list.end(), object);
    if (found == list.end())
        return;
    if (iterating)
        *found = nullptr; // the walk in progress skips it; compacted afterwards
    else
        list.erase(found);
}

void cRegistryRouter::Compact(std::vector<cNetObject *> &list)
{
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

void cRegistryRouter::AddToTickList(cNetObject *object)
{
    std::lock_guard<std::recursive_mutex> lock(mRegistryMutex);
    mTickList.push_back(object);
}

bool cRegistryRouter::TickListsWantTicks() const
{
    for (const std::vector<cNetObject *> *list : {&mTickList, &mTockList}) {
        for (const cNetObject *object : *list) {
            if (object && object->WantsTicks())
                return true;
        }
    }
    return false;
}

void cRegistryRouter::AddToTockList(cNetObject *object)
{
    std::lock_guard<std::recursive_mutex> lock(mRegistryMutex);
    mTockList.push_back(object);
}

ZK_NET_DATA_SCALE cRegistryRouter::GetHandleByName(const char *name)
{
    std::lock_guard<std::recursive_mutex> lock(mRegistryMutex);
    const cNetObject *object = mNameMap->Find(name);
    return object ? object->GetHandle() : ZK_NET_NO_HANDLE;
}

// The pointer stays valid as long as the router, but a later registration with the same handle
// overwrites the text. For a free handle it gives the last name stored there, or an empty string
// if there was none.
const char *cRegistryRouter::GetObjectName(ZK_NET_DATA_SCALE handle) const
{
    if (!IsObjectHandle(handle)) {
        ZKNET_ERROR("Invalid Handle %d", handle);
        return nullptr;
    }
    return &mNameTable[static_cast<size_t>(handle - 1) * ZKNET_OBJECT_NAME_SIZE];
}

cNetObject *cRegistryRouter::GetObject(ZK_NET_DATA_SCALE handle) const
{
    return IsObjectHandle(handle) ? mObjectTable[handle] : nullptr;
}

// Tells every registered object first, in handle order, then stands in for the answers the closed
// connection still owes, with one reply for each. The replies carry its id but go into the local
// buffer, so they are counted at delivery, behind messages that already wait there. Posting only
// queues them, so mAwaited does not change under these loops.
void cRegistryRouter::ConnectionClosed(UWORD connectionId, bool flag)
{
    std::lock_guard<std::recursive_mutex> lock(mRegistryMutex);
    for (ZK_NET_DATA_SCALE h = 1; h <= ZKNET_MAX_HANDLE; ++h) {
        if (cNetObject *object = mObjectTable[h])
            object->ConnectionClosed(connectionId, flag);
    }
    // A withdrawn handle waiting for this connection's answer gets it from
    // here instead, behind whatever the connection delivered before.
    cZKNetMessage answer(0);
    answer.mConnectionId = connectionId;
    answer.mSource = ZK_NET_REGISTRY_ROUTER_HANDLE;
    answer.mMethod = M_REPLY_FAIL;
    for (ZK_NET_DATA_SCALE h = 1; mWithdrawnCount != 0 && h <= ZKNET_MAX_HANDLE; ++h) {
        for (const sAwaited &awaited : mAwaited[h]) {
            if (awaited.mConnection != connectionId)
                continue;
            answer.mDestination = h;
            for (ULONG n = 0; n < awaited.mAnswers; ++n)
                PostLocalMessage(answer);
        }
    }
}

// --- the message buffer -------------------------------------------------------

bool cRegistryRouter::PostLocalMessage(const cZKNetMessage &message)
{
    return PostMessage(message, false);
}

bool cRegistryRouter::PrependLocalMessage(const cZKNetMessage &message)
{
    return PostMessage(message, true);
}

bool cRegistryRouter::CheckDestination(const cZKNetMessage &message)
{
    if (message.mDestination <= ZKNET_MAX_HANDLE)
        return true;
    ZKNET_ERROR("Message->mDestination = %d, Invalid Handle, Max: %d", message.mDestination,
                ZKNET_MAX_HANDLE);
    ZKNET_ERROR("Message->mConnectionId = %d, Message->mSource = %d", message.mConnectionId,
                message.mSource);
    // Naming the source needs the registry; a poster that cannot have it
    // now (it may hold a network lock) skips the name rather than wait.
    if (IsObjectHandle(message.mSource) && mRegistryMutex.try_lock()) {
        if (const cNetObject *source = mObjectTable[message.mSource])
            ZKNET_ERROR("If Local source, Object was \"%s\"", source->GetName());
        mRegistryMutex.unlock();
    }
    return false;
}

bool cRegistryRouter::PostMessage(const cZKNetMessage &message, bool atFront)
{
    if (!CheckDestination(message))
        return false;
    if (!AddMessage(message, atFront))
        return false;
    WakeDispatchThread();
    return true;
}

size_t cRegistryRouter::PostLocalMessages(cZKNetMessage *messages, size_t count)
{
    return PostInOrder(messages, count, false);
}

size_t cRegistryRouter::PostLocalMessagesUntilRefused(cZKNetMessage *messages, size_t count)
{
    return PostInOrder(messages, count, true);
}

// Posts a batch under one hold of the buffer mutex, so no other post gets in between. Without
// stopWhenRefused a refused message is counted as dropped and the rest go on: if only the third of
// five is refused, the result is 4. With it, the batch ends where CanGive says no and the result
// is that index: 2 in the same case, with the last three left to the caller. Messages with an
// invalid destination are passed over in both cases.
size_t cRegistryRouter::PostInOrder(cZKNetMessage *messages, size_t count, bool stopWhenRefused)
{
    size_t posted = 0;
    size_t dealtWith = count;
    const cZKNetMessage *refused = nullptr; // the first one the pools refused
    {
        std::lock_guard<std::recursive_mutex> lock(mBufferMutex);
        for (size_t i = 0; i < count; ++i) {
            cZKNetMessage &message = messages[i];
            if (message.mDestination > ZKNET_MAX_HANDLE)
                continue; // reported below, outside the buffer mutex
            if (stopWhenRefused && !mMessagePool->CanGive(message.mLength)) {
                // The refusal itself starts the hold, whatever the levels say,
                // so that the caller is sure to be resumed.
                mReceiveHeld.store(true);
                dealtWith = i;
                break;
            }
            // A long payload is taken over, not copied.
            cZKNetMessage *pooled = mMessagePool->TakeZKNetMessage(message);
            if (!pooled) {
                CountDroppedLocked(message);
                if (!mPoolsFullReported && !refused) {
                    mPoolsFullReported = true;
                    refused = &message;
                }
                continue;
            }
            mMessageBuffer.push_back(pooled);
            ++mBackPosted;
            ++posted;
        }
        mBufferedCount.fetch_add(ULONG(posted));
        if (posted != 0)
            CheckHoldLocked();
    }
    if (posted != 0)
        WakeDispatchThread();
    // The reports wait until the buffer mutex is released, because they try the registry mutex and
    // may run a hook. Messages from dealtWith on are left for the caller's next attempt, so they
    // are not checked now.
    for (size_t i = 0; i < dealtWith; ++i)
        CheckDestination(messages[i]);
    if (refused)
        ReportPoolsFull(*refused);
    return stopWhenRefused ? dealtWith : posted;
}

bool cRegistryRouter::AddMessageToMessageBuffer(const cZKNetMessage &message)
{
    return AddMessage(message, false);
}

bool cRegistryRouter::AddMessageToStartOfMessageBuffer(const cZKNetMessage &message)
{
    return AddMessage(message, true);
}

// Copies the message into one from the pool, so the caller keeps its own. It does not wake the
// dispatch thread; PostMessage and the find functions do that after a true result. A refused
// message is dropped and counted for its destination.
bool cRegistryRouter::AddMessage(const cZKNetMessage &message, bool atFront)
{
    bool report = false;
    cZKNetMessage *pooled = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(mBufferMutex);
        pooled = mMessagePool->GetZKNetMessage(message.mLength);
        if (pooled) {
            *pooled = message;
            if (atFront) {
                // Successive front posts come out in reverse: A then B is delivered as B, A, ahead
                // of everything posted at the back.
                mMessageBuffer.push_front(pooled);
                ++mFrontWaiting;
            } else {
                mMessageBuffer.push_back(pooled);
                ++mBackPosted;
            }
            mBufferedCount.fetch_add(1);
            CheckHoldLocked();
        } else {
            CountDroppedLocked(message);
            if (!mPoolsFullReported) {
                mPoolsFullReported = true;
                report = true;
            }
        }
    }
    if (report)
        ReportPoolsFull(message);
    return pooled != nullptr;
}

void cRegistryRouter::ReportPoolsFull(const cZKNetMessage &message)
{
    ZKNET_ERROR("Message Pools Full, Length: %d,  CID:%d, S:%d, D:%d, M:%d", message.mLength,
                message.mConnectionId, message.mSource, message.mDestination, message.mMethod);
    if (mRegistryMutex.try_lock()) {
        if (IsObjectHandle(message.mSource) && mObjectTable[message.mSource])
            ZKNET_ERROR("Possible Local Source = 0x%X :- \"%s\"", message.mSource,
                        mObjectTable[message.mSource]->GetName());
        if (IsObjectHandle(message.mDestination) && mObjectTable[message.mDestination])
            ZKNET_ERROR("Possible Local Destination = 0x%X :- \"%s\"", message.mDestination,
                        mObjectTable[message.mDestination]->GetName());
        mRegistryMutex.unlock();
    }
    if (const tPoolsFullReport report = gPoolsFullReport.load())
        report();
}

void cRegistryRouter::SetPoolsFullReport(tPoolsFullReport report)
{
    gPoolsFullReport.store(report);
}

void cRegistryRouter::CountDroppedLocked(const cZKNetMessage &message)
{
    // One entry per handle at most: the table stays bounded whatever is posted.
    if (message.mDestination <= ZKNET_MAX_HANDLE)
        ++mDroppedFor[message.mDestination];
    mDroppedTotal.fetch_add(1);
}

unsigned long long cRegistryRouter::GetDroppedMessageCount(ZK_NET_DATA_SCALE destination) const
{
    if (mDroppedTotal.load() == 0)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(mBufferMutex);
    const auto found = mDroppedFor.find(destination);
    return found == mDroppedFor.end() ? 0 : found->second;
}

// Holds reception as soon as one pool reaches its hold level, whereas CheckResumeLocked wants each
// pool at or below its resume level. A level of 0 belongs to a pool without a maximum and is
// passed over in both. The large pool is measured in bytes, the other two in messages. The caller
// holds the buffer mutex.
void cRegistryRouter::CheckHoldLocked()
{
    if (mReceiveHeld.load(std::memory_order_relaxed))
        return;
    const cZKNetMessagePool &pools = *mMessagePool;
    if ((mHoldLevels.mSmall != 0 && pools.SmallPool().GetInUseCount() >= mHoldLevels.mSmall)
        || (mHoldLevels.mMedium != 0 && pools.MediumPool().GetInUseCount() >= mHoldLevels.mMedium)
        || (mHoldLevels.mLargeBytes != 0
            && pools.LargePool().GetBytesHandedOut() >= mHoldLevels.mLargeBytes))
        mReceiveHeld.store(true);
}

// Returns true just at the change from held to open, so ProcessMessageBuffer runs the resume hook
// once for each hold.
bool cRegistryRouter::CheckResumeLocked()
{
    if (!mReceiveHeld.load(std::memory_order_relaxed))
        return false;
    const cZKNetMessagePool &pools = *mMessagePool;
    if ((mResumeLevels.mSmall == 0 || pools.SmallPool().GetInUseCount() <= mResumeLevels.mSmall)
        && (mResumeLevels.mMedium == 0
            || pools.MediumPool().GetInUseCount() <= mResumeLevels.mMedium)
        && (mResumeLevels.mLargeBytes == 0
            || pools.LargePool().GetBytesHandedOut() <= mResumeLevels.mLargeBytes)) {
        mReceiveHeld.store(false);
        return true;
    }
    return false;
}

void cRegistryRouter::SetReceiveResumedHook(tReceiveResumed hook)
{
    gReceiveResumed.store(hook);
}

void cRegistryRouter::RunResumeHook()
{
    if (const tReceiveResumed hook = gReceiveResumed.load())
        hook();
}

void cRegistryRouter::SetRunning(bool running)
{
    mRunning.store(running);
    if (running)
        WakeDispatchThread();
}

// Delivers until the buffer is empty or the router stops. The buffer mutex is free during a
// delivery, so a handler can post, and a later pass of this loop picks its message up. A delivered
// message goes back to the pool at the start of the next pass, which saves a second locking; the
// pass that finds nothing more still returns the last one before leaving.
void cRegistryRouter::ProcessMessageBuffer()
{
    cZKNetMessage *delivered = nullptr;
    for (;;) {
        cZKNetMessage *next = nullptr;
        bool resumed = false;
        bool fromBack = false;
        bool frontDrained = false;
        {
            std::lock_guard<std::recursive_mutex> lock(mBufferMutex);
            if (delivered) {
                mMessagePool->ReturnZKNetMessage(delivered);
                delivered = nullptr;
                resumed = CheckResumeLocked();
            }
            if (mRunning.load() && !mMessageBuffer.empty()) {
                next = mMessageBuffer.front();
                mMessageBuffer.pop_front();
                mBufferedCount.fetch_sub(1);
                // Every message put at the front lies before every one put
                // at the back.
                fromBack = mFrontWaiting == 0;
                // With two messages at the front and three at the back, the first sets neither
                // flag, the second sets frontDrained, and the other three are fromBack.
                if (!fromBack)
                    frontDrained = --mFrontWaiting == 0;
            }
        }
        // The hook runs after the buffer mutex is released, so it does not keep posters waiting.
        if (resumed)
            RunResumeHook();
        if (!next)
            return;
        Deliver(*next, fromBack, frontDrained);
        delivered = next;
    }
}

// For a message that did not come out of the buffer: mBackDelivered and mFrontDrains must not move
// for it, or local withdrawals would settle too early.
void cRegistryRouter::DeliverMessage(cZKNetMessage &message)
{
    Deliver(message, false, false);
}

// Runs the receiver under the registry mutex, which keeps other threads from unregistering the
// object in the middle of its handler. The mutex is recursive, so the handler itself may register,
// unregister or send. The counters move after the handler, because SettleLocalWithdrawals takes
// them to mean finished deliveries.
void cRegistryRouter::Deliver(cZKNetMessage &message, bool fromBack, bool frontDrained)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mRegistryMutex);
        if (message.mDestination == ZK_NET_REGISTRY_ROUTER_HANDLE) {
            EntrypointMessage(message);
        } else if (IsObjectHandle(message.mDestination)) {
            if (cNetObject *object = mObjectTable[message.mDestination]) {
                if (mWithdrawnCount == 0 || mAwaited[message.mDestination].isEmpty()
                    || !TakeForEarlierObject(message))
                    object->EntrypointMessage(message);
            } else {
                DeliverToFreeHandle(message);
            }
        }
        if (fromBack)
            ++mBackDelivered;
        if (frontDrained)
            ++mFrontDrains;
        if (!mLocalDeletionsOnTheWay.empty() || !mLocalWithdrawalsSettling.empty())
            SettleLocalWithdrawals();
    }
    mDeliveredCount.fetch_add(1, std::memory_order_relaxed);
}

// --- the router's own methods -------------------------------------------------

void cRegistryRouter::RunList(std::vector<cNetObject *> &list, bool tick)
{
    // The run count allows for a tick delivered inside another one. Nulls left by removals stay
    // until the outermost walk ends, as an inner Compact would move entries under the outer index.
    int &runs = tick ? mTickListRuns : mTockListRuns;
    bool &dirty = tick ? mTickListDirty : mTockListDirty;
    ++runs;
    // Objects that join during the walk start with the next tick.
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        cNetObject *object = list[i];
        if (!object)
            continue;
        if (tick)
            object->ActionTick();
        else
            object->ActionTock();
    }
    if (--runs == 0 && dirty) {
        Compact(list);
        dirty = false;
    }
}

// Handles messages addressed to the router itself, called from Deliver under the registry mutex.
// mReplyMessage is shared by the replies and the tock and keeps its last values, so its fields
// have to be set afresh before each send.
void cRegistryRouter::EntrypointMessage(cZKNetMessage &message)
{
    const bool remote = message.mConnectionId != ZK_NET_LOCAL_CONNECTION;
    switch (message.mMethod) {
    case M_REG_TICK:
    case M_REG_TOCK:
    case M_TEST_PRINT_MESS_POOLS:
        if (remote) {
            // The clock and the diagnostics are this process's own business.
            ZKNET_PEER_ERROR(message.mConnectionId,
                             "Reg EntrypointMessage refused method 0x%X from remote connection %d, "
                             "Message->mSource = 0x%X",
                             message.mMethod, message.mConnectionId, message.mSource);
            return;
        }
        if (message.mMethod == M_REG_TICK) {
            const ZK_NET_DATA_SCALE outerSource = mTickSource;
            mTickSource = message.mSource;
            RunList(mTickList, true);
            mTickSource = outerSource;
            // The tock goes to the back, after everything the ticks posted.
            mReplyMessage.SetLength(0);
            mReplyMessage.mConnectionId = ZK_NET_LOCAL_CONNECTION;
            mReplyMessage.mDestination = ZK_NET_REGISTRY_ROUTER_HANDLE;
            mReplyMessage.mSource = ZK_NET_REGISTRY_ROUTER_HANDLE;
            mReplyMessage.mMethod = M_REG_TOCK;
            SendNetMessage(mReplyMessage);
        } else if (message.mMethod == M_REG_TOCK) {
            RunList(mTockList, false);
        } else {
            PrintMesspools();
        }
        return;
    case M_REG_FIND_OBJECT:
        FindObject(message);
        return;
    case M_TEST_PRINT_REGISTRY:
    case M_REG_DO_WORK:
        return;
    default:
        ZKNET_PEER_ERROR(message.mConnectionId,
                         "Reg EntrypointMessage unknown method 0x%X, Message->mSource = 0x%X, "
                         "Message->mConnectionId = 0x%X",
                         message.mMethod, message.mSource, message.mConnectionId);
        return;
    }
}

void cRegistryRouter::ReplyToAsker(const cZKNetMessage &request, ZK_NET_DATA_SCALE method)
{
    mReplyMessage.SetLength(0);
    mReplyMessage.mConnectionId = request.mConnectionId;
    mReplyMessage.mDestination = request.mSource;
    mReplyMessage.mSource = ZK_NET_REGISTRY_ROUTER_HANDLE;
    mReplyMessage.mMethod = method;
    SendNetMessage(mReplyMessage);
}

// A name without a slash is looked up here and answered at once; one with a slash names another
// unit and goes to FindOnUnit. Each refusal also sends M_REPLY_FAIL, so the asker is not left
// waiting.
void cRegistryRouter::FindObject(cZKNetMessage &message)
{
    const char *path = reinterpret_cast<const char *>(message.mData);
    // A terminator must lie within mLength before strchr and the name map can read the text as a
    // string.
    if (message.mLength == 0 || !std::memchr(path, '\0', message.mLength)) {
        ZKNET_PEER_ERROR(message.mConnectionId,
                         "Reg M_REG_FIND_OBJECT without a terminated path, Length: %d, "
                         "Message->mSource = 0x%X, Message->mConnectionId = 0x%X",
                         message.mLength, message.mSource, message.mConnectionId);
        ReplyToAsker(message, M_REPLY_FAIL);
        return;
    }

    if (const char *slash = std::strchr(path, '/')) {
        if (message.mConnectionId != ZK_NET_LOCAL_CONNECTION) {
            // A peer may only search this process; it cannot make us connect.
            ZKNET_PEER_ERROR(message.mConnectionId,
                             "Reg M_REG_FIND_OBJECT for \"%s\" from remote connection %d refused",
                             path, message.mConnectionId);
            ReplyToAsker(message, M_REPLY_FAIL);
            return;
        }
        FindOnUnit(message, slash);
        return;
    }

    const cNetObject *object = mNameMap->Find(path);
    if (!object) {
        ReplyToAsker(message, M_REPLY_FAIL);
        return;
    }
    mReplyMessage.mConnectionId = message.mConnectionId;
    mReplyMessage.mDestination = message.mSource;
    mReplyMessage.mSource = ZK_NET_REGISTRY_ROUTER_HANDLE;
    mReplyMessage.mMethod = M_REPLY_OK;
    if (ConnectionUses32BitHandles(message.mConnectionId)) {
        mReplyMessage.SetLength(4);
        mReplyMessage.PutULONG(object->GetHandle(), 0);
    } else {
        mReplyMessage.SetLength(2);
        mReplyMessage.PutUWORD(static_cast<UWORD>(object->GetHandle() & 0xFFFF), 0);
    }
    SendNetMessage(mReplyMessage);
}

// Splits at the first slash: "a/b/c" gives unit "a" and rest "b/c". The find is counted before the
// connect starts, because the callback may run inside NetworkConnectToHostAsync. For the same
// reason mFindMutex is released first: EndUnitFind locks it again, and one thread cannot take a
// std::mutex twice.
void cRegistryRouter::FindOnUnit(const cZKNetMessage &request, const char *slash)
{
    const char *path = reinterpret_cast<const char *>(request.mData);
    const std::string unit(path, static_cast<size_t>(slash - path));
    const std::string rest(slash + 1);
    {
        std::lock_guard<std::mutex> lock(mFindMutex);
        ++mPendingUnitFinds[request.mSource];
    }
    // The attempt runs elsewhere (the network connection manager's own thread):
    // this delivery, the registry lock and every other delivery go on meanwhile.
    const cZKNetMessage asked = request;
    NetworkConnectToHostAsync(unit.c_str(), [asked, rest](UWORD unitConnection) {
        AnswerUnitFind(asked, rest, unitConnection);
    });
}

// May run on another thread without the registry mutex, so it builds its own messages and leaves
// mReplyMessage alone. It looks the router up through GetRegistryRouter because the router may
// have been destroyed since the find began.
void cRegistryRouter::AnswerUnitFind(const cZKNetMessage &request, const std::string &rest,
                                     UWORD unitConnection)
{
    if (unitConnection == ZK_NET_NO_CONNECTION || unitConnection == ZK_NET_LOCAL_CONNECTION) {
        cZKNetMessage reply;
        reply.mConnectionId = request.mConnectionId;
        reply.mDestination = request.mSource;
        reply.mSource = ZK_NET_REGISTRY_ROUTER_HANDLE;
        reply.mMethod = M_REPLY_FAIL;
        SendNetMessage(reply);
    } else {
        // Forward the request itself; the unit's router answers the asker.
        cZKNetMessage forward(static_cast<ULONG>(rest.size() + 1));
        forward.PutString(rest.c_str(), 0);
        forward.mConnectionId = unitConnection;
        forward.mDestination = request.mDestination;
        // With the asker's handle kept as the source, the unit's router replies straight to the
        // asker and nothing has to be relayed here.
        forward.mSource = request.mSource;
        forward.mMethod = request.mMethod;
        NetworkSendMessageTCP(forward);
    }
    // Comes after the send, so that a local failure reply is in the buffer before the messages
    // PostWhenFindsSettled has parked.
    if (cRegistryRouter *router = GetRegistryRouter())
        router->EndUnitFind(request.mSource);
}

// Ends one find of the asker. With two pending, the first call lowers the count to 1 and returns;
// the second removes the entry and posts everything parked for that asker. The messages are
// collected under mFindMutex and posted after its release, so it is not held together with the
// buffer mutex.
void cRegistryRouter::EndUnitFind(ZK_NET_DATA_SCALE asker)
{
    std::vector<cZKNetMessage> settled;
    {
        std::lock_guard<std::mutex> lock(mFindMutex);
        const auto pending = mPendingUnitFinds.find(asker);
        if (pending == mPendingUnitFinds.end())
            return;
        if (--pending->second != 0)
            return;
        mPendingUnitFinds.erase(pending);
        const auto range = mSettledMessages.equal_range(asker);
        for (auto it = range.first; it != range.second; ++it)
            settled.push_back(it->second);
        mSettledMessages.erase(range.first, range.second);
    }
    for (const cZKNetMessage &message : settled) {
        if (AddMessageToMessageBuffer(message))
            WakeDispatchThread();
    }
}

ULONG cRegistryRouter::GetPendingUnitFinds(ZK_NET_DATA_SCALE asker) const
{
    std::lock_guard<std::mutex> lock(mFindMutex);
    const auto pending = mPendingUnitFinds.find(asker);
    return pending == mPendingUnitFinds.end() ? 0 : pending->second;
}

// The test and the parking share one lock, so the last find cannot end in between and leave the
// message parked with nobody to post it. True means posted or parked, not delivered.
bool cRegistryRouter::PostWhenFindsSettled(ZK_NET_DATA_SCALE asker, const cZKNetMessage &message)
{
    {
        std::lock_guard<std::mutex> lock(mFindMutex);
        if (mPendingUnitFinds.count(asker) != 0) {
            mSettledMessages.emplace(asker, message);
            return true;
        }
    }
    if (!AddMessageToMessageBuffer(message))
        return false;
    WakeDispatchThread();
    return true;
}

// --- process-wide router, send and lock functions -------------------------------

bool CreateRegistryRouter(const sMessagePoolConfig &pools)
{
    if (gRegistryRouter.load()) {
        ZKNET_ERROR("The registry router exists already");
        return false;
    }
    gRegistryRouter.store(new cRegistryRouter(pools));
    return true;
}

void DestroyRegistryRouter()
{
    // The pointer is cleared before the router is deleted, so code that asks for it during the
    // destructor finds none instead of a half destroyed one.
    delete gRegistryRouter.exchange(nullptr);
}

cRegistryRouter *GetRegistryRouter()
{
    return gRegistryRouter.load(std::memory_order_acquire);
}

cMessageInterceptor::~cMessageInterceptor() = default;

bool cMessageInterceptor::InterceptMessage(const cZKNetMessage &)
{
    return false;
}

void SetMessageInterceptor(cMessageInterceptor *interceptor)
{
    gMessageInterceptor.store(interceptor);
}

// Routes by connection id: the local connection goes to the router's buffer, others to the TCP
// path. True means queued or consumed by the interceptor, not delivered.
bool SendNetMessage(const cZKNetMessage &message)
{
    cRegistryRouter *router = GetRegistryRouter();
    if (!router) {
        ZKNET_ERROR("SendNetMessage without a registry router: message dropped, CID:%d, S:%d, "
                    "D:%d, M:%d",
                    message.mConnectionId, message.mSource, message.mDestination, message.mMethod);
        return false;
    }
    // Tested without the lock first, so sends take no registry lock for this when there is no
    // interceptor. It is read again under the lock because it may have been replaced or removed
    // while waiting.
    if (gMessageInterceptor.load()) {
        router->LockRegistry();
        cMessageInterceptor *interceptor = gMessageInterceptor.load();
        const bool consumed = interceptor && interceptor->InterceptMessage(message);
        router->UnlockRegistry();
        if (consumed)
            return true;
    }
    if (message.mConnectionId != ZK_NET_LOCAL_CONNECTION)
        return NetworkSendMessageTCP(message);
    return router->PostLocalMessage(message);
}

// Datagrams do not pass through the interceptor. For the local connection they join the same
// buffer as stream messages and keep their order with them.
bool SendNetDatagram(const cZKNetMessage &message)
{
    cRegistryRouter *router = GetRegistryRouter();
    if (!router) {
        ZKNET_ERROR("SendNetDatagram without a registry router: message dropped, CID:%d, S:%d, "
                    "D:%d, M:%d",
                    message.mConnectionId, message.mSource, message.mDestination, message.mMethod);
        return false;
    }
    if (message.mConnectionId != ZK_NET_LOCAL_CONNECTION)
        return NetworkSendMessageUDP(message);
    return router->PostLocalMessage(message);
}

// Pair it with UnlockRegistryRouter on the same thread. Each call looks the router up anew, so the
// same router has to exist from one to the other.
void LockRegistryRouter()
{
    if (cRegistryRouter *router = GetRegistryRouter())
        router->LockRegistry();
    else
        ZKNET_ERROR("LockRegistryRouter without a registry router");
}

void UnlockRegistryRouter()
{
    if (cRegistryRouter *router = GetRegistryRouter())
        router->UnlockRegistry();
    else
        ZKNET_ERROR("UnlockRegistryRouter without a registry router");
}

ULONG GetNumberOfBufferedMessages()
{
    const cRegistryRouter *router = GetRegistryRouter();
    return router ? router->GetNumberOfBufferedMessages() : 0;
}
