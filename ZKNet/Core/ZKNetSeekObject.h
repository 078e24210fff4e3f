#pragma once

#include "ZKNetMessage.h"
#include "ZKNetNetObject.h"

#include <map>
#include <string>

// Room of one path: at most 127 characters and the NUL. A path is an object
// name (an object of this process) or a unit name, a slash and an object name
// (an object on that unit).
constexpr ULONG ZKNET_PATH_SIZE = 128;

// One remembered answer.
struct sSeekCacheEntry
{
    sSeekCacheEntry();

    char mName[ZKNET_PATH_SIZE];
    UWORD mConnectionId;
    ZK_NET_DATA_SCALE mHandle;
    bool mValid;
    ULONG mNameHash; // lets a lookup skip most names without comparing them
};

// A ring of recent seek answers. Add overwrites the oldest entry (there is no
// duplicate check); LookUp starts where the last hit was.
class cSeekCache
{
public:
    explicit cSeekCache(UWORD size);
    ~cSeekCache();
    cSeekCache(const cSeekCache &) = delete;
    cSeekCache &operator=(const cSeekCache &) = delete;

    void Add(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle);
    bool LookUp(const char *path, UWORD *connectionId, ZK_NET_DATA_SCALE *handle);
    // The entries of that connection, or every entry for ZK_NET_NO_CONNECTION,
    // stop matching.
    void Invalidate(UWORD connectionId);

    UWORD GetSize() const { return mSize; }

private:
    UWORD mSize;
    sSeekCacheEntry *mEntries;
    // The entries' name hashes side by side, so that a lookup passes over the
    // entries of other names without touching them.
    ULONG *mHashes;
    UWORD mInsertIndex = 0;
    UWORD mLastHit = 0;
};

// A net object that turns a path into the connection id and handle under
// which the named object is reached. Seek asks the registry router (which
// forwards "unit/object" paths to that unit); the answer arrives later, on the
// dispatch thread, through ObjectFound, also when it comes from the cache, and
// never inside the call that asked. Not found is ZK_NET_NO_CONNECTION with
// ZK_NET_NO_HANDLE.
//
// Only real answers are taken: M_REPLY_OK / M_REPLY_FAIL from the router
// (source 0) over the connection the seek asked, that is connection 0 for an
// object name and the unit's own connection for "unit/object" (the local router
// may still answer M_REPLY_FAIL itself when it cannot reach the unit).
//
// Answers carry no tag, so an abandoned seek (AbandonSeek) must not leave an
// answer behind that a later seek would take for its own: the seek object
// first lets the dispatch thread deliver whatever the router answers locally
// to the abandoned request, holding a new request back meanwhile, and counts
// the answers a unit still owes for forwarded requests; those are dropped as
// they arrive. A unit's debts end when its connection closes.
//
// Locking: the seek object has no lock of its own. Its state is used on the
// dispatch thread (answers), on the thread that closes a connection and on the
// caller's thread (Seek); callers serialise these, either with the router's
// registry lock or, as the system builder does, with a lock of their own taken
// around every entry point.
class cSeekObject : public cNetObject
{
public:
    cSeekObject(const char *name, ZK_NET_DATA_SCALE numberOfParameters, bool tick,
                UWORD seekCacheSize);
    ~cSeekObject() override;

    void EntrypointMessage(cZKNetMessage &message) override;
    void ConnectionClosed(UWORD connectionId, bool flag) override;

    // The answer to a seek (on the dispatch thread).
    virtual void ObjectFound(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle) = 0;
    virtual void InvalidateSeekCache(UWORD connectionId);
    virtual bool LookUpSeekCache(const char *path, UWORD *connectionId, ZK_NET_DATA_SCALE *handle);
    virtual void AddToSeekCache(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle);
    // Number of cache entries; 0 when the object keeps no cache.
    UWORD GetSeekCacheSize() const { return mCacheSize; }

    // Returns true (busy) and does nothing while a seek is outstanding;
    // otherwise starts one and returns false.
    bool Seek(const char *path);
    // Starts a seek whatever the state.
    void StartSeek(const char *path);
    // As Seek, but a name without a slash is looked up in the local router
    // first; a hit is answered through a reply put at the front of the buffer.
    bool SeekLocalFirst(const char *path);
    // Sends the find request without starting a seek: its answer is taken only
    // by a seek that is outstanding when it arrives.
    void SendFindObject(const char *path);

    bool IsSeekOutstanding() const { return mSeekOutstanding; }
    const char *GetSeekPath() const { return mSeekPath; }
    // Answers that the unit under host still owes for abandoned seeks.
    ULONG GetOwedAnswers(const std::string &host) const;

protected:
    // Gives the outstanding seek up: its answer, should it still come, is
    // dropped. A new seek may start at once.
    void AbandonSeek();
    // A connection has closed: the answers it owed are gone with it and its
    // cache entries stop matching.
    void ForgetConnection(UWORD connectionId, const std::string &host);

private:
    enum eAwait : UBYTE {
        AWAIT_NONE,
        AWAIT_SELF, // a reply the object posted to itself (cache hit, local lookup, bad path)
        AWAIT_ROUTER, // the router's (or the unit's) answer to a find request
    };

    bool IsMarker(const cZKNetMessage &message) const;
    void HandleMarker(const cZKNetMessage &message);
    void HandleAnswer(cZKNetMessage &message);
    bool IsOwnReply(const cZKNetMessage &message) const;
    bool ComesFromAskedConnection(const cZKNetMessage &message, const std::string &host) const;
    void Accept(cZKNetMessage &message, bool ownReply);
    void SendRequest();
    void PostOwnReply(UWORD connectionId, ZK_NET_DATA_SCALE handle, bool found, bool atFront);
    bool PostMarker(UBYTE phase);
    void EndDrain();
    bool CopyPath(const char *path);

    cZKNetMessage mReplyMessage;
    cSeekCache *mSeekCache = nullptr;
    char mSeekPath[ZKNET_PATH_SIZE];
    bool mSeekOutstanding = false;
    UWORD mCacheSize;

    // What the outstanding seek waits for. The object's replies to itself come
    // from its own handle (not from the router) and end in a tag byte, so one
    // left over from an abandoned seek is told apart from the awaited one.
    eAwait mAwait = AWAIT_NONE;
    UBYTE mReplyTag = 0;
    UWORD mReplyConnection = ZK_NET_NO_CONNECTION;
    ULONG mReplyLength = 0;
    // The unit part of the seek path ("" for a local name).
    std::string mSeekHost;

    // Draining the local answer of an abandoned request: two markers posted
    // to itself one after the other; when the second arrives, everything the
    // router answered locally to that request has been delivered.
    UBYTE mDrainPhase = 0; // 0: no drain, 1 or 2: the marker awaited
    UBYTE mDrainTag = 0;
    bool mDrainAnswered = false;
    std::string mDrainHost;
    bool mStartAfterDrain = false; // a seek waits for the drain to end

    // Per unit host: answers still owed for abandoned forwarded requests.
    std::map<std::string, ULONG> mOwedAnswers;
};
