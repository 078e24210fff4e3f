#pragma once

#include "ZKNetSeekObject.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// One link by path: parameter method mSourceParam of the object at mSourcePath
// is published to the object at mDestinationPath under method mDestParam (and,
// for a two-way link, the other way round too).
struct sParameterLinkingCommand
{
    sParameterLinkingCommand();
    // Copies every field but the queue link, the callback included.
    sParameterLinkingCommand(const sParameterLinkingCommand &other);
    sParameterLinkingCommand &operator=(const sParameterLinkingCommand &other);

    // Empty paths, parameters and flags 0, no callback.
    void Clear();
    // Copy a path in; false (and an error line) when it does not fit.
    bool SetSourcePath(const char *path);
    bool SetDestinationPath(const char *path);

    ZK_NET_DATA_SCALE mSourceParam;
    ZK_NET_DATA_SCALE mDestParam;
    char mSourcePath[ZKNET_PATH_SIZE];
    char mDestinationPath[ZKNET_PATH_SIZE];
    UBYTE mDataGram; // the source publishes as datagrams
    UBYTE mSync; // the source sends its current value once linked
    UBYTE mRemove; // remove the link instead of making it
    UBYTE mBidirect; // also link the destination back to the source
    // Run with the command when the link cannot be made (with the builder's
    // lock held: it must not wait for another thread).
    std::function<void(sParameterLinkingCommand *)> mFailureCallback;
    sParameterLinkingCommand *mNext;
};

// A unit whose connection is closing.
struct sClosedUnit
{
    sClosedUnit();
    // Seconds are held as ticks of 20 ms.
    sClosedUnit(const std::string &unitName, UBYTE seconds);
    sClosedUnit(const sClosedUnit &other) = default;
    sClosedUnit &operator=(const sClosedUnit &other) = default;
    void Clear();

    char mUnitName[64];
    UWORD mHoldTime;
};

// Decides per connection what the builder does when it closes.
class cConnectionClosedPolicy
{
public:
    virtual ~cConnectionClosedPolicy();
    virtual SLONG GetConnectionClosedPolicy(UWORD connectionId) = 0;
};

// Policies for a closing connection.
constexpr SLONG ZKNET_CLOSED_POLICY_FAIL_NAMED = 0; // fail the current commands naming the unit
constexpr SLONG ZKNET_CLOSED_POLICY_CLEAR = 1; // drop every queued command
// A seek unanswered for this long fails its command.
constexpr std::chrono::milliseconds ZKNET_LINK_SEEK_TIME_LIMIT {5000};

// Makes links by path, one at a time: callers on any thread queue commands;
// the builder seeks the source, then the destination, and sends the subscribe
// (or unsubscribe) message to the source, plus the reverse one for a two-way
// link. A command whose link cannot be made (an end not found, a seek
// unanswered within the time limit, both ends on remote connections, its
// connection closed) runs its failure callback, or without one is reported on
// standard output, and counts as failed; the builder goes on with the next.
//
// When a connection closes, policy 0 fails the commands at the head of the
// queue that name the closed unit; policy 1 drops every queued command and
// runs the failure callback of each (commands without one that do not name the
// closed unit are reported). Nothing is dropped silently.
//
// Locks: the builder's mutex (recursive) is taken inside the router's registry
// mutex; while holding it the builder posts and sends.
class cSystemBuilder : public cSeekObject
{
public:
    enum eSystemBuilderState {
        STATE_IDLE = 0,
        STATE_SEEKING_SOURCE = 1,
        STATE_SEEKING_DESTINATION = 2,
    };
    enum eSystemBuilderEvent {
        EVENT_OBJECT_FOUND = 0,
        EVENT_RETRY = 1,
        EVENT_NEXT_LINK = 2,
    };
    enum eSystemBuilderAction {
        ACTION_NONE = 0,
        ACTION_ERROR = 1,
        ACTION_SEEK_SOURCE = 2,
        ACTION_SEEK_DESTINATION = 3,
        ACTION_RESEEK_DESTINATION = 4,
        ACTION_MAKE_LINK = 5,
    };

    cSystemBuilder(const char *name, ZK_NET_DATA_SCALE numberOfParameters, UWORD seekCacheSize,
                   int connectionClosedPolicy, cConnectionClosedPolicy *policyProvider = nullptr);
    ~cSystemBuilder() override;

    void EntrypointMessage(cZKNetMessage &message) override;
    // Watches the time limit of the outstanding seek.
    void ActionTick() override;
    // Only while a seek is outstanding.
    bool WantsTicks() const override;
    void ConnectionClosed(UWORD connectionId, bool lostComms) override;
    void ObjectFound(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle) override;
    void InvalidateSeekCache(UWORD connectionId) override;
    bool LookUpSeekCache(const char *path, UWORD *connectionId, ZK_NET_DATA_SCALE *handle) override;
    void AddToSeekCache(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle) override;
    virtual void SetBusy();
    virtual void SetIdle();

    // Queues a copy of the command (any thread). A command whose paths are not
    // terminated within their fields is refused at once: reported, counted as
    // failed, and its callback runs before this returns.
    void AddLinkCommandToList(const sParameterLinkingCommand &command, bool bidirect);
    // Drops every queued command without running callbacks (the dispatch
    // thread's stop); they count as failed.
    void ClearLinkList();
    // The two report lines of the current command.
    void ReportCurrentLinkAsAnError();
    // The builder's lines of the router's one-time pools-full report.
    void PrintPoolsFullReport();

    sParameterLinkingCommand CopyCurrentLink();
    void SetSourceObject(UWORD connectionId, ZK_NET_DATA_SCALE handle);
    void SetDestinationObject(UWORD connectionId, ZK_NET_DATA_SCALE handle);
    void SeekCurrentSource();
    void SeekCurrentDestination();

    // Counters: requested = made + failed + queued.
    ULONG GetLinksRequested() const { return mLinksRequested.load(); }
    ULONG GetLinksMade() const { return mLinksMade.load(); }
    ULONG GetLinksFailed() const { return mLinksFailed.load(); }
    ULONG GetLinksQueued() const { return mLinksQueued.load(); }
    bool IsBusy() const { return mBusy.load(); }
    eSystemBuilderState GetState();
    // Whether nothing is queued and nothing is being worked on.
    bool IsIdle();

    void SetSeekTimeLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds GetSeekTimeLimit();

    void Lock() { mBuilderMutex.lock(); }
    void Unlock() { mBuilderMutex.unlock(); }

protected:
    enum eFailure {
        FAILURE_NOT_FOUND,
        FAILURE_CLOSED_UNIT,
        FAILURE_TIMED_OUT,
        FAILURE_TWO_REMOTES,
        FAILURE_DROPPED,
        FAILURE_MALFORMED,
    };

    void ProcessEvent(eSystemBuilderEvent event, UWORD connectionId, ZK_NET_DATA_SCALE handle);
    void ObjectNotFound(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle,
                        bool closedUnit);
    // Frees a made command and goes on with the next one.
    void CompleteCurrentLink(sParameterLinkingCommand *command);
    bool FailLinkOnClosedUnit(UWORD connectionId);
    void SendInformListLink(const sParameterLinkingCommand &command);
    void SendInformListUnlink(const sParameterLinkingCommand &command);

    // The state machine, as derived classes and tests may need to see it.
    eSystemBuilderState mState = STATE_IDLE;

private:
    void RunAction(eSystemBuilderAction action, UWORD connectionId, ZK_NET_DATA_SCALE handle);
    void SeekEnd(const char *path);
    void MakeLink();
    // Whether a local end is still the object of that path under that handle
    // (a remote end always is, as far as this side can tell).
    bool LocalEndStands(UWORD connectionId, ZK_NET_DATA_SCALE handle, const char *path) const;
    void SendLinkMessages(const sParameterLinkingCommand &command, bool add);
    void FailCurrentLink(eFailure failure, const char *path);
    void ReportFailure(eFailure failure, const sParameterLinkingCommand &command, const char *path,
                       UWORD connectionId, UWORD otherConnectionId = ZK_NET_NO_CONNECTION);
    void ReportLink(const sParameterLinkingCommand &command);
    sParameterLinkingCommand *TakeHead();
    void ContinueWithNext();
    void StartNextLink();
    void DropLinkList(bool runCallbacks, UWORD closedConnection, const std::string &closedHost);
    void ResetCurrent();
    bool NamesClosedUnit(const sParameterLinkingCommand &command) const;

    mutable std::recursive_mutex mBuilderMutex;
    sParameterLinkingCommand *mHead = nullptr;
    sParameterLinkingCommand *mTail = nullptr;
    UWORD mSourceConnectionId = ZK_NET_NO_CONNECTION;
    ZK_NET_DATA_SCALE mSourceHandle = ZK_NET_NO_HANDLE;
    UWORD mDestinationConnectionId = ZK_NET_NO_CONNECTION;
    ZK_NET_DATA_SCALE mDestinationHandle = ZK_NET_NO_HANDLE;
    SLONG mConnectionClosedPolicy;
    cConnectionClosedPolicy *mPolicyProvider;
    struct sClosedUnitRecord
    {
        sClosedUnit mUnit;
        std::string mHostName; // the whole name, for comparison
    };
    std::vector<sClosedUnitRecord> mClosedUnits;

    std::atomic<ULONG> mLinksQueued {0};
    std::atomic<bool> mBusy {false};
    std::atomic<ULONG> mLinksRequested {0};
    std::atomic<ULONG> mLinksMade {0};
    std::atomic<ULONG> mLinksFailed {0};

    std::chrono::milliseconds mSeekTimeLimit = ZKNET_LINK_SEEK_TIME_LIMIT;
    std::chrono::steady_clock::time_point mSeekStarted;
    // Starting the next command runs as a loop, not as a recursion, however
    // many commands fail one after the other.
    bool mStarting = false;
    bool mStartRequested = false;
};

// The process-wide builder, or null. SetSystemBuilder installs one when none
// is installed (otherwise it reports and changes nothing) and hooks the
// builder's lines into the router's pools-full report.
cSystemBuilder *GetSystemBuilder();
void SetSystemBuilder(cSystemBuilder *builder);
// Deletes the installed builder and clears the global.
void DestroySystemBuilder();
// Drops the installed builder's queue (no builder: nothing).
void ClearSystemBuilderLinks();
