/*
 * Finds the connection id and handle for a path and hands them over through ObjectFound. StartSeek
 * tries the cache first and otherwise sends a find to the registry router; replies come back
 * through EntrypointMessage and HandleAnswer to Accept. Cache hits and bad paths are posted as
 * messages to the object itself, so they take the same way back. Giving up a request that has been
 * sent starts a drain of two markers, which settles whether its answer has passed or is still owed
 * by a unit. A new request waits until that drain has ended.
 */
#include "ZKNetSeekObject.h"

#include "ZKNetDispatchWake.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

#include <cstring>

namespace {

// The unit part of a path: the text before the first slash; "" for a local name.
std::string UnitOf(const char *path)
{
    // Only the first slash counts: "a/b/c" gives "a".
    const char *slash = std::strchr(path, '/');
    return slash ? std::string(path, static_cast<size_t>(slash - path)) : std::string();
}

// FNV-1a over the path.
ULONG HashOf(const char *path)
{
    // The hash is only a filter. LookUp still compares the names, so two paths with the same hash
    // cannot be mixed up.
    ULONG hash = 2166136261u;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(path); *c; ++c)
        hash = (hash ^ *c) * 16777619u;
    return hash;
}

void CopyBounded(char *target, const char *source)
{
    // At most 127 characters are taken, so the NUL still fits at index 127 when the source is
    // longer.
    const size_t length = ::strnlen(source, ZKNET_PATH_SIZE - 1);
    std::memcpy(target, source, length);
    target[length] = '\0';
}

} // namespace

// --- the cache ------------------------------------------------------------------

sSeekCacheEntry::sSeekCacheEntry()
    : mConnectionId(ZK_NET_NO_CONNECTION)
    , mHandle(ZK_NET_NO_HANDLE)
    , mValid(false)
    , mNameHash(HashOf(""))
{
    mName[0] = '\0';
}

// With size 0 nothing is allocated: Add and LookUp return before they touch the arrays, and the
// loop of Invalidate does not run.
cSeekCache::cSeekCache(UWORD size)
    : mSize(size)
    , mEntries(size > 0 ? new sSeekCacheEntry[size] : nullptr)
    , mHashes(size > 0 ? new ULONG[size] : nullptr)
{
    // mHashes[i] must equal mEntries[i].mNameHash at all times, as LookUp passes over an entry on
    // the strength of mHashes alone.
    for (UWORD i = 0; i < size; ++i)
        mHashes[i] = mEntries[i].mNameHash;
}

cSeekCache::~cSeekCache()
{
    delete[] mHashes;
    delete[] mEntries;
}

void cSeekCache::Add(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle)
{
    if (mSize == 0 || !path)
        return;
    sSeekCacheEntry &entry = mEntries[mInsertIndex];
    CopyBounded(entry.mName, path);
    // Taken from the stored copy and not from path, so that hash and name agree even when the copy
    // was cut.
    entry.mNameHash = HashOf(entry.mName);
    mHashes[mInsertIndex] = entry.mNameHash;
    entry.mConnectionId = connectionId;
    entry.mHandle = handle;
    entry.mValid = true;
    // With four entries the index runs 0, 1, 2, 3, 0, so the next entry to be written is the
    // oldest one.
    mInsertIndex = static_cast<UWORD>((mInsertIndex + 1) % mSize);
}

// Goes once round the ring, starting at mLastHit, so asking again for the same path ends at the
// first step. If a path is in the ring twice, the entry met first on this walk is returned.
bool cSeekCache::LookUp(const char *path, UWORD *connectionId, ZK_NET_DATA_SCALE *handle)
{
    if (mSize == 0 || !path)
        return false;
    const ULONG hash = HashOf(path);
    UWORD index = mLastHit;
    // With four entries and a last hit at 2 the order is 2, 3, 0, 1.
    for (UWORD i = 0; i < mSize;
         ++i, index = static_cast<UWORD>(index + 1 == mSize ? 0 : index + 1)) {
        if (mHashes[index] != hash)
            continue;
        const sSeekCacheEntry &entry = mEntries[index];
        // Invalidate leaves name and hash in place, so a matching entry may still be one that must
        // not be used.
        if (entry.mValid && std::strcmp(entry.mName, path) == 0) {
            if (connectionId)
                *connectionId = entry.mConnectionId;
            if (handle)
                *handle = entry.mHandle;
            mLastHit = index;
            return true;
        }
    }
    return false;
}

void cSeekCache::Invalidate(UWORD connectionId)
{
    for (UWORD i = 0; i < mSize; ++i) {
        // Only the flag changes. The entry keeps its place, and mInsertIndex does not move, so the
        // slot is filled again when the ring comes round to it.
        if (connectionId == ZK_NET_NO_CONNECTION || mEntries[i].mConnectionId == connectionId)
            mEntries[i].mValid = false;
    }
}

// --- the seek object ------------------------------------------------------------------

cSeekObject::cSeekObject(const char *name, ZK_NET_DATA_SCALE numberOfParameters, bool tick,
                         UWORD seekCacheSize)
    : cNetObject(name, numberOfParameters, tick, false)
    , mSeekCache(seekCacheSize > 0 ? new cSeekCache(seekCacheSize) : nullptr)
    , mCacheSize(seekCacheSize)
{
    mSeekPath[0] = '\0';
}

cSeekObject::~cSeekObject()
{
    delete mSeekCache;
    mSeekCache = nullptr;
}

void cSeekObject::InvalidateSeekCache(UWORD connectionId)
{
    if (mSeekCache)
        mSeekCache->Invalidate(connectionId);
}

// StartSeek calls this as a virtual method, so a derived class can answer from elsewhere, as
// cSystemBuilder does for local names. Without a cache every lookup is a miss.
bool cSeekObject::LookUpSeekCache(const char *path, UWORD *connectionId, ZK_NET_DATA_SCALE *handle)
{
    return mSeekCache && mSeekCache->LookUp(path, connectionId, handle);
}

void cSeekObject::AddToSeekCache(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle)
{
    if (mSeekCache)
        mSeekCache->Add(path, connectionId, handle);
}

ULONG cSeekObject::GetOwedAnswers(const std::string &host) const
{
    // EndDrain adds a host with its first debt and HandleAnswer erases it with the last, so a host
    // that is not in the map owes 0.
    const auto found = mOwedAnswers.find(host);
    return found == mOwedAnswers.end() ? 0 : found->second;
}

// On false mSeekPath still holds text that can be passed on, empty for a null path and the first
// 127 characters for a long one. Accept hands that text to ObjectFound with the failure.
bool cSeekObject::CopyPath(const char *path)
{
    if (!path) {
        ZKNET_ERROR("Seek without a path by \"%s\"", NameText());
        mSeekPath[0] = '\0';
        return false;
    }
    // Reads no further than 128 characters: 127 pass, 128 or more do not. The strcpy below relies
    // on this.
    if (::strnlen(path, ZKNET_PATH_SIZE) >= ZKNET_PATH_SIZE) {
        CopyBounded(mSeekPath, path);
        ZKNET_ERROR("Seek path longer than %d characters by \"%s\": \"%s...\"",
                    static_cast<int>(ZKNET_PATH_SIZE - 1), NameText(), mSeekPath);
        return false;
    }
    std::strcpy(mSeekPath, path);
    return true;
}

bool cSeekObject::Seek(const char *path)
{
    if (mSeekOutstanding)
        return true;
    StartSeek(path);
    return false;
}

void cSeekObject::StartSeek(const char *path)
{
    // Whatever was outstanding is given up first, so that its answer cannot
    // be taken for this one.
    if (mSeekOutstanding)
        AbandonSeek();
    if (!CopyPath(path)) {
        // Answered like any other seek: later, on the dispatch thread.
        mSeekHost.clear();
        mSeekOutstanding = true;
        PostOwnReply(ZK_NET_LOCAL_CONNECTION, ZK_NET_NO_HANDLE, false, false);
        return;
    }
    // Must come after AbandonSeek, which copies the old mSeekHost to remember which unit the
    // abandoned request went to.
    mSeekHost = UnitOf(mSeekPath);
    mSeekOutstanding = true;
    UWORD connectionId = ZK_NET_NO_CONNECTION;
    ZK_NET_DATA_SCALE handle = ZK_NET_NO_HANDLE;
    if (LookUpSeekCache(mSeekPath, &connectionId, &handle)) {
        // A hit is posted even while a drain runs. A reply of the object to itself is known by its
        // source and tag, so it is not taken for the abandoned answer.
        PostOwnReply(connectionId, handle, true, false);
        return;
    }
    // Set even when the request is held back, because EndDrain sends it only if the seek still
    // awaits the router.
    mAwait = AWAIT_ROUTER;
    if (mDrainPhase != 0) {
        mStartAfterDrain = true; // sent once the abandoned request is settled
        return;
    }
    SendRequest();
}

bool cSeekObject::SeekLocalFirst(const char *path)
{
    if (mSeekOutstanding)
        return true;
    // The length is tested here because the strcpy below has no bound. A path that fails the
    // tests, or a name the router does not know, falls through to StartSeek, which reports or
    // seeks it.
    cRegistryRouter *router = GetRegistryRouter();
    if (router && path && !std::strchr(path, '/')
        && ::strnlen(path, ZKNET_PATH_SIZE) < ZKNET_PATH_SIZE) {
        const ZK_NET_DATA_SCALE handle = router->GetHandleByName(path);
        if (handle != ZK_NET_NO_HANDLE) {
            std::strcpy(mSeekPath, path);
            mSeekHost.clear();
            // No AbandonSeek is needed before this: the test at the top has shown that nothing is
            // outstanding.
            mSeekOutstanding = true;
            PostOwnReply(ZK_NET_LOCAL_CONNECTION, handle, true, true);
            return false;
        }
    }
    StartSeek(path);
    return false;
}

void cSeekObject::SendFindObject(const char *path)
{
    if (!path || ::strnlen(path, ZKNET_PATH_SIZE) >= ZKNET_PATH_SIZE) {
        ZKNET_ERROR("SendFindObject by \"%s\" needs a path of at most %d characters", NameText(),
                    static_cast<int>(ZKNET_PATH_SIZE - 1));
        return;
    }
    // The length includes the NUL, so "abc" makes a message of 4 bytes.
    mControlMessage.SetLength(static_cast<ULONG>(std::strlen(path) + 1));
    mControlMessage.PutString(path, 0);
    mControlMessage.mConnectionId = ZK_NET_LOCAL_CONNECTION;
    mControlMessage.mDestination = ZK_NET_REGISTRY_ROUTER_HANDLE;
    mControlMessage.mSource = mHandle;
    mControlMessage.mMethod = M_REG_FIND_OBJECT;
    SendNetMessage(mControlMessage);
}

void cSeekObject::SendRequest()
{
    mAwait = AWAIT_ROUTER;
    SendFindObject(mSeekPath);
}

void cSeekObject::PostOwnReply(UWORD connectionId, ZK_NET_DATA_SCALE handle, bool found,
                               bool atFront)
{
    // The tag is one byte and wraps from 255 to 0. It only has to differ from the tags of replies
    // that are still in the buffer.
    ++mReplyTag;
    mReplyMessage.mConnectionId = connectionId;
    mReplyMessage.mDestination = mHandle;
    mReplyMessage.mSource = mHandle;
    if (found) {
        mReplyMessage.mMethod = M_REPLY_OK;
        // The handle has the width used on its connection and the tag follows it: 4 + 1 = 5 bytes
        // or 2 + 1 = 3. Accept gets the width back as length minus 1. A failure holds the tag
        // alone.
        if (ConnectionUses32BitHandles(connectionId)) {
            mReplyMessage.SetLength(5);
            mReplyMessage.PutULONG(handle, 0);
        } else {
            mReplyMessage.SetLength(3);
            mReplyMessage.PutUWORD(static_cast<UWORD>(handle & 0xFFFF), 0);
        }
    } else {
        mReplyMessage.mMethod = M_REPLY_FAIL;
        mReplyMessage.SetLength(1);
    }
    mReplyMessage.PutUBYTE(mReplyTag, mReplyMessage.mLength - 1);
    // IsOwnReply compares an incoming message with these two and the tag, so they must describe
    // the reply posted last.
    mReplyConnection = connectionId;
    mReplyLength = mReplyMessage.mLength;
    mAwait = AWAIT_SELF;
    cRegistryRouter *router = GetRegistryRouter();
    if (!router) {
        ZKNET_ERROR("Seek by \"%s\" without a registry router", NameText());
        return;
    }
    if (atFront)
        router->PrependLocalMessage(mReplyMessage);
    else
        router->PostLocalMessage(mReplyMessage);
}

// --- giving a seek up ---------------------------------------------------------------

void cSeekObject::AbandonSeek()
{
    // Worked out before the flags are cleared. Only a request that was really sent can leave an
    // answer behind: a held back one was never sent, and a reply to itself is dropped by its tag.
    const bool requestInFlight = mSeekOutstanding && mAwait == AWAIT_ROUTER && !mStartAfterDrain;
    mSeekOutstanding = false;
    mStartAfterDrain = false;
    mAwait = AWAIT_NONE;
    if (!requestInFlight || mDrainPhase != 0)
        return;
    // A new tag makes markers of an earlier drain worthless, as HandleMarker ignores them.
    ++mDrainTag;
    mDrainHost = mSeekHost;
    mDrainAnswered = false;
    mDrainPhase = 1;
    // Without a marker no message would ever end the drain, and the next request would wait for
    // good.
    if (!PostMarker(1))
        EndDrain();
}

bool cSeekObject::PostMarker(UBYTE phase)
{
    cRegistryRouter *router = GetRegistryRouter();
    // The marker is addressed to the object's own handle, so it cannot come back before there is
    // one.
    if (!router || mHandle == ZK_NET_NO_HANDLE)
        return false;
    cZKNetMessage marker(2);
    marker.PutUBYTE(mDrainTag, 0);
    marker.PutUBYTE(phase, 1);
    marker.mConnectionId = ZK_NET_LOCAL_CONNECTION;
    marker.mDestination = mHandle;
    marker.mSource = mHandle;
    marker.mMethod = M_REG_DO_WORK;
    // The second marker also waits until the router has answered every find
    // of this object whose unit connection is still being made: a local
    // M_REPLY_FAIL of the abandoned request then arrives before it.
    const bool posted = phase == 1 ? router->AddMessageToMessageBuffer(marker)
                                   : router->PostWhenFindsSettled(mHandle, marker);
    if (!posted) {
        ZKNET_ERROR("Seek object \"%s\" could not settle an abandoned seek", NameText());
        return false;
    }
    // The first marker may be posted from a caller's thread while the dispatch thread sleeps. The
    // second is posted while a message is being handled, when that thread is awake.
    if (phase == 1)
        WakeDispatchThread();
    return true;
}

bool cSeekObject::IsMarker(const cZKNetMessage &message) const
{
    return message.mMethod == M_REG_DO_WORK && message.mConnectionId == ZK_NET_LOCAL_CONNECTION
        && message.mSource == mHandle && message.mLength == 2;
}

void cSeekObject::HandleMarker(const cZKNetMessage &message)
{
    // Tag and phase must both fit, so a marker left from a drain that ended early changes nothing.
    if (mDrainPhase == 0 || message.GetUBYTE(0) != mDrainTag || message.GetUBYTE(1) != mDrainPhase)
        return;
    if (mDrainPhase == 1) {
        // The abandoned request has been handled by the router; what it
        // answered locally is in the buffer before the second marker.
        mDrainPhase = 2;
        if (!PostMarker(2))
            EndDrain();
        return;
    }
    EndDrain();
}

void cSeekObject::EndDrain()
{
    // Cleared before SendRequest, because HandleAnswer gives no answer to the current seek while a
    // drain is on.
    mDrainPhase = 0;
    // Not answered here: the router forwarded it, and its unit answers later.
    if (!mDrainAnswered && !mDrainHost.empty())
        ++mOwedAnswers[mDrainHost];
    mDrainHost.clear();
    if (mStartAfterDrain) {
        mStartAfterDrain = false;
        if (mSeekOutstanding && mAwait == AWAIT_ROUTER)
            SendRequest();
    }
}

void cSeekObject::ForgetConnection(UWORD connectionId, const std::string &host)
{
    InvalidateSeekCache(connectionId);
    if (host.empty())
        return;
    // What that connection still owed is lost with it.
    mOwedAnswers.erase(host);
    // With no host EndDrain counts no debt for the closed unit, and only an answer over the local
    // connection can still settle the drain.
    if (mDrainPhase != 0 && mDrainHost == host)
        mDrainHost.clear();
}

// --- answers -----------------------------------------------------------------------

void cSeekObject::EntrypointMessage(cZKNetMessage &message)
{
    switch (message.mMethod) {
    case M_REPLY_OK:
    case M_REPLY_FAIL:
        // Replies end here even when HandleAnswer drops them; the base class does not see them.
        HandleAnswer(message);
        return;
    case M_REG_DO_WORK:
        if (IsMarker(message)) {
            HandleMarker(message);
            return;
        }
        break;
    default:
        break;
    }
    cNetObject::EntrypointMessage(message);
}

bool cSeekObject::IsOwnReply(const cZKNetMessage &message) const
{
    // The length is tested before the last byte is read, so an empty message cannot give an index
    // below 0.
    return mSeekOutstanding && mAwait == AWAIT_SELF && message.mConnectionId == mReplyConnection
        && message.mLength == mReplyLength && message.mLength >= 1
        && message.GetUBYTE(message.mLength - 1) == mReplyTag;
}

bool cSeekObject::ComesFromAskedConnection(const cZKNetMessage &message,
                                           const std::string &host) const
{
    if (mSeekHost.empty())
        return message.mConnectionId == ZK_NET_LOCAL_CONNECTION;
    // The local router answers itself only when it cannot reach the unit.
    if (message.mConnectionId == ZK_NET_LOCAL_CONNECTION)
        return message.mMethod == M_REPLY_FAIL;
    return host == mSeekHost;
}

void cSeekObject::HandleAnswer(cZKNetMessage &message)
{
    // The tests below depend on their order: own replies are sorted out by source, then debts are
    // paid, then a drain takes its answer, and only what is left can belong to the current seek.
    if (mHandle != ZK_NET_NO_HANDLE && message.mSource == mHandle) {
        if (IsOwnReply(message))
            Accept(message, true);
        return; // otherwise a reply of a seek given up
    }
    if (message.mSource != ZK_NET_REGISTRY_ROUTER_HANDLE)
        return; // not an answer to a find
    std::string host;
    if (message.mConnectionId != ZK_NET_LOCAL_CONNECTION) {
        host = NetworkGetHostName(message.mConnectionId);
        // A unit answers in the order it was asked: its first answers belong
        // to requests given up earlier.
        const auto owed = mOwedAnswers.find(host);
        // With 2 owed, the next two answers from that unit are dropped and the third is looked at.
        // An answer that pays a debt does not count as the answer to the request being drained.
        if (owed != mOwedAnswers.end()) {
            if (--owed->second == 0)
                mOwedAnswers.erase(owed);
            return;
        }
    }
    if (mDrainPhase != 0) {
        // Only the abandoned request is in flight: this is its answer.
        if (message.mConnectionId == ZK_NET_LOCAL_CONNECTION
            || (!mDrainHost.empty() && host == mDrainHost))
            mDrainAnswered = true;
        return;
    }
    if (!mSeekOutstanding || mAwait != AWAIT_ROUTER)
        return;
    if (!ComesFromAskedConnection(message, host))
        return;
    Accept(message, false);
}

void cSeekObject::Accept(cZKNetMessage &message, bool ownReply)
{
    // Cleared before ObjectFound is called, otherwise a Seek made from there would return busy and
    // do nothing.
    mSeekOutstanding = false;
    mAwait = AWAIT_NONE;
    // ObjectFound may start the next seek at once, which reuses the seek path.
    char path[ZKNET_PATH_SIZE];
    std::memcpy(path, mSeekPath, sizeof(path));
    const UWORD connectionId = message.mConnectionId;
    if (message.mMethod == M_REPLY_FAIL) {
        ObjectFound(path, ZK_NET_NO_CONNECTION, ZK_NET_NO_HANDLE);
        return;
    }
    // The object's own reply tells its width by its length, 5 giving 4 and 3 giving 2. In a
    // router's answer the width follows from the connection.
    const ULONG width
        = ownReply ? message.mLength - 1 : (ConnectionUses32BitHandles(connectionId) ? 4u : 2u);
    if (message.mLength < width) {
        ZKNET_ERROR("M_REPLY_OK for \"%s\" too short: %d bytes, ConnId: %d", path, message.mLength,
                    connectionId);
        ObjectFound(path, ZK_NET_NO_CONNECTION, ZK_NET_NO_HANDLE);
        return;
    }
    const ZK_NET_DATA_SCALE handle = width == 4 ? message.GetULONG(0) : message.GetUWORD(0);
    // An own reply is not added, since a cache hit would then fill a second slot with the same
    // path. An answer with bytes beyond the handle is used but not kept.
    if (!ownReply && mSeekCache && message.mLength == width)
        AddToSeekCache(path, connectionId, handle);
    ObjectFound(path, connectionId, handle);
}

void cSeekObject::ConnectionClosed(UWORD connectionId, bool flag)
{
    cNetObject::ConnectionClosed(connectionId, flag);
    // Both keys are needed: cache entries are found by connection id, owed answers by host name.
    ForgetConnection(connectionId, NetworkGetHostName(connectionId));
}
