#pragma once

#include "ConfigManagerProtocol.h"
#include "ConfigManagerVersion.h"
#include "MeteringSources.h"
#include "ZKNetSeekObject.h"
#include "ZKNetWidgetClientInterface.h"

#include <QtCore/QByteArray>
#include <QtCore/QIODevice>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QIODevice;
class QTimer;

// Failure codes of a configuration client (GetFailureCode); 0 until the first failure.
enum eConfigClientFailure : int {
    eConfigClientNoFailure = 0,
    eConfigClientManagerNotFound = 2,
    eConfigClientConnectionClosed = 3,
    eConfigClientDownloadRefused = 4, // also an upload refused with any status but 6
    eConfigClientLoginRefused = 5,
    eConfigClientUploadRefused6 = 6,
    eConfigClientManagerNewer = 7,
    eConfigClientStoreFailed = 8, // the downloaded bytes could not be stored
    eConfigClientDownloadTooLarge = 9, // the download passed the client's byte limit
    // this application dropped a chunk (its message pools were full)
    eConfigClientChunkDropped = 10,
};

// The failure text of code 9: "Config data is larger than the limit of <limit>"
// (in MiB when the limit is a whole number of them, else in bytes).
QString ConfigDownloadTooLargeText(qint64 limit);

// The text of failure code 8.
extern const char
    *const kConfigClientStoreFailedText; // "Could not store the downloaded configuration"
// The text of failure code 9: the application's own fault, not the unit's.
extern const char *const kConfigClientChunkDroppedText;

// The application's end of a unit's configuration manager: finds the manager,
// has its version checked, logs in (with credentials or a token), downloads the
// configuration in chunks, uploads one, resolves name patterns for console-linked
// widgets and the metering client, and relays the manager's notices.
//
// Threads: built and used on the GUI thread; EntrypointMessage and ObjectFound run
// on the dispatch thread. The mutex guards the state both threads touch and is
// released before every signal. Lock order: the router's registry mutex, this
// client's mutex, the download mutex of a variant, the network's locks.
//
// Only one awaited request is on the wire at a time: a request made while another
// awaits its reply waits its turn. Nothing waits for ever: the manager seek and the
// version answer, a login and the gap between download chunks each have a time
// limit that ends in the matching failure.
class cSurfexControllerConfigClient : public QObject, public cSeekObject
{
    Q_OBJECT

public:
    struct sTimeLimits
    {
        std::chrono::milliseconds mSeek {5000};
        std::chrono::milliseconds mVersion {5000};
        std::chrono::milliseconds mLogin {10000};
        std::chrono::milliseconds mChunkGap {10000};
    };

    cSurfexControllerConfigClient(const char *name, UBYTE major, UBYTE minor, UBYTE patch);
    ~cSurfexControllerConfigClient() override = 0;

    // Starts the seek of "unit/Surfex Controller Config Manager" (any path). A seek
    // still outstanding is given up and started again. GUI thread.
    bool Seek(const char *path);

    void DownloadConfig(UBYTE option, const std::set<UWORD> &ids);
    void DownloadNextQueued();
    void RequestFullDownload();
    // False (and nothing sent) when the bytes need more chunks than a UWORD numbers.
    bool UploadConfig(const QByteArray &bytes);
    void Authenticate(const std::string &userCredential, const std::string &passwordCredential);
    void RequestLoginToken(const std::string &unitNameOrAddress, const std::string &unitAddress);
    void LoginWithToken(const QByteArray &token);
    void SendClientDeviceType(UBYTE phoneFlag);

    void RequestNamesAndParameters(const std::string &pattern,
                                   SurfexController::cZKNetWidgetClientInterface *client);
    void CancelNamesAndParameters(SurfexController::cZKNetWidgetClientInterface *client);
    void RequestMeteringSources();

    int GetFailureCode() const;
    // The last seek failed because its time limit passed (rather than the
    // unit saying it has no configuration manager).
    bool HasSeekTimedOut() const;
    bool IsRequestPending() const;
    // The code of the request whose reply is awaited, 0 for none.
    UWORD GetPendingRequest() const;
    int GetManagerMajorVersion() const;
    bool IsMeteringSetupComplete() const;
    bool IsDownloadRunning() const;
    UWORD GetManagerConnectionId() const;

    cMeteringSourcesClient *GetMeteringClient() const { return mMeteringClient; }
    SurfexController::cConfigManagerVersionClient *GetVersionClient() const
    {
        return mVersionClient;
    }
    void SetTimeLimits(const sTimeLimits &limits);

    // Bytes one downloaded configuration may have. The chunk that would pass
    // the limit ends the download as failed (code 9) and nothing of it is
    // kept. Tests lower it to reach it with small downloads.
    static constexpr qint64 kDefaultDownloadByteLimit = 256LL * 1024 * 1024;
    void SetDownloadByteLimit(qint64 bytes);
    qint64 GetDownloadByteLimit() const;

    void EntrypointMessage(cZKNetMessage &message) override;
    void ConnectionClosed(UWORD connectionId, bool flag) override;
    void ObjectFound(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle) override;

Q_SIGNALS:
    void SeekSuccessful();
    void SeekFailed();
    void DownloadConfigSuccessful();
    void DownloadConfigFailed();
    void UploadConfigSuccessful();
    void UploadConfigFailed();
    void ConnectionTerminated();
    void NameAndParamReplyReceived();
    void NameAndParamUpdateReceived();
    void ConfigUpdated();
    void SceneChanged();
    void DownloadProgress(float ProgressFraction);
    void Authenticated();
    void AuthenticationFailed();
    void UploadProgress(float ProgressFraction);
    void LoginTokenReceived(QByteArray Token, std::string UnitNameOrIpAddress);
    void LoginTokenFailure(SurfexController::eReplyFailureCodes FailureCode,
                           std::string UnitNameOrIpAddress, std::string HashedPasswordFallback);
    void MeteringSetupCompleteSignal();

protected:
    // Where the downloaded bytes go. BeginDownload discards what an earlier
    // download left; AppendDownloadData returns false when the bytes could not be
    // stored; FinishDownloadData runs after the last chunk's bytes were appended
    // and returns false when what was held back could not be stored. All run
    // with the client's mutex held.
    virtual void BeginDownload() = 0;
    virtual bool AppendDownloadData(const UBYTE *data, ULONG length) = 0;
    virtual bool FinishDownloadData() { return true; }

private Q_SLOTS:
    void NameAndParamReplyReceivedSlot();
    void NameAndParamUpdateReceivedSlot();
    void VersionManagerCheckComplete();
    void MeterReLinkRequiredSlot();
    void CheckTimeLimits();
    void StartQueuedDownloadSlot();

private:
    typedef std::chrono::steady_clock tClock;

    struct sAnswer
    {
        ULONG mRequestId = 0;
        std::string mPattern;
        UWORD mStatus = 0;
        SurfexController::tNameParamList mEntries;
    };
    struct sQueuedRequest
    {
        ZK_NET_DATA_SCALE mCode;
        cZKNetMessage mPayload;
    };
    struct sQueuedDownload
    {
        UBYTE mOption;
        std::set<UWORD> mIds;
    };
    enum class eSignal {
        DownloadFailed,
        DownloadSucceeded,
        Authenticated,
        AuthenticationFailed,
        TokenReceived,
        TokenFailed,
    };

    // All of these with the mutex held.
    void SendLocked(ZK_NET_DATA_SCALE method, const cZKNetMessage &payload);
    void SendAwaitedLocked(ZK_NET_DATA_SCALE code, const cZKNetMessage &payload);
    void SetRequestMethod(ZK_NET_DATA_SCALE code);
    void EndRequestLocked();
    void ArmRequestDeadlineLocked(ZK_NET_DATA_SCALE code);
    void FailDownloadLocked(int failureCode);
    // A download starts: messages for this client dropped from now on count.
    void StartDownloadLocked();
    // Whether the router dropped a message for this client since the download started.
    bool DroppedDuringDownloadLocked() const;
    // A download given up here goes on at the console, which sends its chunks
    // without waiting and cannot be stopped: chunks next..last of it may still
    // come (none when next is -1 or past last), before the replies to whatever
    // is asked next. They are let pass, not taken for another download's.
    void GiveUpChunksLocked(int next, int last);
    // The same for a download given up at the reply message (ok: M_REPLY_OK):
    // the chunks after it may come.
    void GiveUpAfterChunkLocked(const cZKNetMessage &message, bool ok);
    // Whether message is the next chunk of a download given up (taken, nothing done).
    bool PassOverGivenUpChunkLocked(const cZKNetMessage &message);
    bool AnswerChallengeLocked(const cZKNetMessage &message);

    bool HandleRequestReply(cZKNetMessage &message);
    bool HandleNotice(cZKNetMessage &message);
    void DispatchNameAndParamReply(sAnswer answer);
    void DispatchNameAndParamUpdate(sAnswer answer);
    void SubstituteMeter(const std::string &pattern, UWORD status,
                         SurfexController::tNameParamList &entries);
    void PrefixHost(SurfexController::tNameParamList &entries);
    void StartWatchdog();
    void SendDownloadRequest(UBYTE option, const std::set<UWORD> &ids);

    mutable std::mutex mMutex;
    UWORD mManagerConnection = ZK_NET_NO_CONNECTION;
    ZK_NET_DATA_SCALE mManagerHandle = ZK_NET_NO_HANDLE;
    ZK_NET_DATA_SCALE mPendingRequest = 0;
    int mFailureCode = eConfigClientNoFailure;
    bool mSeekTimedOut = false;
    bool mUploadRunning = false;
    std::deque<sAnswer> mReplyQueue;
    std::deque<sAnswer> mUpdateQueue;
    QByteArray mUserCredential;
    QByteArray mPasswordCredential;
    SurfexController::cConfigManagerVersionClient *mVersionClient = nullptr;
    cMeteringSourcesClient *mMeteringClient = nullptr;
    ULONG mAppVersion;
    bool mMeteringEnabled = true;

    // GUI thread only.
    struct sRequestEntry
    {
        std::string mPattern;
        SurfexController::cZKNetWidgetClientInterface *mClient;
    };
    std::unordered_map<ULONG, sRequestEntry> mRequestsById;
    std::vector<std::pair<std::string, SurfexController::cZKNetWidgetClientInterface *>>
        mRegistrations; // in registration order
    ULONG mNextRequestId = 0;

    // Under the mutex.
    std::deque<sQueuedDownload> mDownloadQueue;
    bool mDownloadRunning = false;
    std::deque<sQueuedRequest> mRequestQueue;
    int mExpectedChunk = 0;
    int mLastChunk = -1;
    qint64 mDownloadedBytes = 0;
    qint64 mDownloadByteLimit = kDefaultDownloadByteLimit;
    unsigned long long mDroppedAtStart = 0; // the router's drops for this client then
    int mGivenUpNext = -1; // the next chunk still to come of a download given up; -1: none
    int mGivenUpLast = -1; // that download's last chunk index
    sTimeLimits mLimits;
    bool mSeekArmed = false; // seek or version check running against its limit
    bool mVersionPhase = false;
    tClock::time_point mSeekDeadline;
    bool mRequestArmed = false;
    tClock::time_point mRequestDeadline;

    QTimer *mWatchdog = nullptr; // GUI thread
    cZKNetMessage mOut;
};

// The runner's variant: the downloaded bytes go into a temporary file (owner
// read and write only) that grows chunk by chunk and is removed when the next
// download begins or the client goes away, or by the one it was handed to.
class cRunnerSurfexControllerConfigClient : public cSurfexControllerConfigClient
{
    Q_OBJECT

public:
    cRunnerSurfexControllerConfigClient(const char *name, UBYTE major, UBYTE minor, UBYTE patch);
    ~cRunnerSurfexControllerConfigClient() override;

    // The downloaded bytes; lock the download mutex around its use.
    QIODevice *GetDownloadDevice() const { return mDownloadDevice; }
    std::mutex &DownloadMutex() { return mDownloadMutex; }
    // Hands the downloaded file over (null when nothing was stored): the
    // caller reads it with no lock held and deleting it removes the file. A
    // download that begins later stores into a file of its own.
    //
    // Lock order: the download mutex is taken under the client's mutex, and on
    // the dispatch thread under the registry lock as well (chunks arrive
    // there). It is held for nothing that takes either of them: making or
    // deleting widgets and their drivers registers or unregisters net objects
    // under the registry lock, so a configuration is read from the file only
    // once it has been taken.
    std::unique_ptr<QIODevice> TakeDownloadDevice();

protected:
    void BeginDownload() override;
    bool AppendDownloadData(const UBYTE *data, ULONG length) override;
    bool FinishDownloadData() override;

private:
    // Writes what the staging buffer holds to the file; false when it failed
    // (the file is then gone).
    bool FlushStagedLocked();

    std::mutex mDownloadMutex;
    QIODevice *mDownloadDevice = nullptr;
    // Chunks are gathered here and written to the file in large, aligned
    // writes: many small writes cost the page cache far more than a few big ones.
    QByteArray mStaged;
};

// The editor's variant: the downloaded bytes go into memory.
class cEditorSurfexControllerConfigClient : public cSurfexControllerConfigClient
{
    Q_OBJECT

public:
    cEditorSurfexControllerConfigClient(const char *name, UBYTE major, UBYTE minor, UBYTE patch);
    ~cEditorSurfexControllerConfigClient() override;

    QByteArray &GetDownloadBuffer() { return mDownloadBuffer; }
    std::mutex &DownloadMutex() { return mDownloadMutex; }

protected:
    void BeginDownload() override;
    bool AppendDownloadData(const UBYTE *data, ULONG length) override;

private:
    std::mutex mDownloadMutex;
    QByteArray mDownloadBuffer;
};
