#pragma once

#include "ZKNetMessage.h"
#include "ZKNetMessagePool.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <QtCore/QVarLengthArray>

class cNetObject;
class cNetObjectHashMap;

// Handles: 0 is the router, 1 to 60000 are objects (at most 59999 in use at once).
constexpr ZK_NET_DATA_SCALE ZKNET_MAX_HANDLE = 60000;
// Room of one name in the name table: at most 63 characters and the NUL.
constexpr ULONG ZKNET_OBJECT_NAME_SIZE = 64;

// The one registry and post office of the kernel: gives every net object a
// unique handle, finds objects by name, keeps the tick and tock lists, and owns
// the message buffer whose messages the dispatch thread delivers one at a time.
//
// Locks: the registry mutex (recursive) guards the registry and is held during
// every delivery; the message-buffer mutex (recursive) guards the buffer and the
// pools and is held only for short steps, never during a delivery. Order: the
// registry mutex first, then the buffer mutex, never the other way round.
class cRegistryRouter
{
public:
    explicit cRegistryRouter(const sMessagePoolConfig &pools = sMessagePoolConfig());
    virtual ~cRegistryRouter();
    cRegistryRouter(const cRegistryRouter &) = delete;
    cRegistryRouter &operator=(const cRegistryRouter &) = delete;

    // Registration (under the registry mutex).
    bool RegisterNetworkObject(cNetObject *object, const char *name);
    void UnregisterNetworkObject(cNetObject *object);
    // Unregisters an object that peers may still send to: the connections
    // through which it was withdrawn from its publishers (0 for local ones).
    // Until each of those connections has answered a find sent after the
    // withdrawal (SettleWithdrawnHandle), whatever it sends to the handle is
    // dropped, so that nothing a peer sent to the old object reaches a new
    // one under the same handle. A connection that closes counts as answered
    // once what it sent before has been delivered; one that takes no find
    // counts as answered at once.
    //
    // Meanwhile the handle is held out of use, at most
    // ZKNET_MAX_HELD_WITHDRAWN_HANDLES of them: the next withdrawal beyond
    // that puts the handle withdrawn longest ago back on the free ring (the
    // ring hands it out only after every other free handle). A new object
    // may then get it before the answers came; what those connections send
    // to the handle before their answers is still dropped (their answers come
    // in the order of their connection, behind everything meant for the old
    // object and before anything meant for the new one). So a peer that never
    // answers holds at most that many handles, and the table never fills
    // because of it.
    // peers: count connections, in ascending order, each once.
    void UnregisterNetworkObject(cNetObject *object, const UWORD *peers, size_t count);
    // Sends those finds (to each peer's router, from the withdrawn handle);
    // call after the withdrawal messages, so that their answers come after
    // everything the peers sent before they saw the withdrawal.
    void SettleWithdrawnHandle(ZK_NET_DATA_SCALE handle);
    // Whether the handle waits for its peers' answers (held out of use or not).
    bool IsHandleWithdrawn(ZK_NET_DATA_SCALE handle) const;
    size_t GetNumberOfWithdrawnHandles() const;
    // Of those, the handles held out of use (at most
    // ZKNET_MAX_HELD_WITHDRAWN_HANDLES).
    size_t GetNumberOfHeldHandles() const;
    void AddToTickList(cNetObject *object);
    void AddToTockList(cNetObject *object);
    // Whether an object on the tick or tock list wants ticks (registry mutex held).
    bool TickListsWantTicks() const;
    ZK_NET_DATA_SCALE TakeHandle();
    void ReleaseHandle(ZK_NET_DATA_SCALE handle);
    ZK_NET_DATA_SCALE GetHandleByName(const char *name);
    const char *GetObjectName(ZK_NET_DATA_SCALE handle) const;
    // The object under handle, or null (take the registry lock around its use).
    cNetObject *GetObject(ZK_NET_DATA_SCALE handle) const;
    void LockRegistry() { mRegistryMutex.lock(); }
    void UnlockRegistry() { mRegistryMutex.unlock(); }
    bool TryLockRegistry() { return mRegistryMutex.try_lock(); }
    // Tells every registered object, in handle order.
    void ConnectionClosed(UWORD connectionId, bool flag);

    // Messages. Posting copies the message (the caller may reuse it at once)
    // and wakes the dispatch thread.
    // Whether it was buffered (false for a bad destination or full pools).
    bool PostLocalMessage(const cZKNetMessage &message);
    bool PrependLocalMessage(const cZKNetMessage &message);
    // Posts count messages in their order as one hand-off: the buffer is
    // locked once for all of them and the dispatch thread woken once. Each is
    // checked and dropped as PostLocalMessage would; returns how many were
    // buffered. The payload of a message longer than a medium pool message is
    // not copied: the pooled message takes its buffer over, and the caller's
    // message keeps its header with no buffer and no length (nothing is
    // allocated in its place).
    size_t PostLocalMessages(cZKNetMessage *messages, size_t count);
    // As PostLocalMessages, but a message the pools refuse is neither dropped
    // nor reported: the posting stops there, and the number of messages dealt
    // with (buffered, or dropped for a bad destination) is returned. The
    // caller keeps the rest and posts it again once the hold has ended (a
    // refusal always comes with a hold, see IsReceiveHeld).
    size_t PostLocalMessagesUntilRefused(cZKNetMessage *messages, size_t count);
    // The copying steps of the two above; false when the message was dropped.
    bool AddMessageToMessageBuffer(const cZKNetMessage &message);
    bool AddMessageToStartOfMessageBuffer(const cZKNetMessage &message);
    // Delivers every buffered message while running (the dispatch loop's body).
    void ProcessMessageBuffer();
    void DeliverMessage(cZKNetMessage &message);
    void EntrypointMessage(cZKNetMessage &message);
    ULONG GetNumberOfBufferedMessages() const { return mBufferedCount.load(); }
    void SetRunning(bool running);
    bool IsRunning() const { return mRunning.load(); }

    // Finds for "unit/object" paths whose connection attempt has not ended yet,
    // asked by asker. Such a find is answered (forwarded to the unit, or
    // M_REPLY_FAIL) from the thread the attempt ends on, after the delivery
    // that asked has returned.
    ULONG GetPendingUnitFinds(ZK_NET_DATA_SCALE asker) const;
    // Puts message at the end of the buffer once every unit find of asker
    // that is pending now has been answered (at once when there is none), so
    // that it arrives after a local M_REPLY_FAIL of those finds. False when the
    // pools refused it.
    bool PostWhenFindsSettled(ZK_NET_DATA_SCALE asker, const cZKNetMessage &message);

    // Flow control of received messages. While held (a pool has reached
    // ZKNET_POOL_HOLD_PERCENT of its maximum) connections stop reading their
    // sockets; once every pool is below ZKNET_POOL_RESUME_PERCENT the hold ends
    // and the resume hook runs (on the thread that returned the message, with
    // no lock of the router held). Readable from any thread.
    bool IsReceiveHeld() const { return mReceiveHeld.load(); }
    typedef void (*tReceiveResumed)();
    static void SetReceiveResumedHook(tReceiveResumed hook);

    // Messages for destination that were dropped because the pools were full,
    // since the router was made (any thread).
    unsigned long long GetDroppedMessageCount(ZK_NET_DATA_SCALE destination) const;

    // Appends the listing of the waiting messages to "Messpools.txt".
    void PrintMesspools();

    // Deliveries completed so far (lets the tick driver tell a stalled dispatch
    // thread from lost ticks).
    unsigned long long GetNumberOfDeliveredMessages() const
    {
        return mDeliveredCount.load(std::memory_order_relaxed);
    }
    // While the tick list runs: the source of the M_REG_TICK being handled
    // (ZK_NET_NO_HANDLE otherwise). Read under the registry mutex.
    ZK_NET_DATA_SCALE GetTickSource() const { return mTickSource; }

    const cZKNetMessagePool &GetMessagePool() const { return *mMessagePool; }
    const cNetObjectHashMap &GetNameMap() const { return *mNameMap; }

    // Extra lines of the one-time pools-full report (the system builder's state).
    // Runs on the posting thread, outside the buffer mutex.
    typedef void (*tPoolsFullReport)();
    static void SetPoolsFullReport(tPoolsFullReport report);

private:
    bool AddMessage(const cZKNetMessage &message, bool atFront);
    size_t PostInOrder(cZKNetMessage *messages, size_t count, bool stopWhenRefused);
    bool PostMessage(const cZKNetMessage &message, bool atFront);
    // Whether the destination is a handle; reports it when not.
    bool CheckDestination(const cZKNetMessage &message);
    void ReportPoolsFull(const cZKNetMessage &message);
    // With the buffer mutex held: counts a message the pools refused.
    void CountDroppedLocked(const cZKNetMessage &message);
    // With the buffer mutex held, after a message was taken from the pools:
    // starts the hold when a pool has reached its hold level.
    void CheckHoldLocked();
    // With the buffer mutex held, after a message was returned: whether the
    // hold has just ended (the caller runs the resume hook).
    bool CheckResumeLocked();
    void RunResumeHook();
    void FindObject(cZKNetMessage &message);
    void ReplyToAsker(const cZKNetMessage &request, ZK_NET_DATA_SCALE method);
    void FindOnUnit(const cZKNetMessage &request, const char *slash);
    static void AnswerUnitFind(const cZKNetMessage &request, const std::string &rest,
                               UWORD unitConnection);
    void EndUnitFind(ZK_NET_DATA_SCALE asker);
    // A message for a handle without an object: the answer that frees a
    // withdrawn handle, or dropped.
    void DeliverToFreeHandle(const cZKNetMessage &message);
    // A message for a live object under a handle that waits for answers
    // still: whether it was taken here (an answer, or dropped as meant for
    // the handle's earlier object).
    bool TakeForEarlierObject(const cZKNetMessage &message);
    // One answer of the connection for the withdrawn handle: the handle is
    // free once every connection it waits for has answered.
    void CountAnswer(ZK_NET_DATA_SCALE handle, UWORD connectionId);
    // Whether the withdrawn handle waits for an answer of the connection.
    bool AwaitsAnswerOf(ZK_NET_DATA_SCALE handle, UWORD connectionId) const;
    // Holds a withdrawn handle out of use, and puts the one held longest
    // back on the ring when that makes too many.
    void HoldWithdrawnHandle(ZK_NET_DATA_SCALE handle);
    void UnholdWithdrawnHandle(ZK_NET_DATA_SCALE handle);
    // DeliverMessage for a message taken from the buffer: fromBack when it was
    // put at the back, frontDrained when it was the last one waiting at the
    // front. Counts it for the local withdrawals.
    void Deliver(cZKNetMessage &message, bool fromBack, bool frontDrained);
    // Counts the local connection's answer for every withdrawal whose
    // messages, and everything posted before they were delivered, have been
    // delivered (registry mutex held).
    void SettleLocalWithdrawals();
    void RunList(std::vector<cNetObject *> &list, bool tick);
    static void RemoveFirst(std::vector<cNetObject *> &list, const cNetObject *object,
                            bool iterating);
    static void Compact(std::vector<cNetObject *> &list);

    mutable std::recursive_mutex mRegistryMutex;
    mutable std::recursive_mutex mBufferMutex;

    // --- guarded by the registry mutex ---
    std::unique_ptr<cNetObjectHashMap> mNameMap;
    std::unique_ptr<char[]> mNameTable; // entry h at (h - 1) * ZKNET_OBJECT_NAME_SIZE
    std::vector<cNetObject *> mObjectTable; // index h, 0 unused
    std::vector<ZK_NET_DATA_SCALE> mSlots; // the free-handle ring
    ULONG mSlotsHead = 0;
    ULONG mSlotsTail = 0;
    std::vector<cNetObject *> mTickList;
    std::vector<cNetObject *> mTockList;
    int mTickListRuns = 0; // > 0 while the tick list is being walked
    int mTockListRuns = 0;
    bool mTickListDirty = false; // entries were cleared during a walk
    bool mTockListDirty = false;
    ZK_NET_DATA_SCALE mTickSource = ZK_NET_NO_HANDLE;
    cZKNetMessage mReplyMessage;
    // Index h: the connections whose answers withdrawn handle h waits for and
    // how many answers of each (a handle withdrawn again before its
    // connection answered waits for two); empty when h waits for none.
    struct sAwaited
    {
        UWORD mConnection;
        ULONG mAnswers;
    };
    std::vector<QVarLengthArray<sAwaited, 1>> mAwaited;
    size_t mWithdrawnCount = 0; // handles with a non-empty mAwaited entry
    // The connections of the withdrawals whose finds SettleWithdrawnHandle
    // sends (handle, connection).
    QVarLengthArray<std::pair<ZK_NET_DATA_SCALE, UWORD>, 8> mUnsettled;
    cZKNetMessage mFindMessage;
    // Withdrawn handles held out of use, oldest first (hold serial, handle),
    // and each handle's serial (0: not held). An entry whose serial is no
    // longer its handle's is stale: skipped, and dropped when they pile up.
    std::deque<std::pair<unsigned long long, ZK_NET_DATA_SCALE>> mHeldQueue;
    std::vector<unsigned long long> mHeldSerials;
    size_t mHeldCount = 0;
    unsigned long long mLastHoldSerial = 0;
    // Withdrawals from local publishers, in their order: stage one waits for
    // the delivery of the messages put at the back up to mPosted (the
    // withdrawal messages), stage two for that of the messages waiting once
    // they were delivered (mPosted then, and the ones at the front when
    // mNeedsFrontDrain: until mFrontDrains has moved on).
    struct sLocalWithdrawal
    {
        unsigned long long mPosted;
        unsigned long long mFrontDrains;
        ZK_NET_DATA_SCALE mHandle;
        bool mNeedsFrontDrain;
    };
    std::deque<sLocalWithdrawal> mLocalDeletionsOnTheWay;
    std::deque<sLocalWithdrawal> mLocalWithdrawalsSettling;
    // Messages taken from the buffer and delivered that had been put at its
    // back, and the times the last message put at its front was delivered.
    unsigned long long mBackDelivered = 0;
    unsigned long long mFrontDrains = 0;
    // Connections to which a find could not be sent, told once until one can.
    std::set<UWORD> mConnectionsTakingNoFinds;

    // --- guarded by the message-buffer mutex ---
    std::deque<cZKNetMessage *> mMessageBuffer;
    // Messages ever put at the back, and those put at the front waiting still
    // (they lie before all the others).
    unsigned long long mBackPosted = 0;
    ULONG mFrontWaiting = 0;
    std::unique_ptr<cZKNetMessagePool> mMessagePool;
    bool mPoolsFullReported = false;
    // Levels of the small and medium pools (messages out) and of the large
    // pool (bytes out) at which the hold starts and below which it ends; 0
    // for a pool without a maximum.
    struct sPoolLevels
    {
        ULONG mSmall = 0;
        ULONG mMedium = 0;
        ULONG mLargeBytes = 0;
    };
    sPoolLevels mHoldLevels;
    sPoolLevels mResumeLevels;
    std::map<ZK_NET_DATA_SCALE, unsigned long long> mDroppedFor;

    // --- guarded by the find mutex (taken alone, or innermost) ---
    mutable std::mutex mFindMutex;
    std::map<ZK_NET_DATA_SCALE, ULONG> mPendingUnitFinds;
    std::multimap<ZK_NET_DATA_SCALE, cZKNetMessage> mSettledMessages;

    // Readable without a lock (the tick driver and the dispatch thread's sleep
    // check read them).
    std::atomic<ULONG> mBufferedCount {0};
    std::atomic<bool> mRunning {true};
    std::atomic<bool> mReceiveHeld {false};
    // Messages dropped for full pools, all destinations together (lets the
    // count of one destination be read without a lock while there are none).
    std::atomic<unsigned long long> mDroppedTotal {0};
    std::atomic<unsigned long long> mDeliveredCount {0};
};

// The process-wide router: explicit creation and deletion (on the main thread,
// with no dispatch thread running), so a test can build a kernel of its own.
bool CreateRegistryRouter(const sMessagePoolConfig &pools = sMessagePoolConfig());
void DestroyRegistryRouter();
cRegistryRouter *GetRegistryRouter();

// Offered every stream send first; returns true when it consumed the message.
class cMessageInterceptor
{
public:
    virtual ~cMessageInterceptor();
    virtual bool InterceptMessage(const cZKNetMessage &message);
};
void SetMessageInterceptor(cMessageInterceptor *interceptor);

// Send functions (any thread): connection id 0 goes to the local router, any
// other id to the network. The message is copied at once. Whether it was
// buffered or queued for sending (an intercepted message counts as sent).
bool SendNetMessage(const cZKNetMessage &message);
bool SendNetDatagram(const cZKNetMessage &message);

// Code on threads other than the dispatch thread brackets every use of net
// objects with these (the router's registry mutex, recursive).
void LockRegistryRouter();
void UnlockRegistryRouter();

// The router's buffered-message count (0 without a router).
ULONG GetNumberOfBufferedMessages();
