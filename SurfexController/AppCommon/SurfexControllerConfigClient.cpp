/*
 * Finds a configuration manager, checks its version, logs in, moves configurations both ways in
 * chunks and looks up names and parameters for widgets. Requests that await a reply go out one at
 * a time, since a reply does not say which request it answers; the rest wait in a queue. Incoming
 * messages pass through EntrypointMessage, which tries replies, then notices, then the base class.
 * mMutex guards the request and download state, and a timer ends seeks and requests that stay
 * unanswered. Two subclasses decide where downloaded bytes are kept: in a temporary file or in
 * memory.
 */
#include "SurfexControllerConfigClient.h"

#include "ZKNetNetworkHooks.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>
#include <QtCore/QTimer>

using namespace SurfexController;

const char *const kConfigClientStoreFailedText = "Could not store the downloaded configuration";
const char *const kConfigClientChunkDroppedText
    = "Part of the download was lost inside this application: its message buffers were full";

namespace {

// Deadlines are looked at only when the timer ticks, so a limit can be overrun by about this long.
constexpr int kWatchdogIntervalMs = 50;
// How many downloaded bytes are gathered before they are written to the file.
constexpr qsizetype kStagedBytes = 1024 * 1024;

// Both kinds are answered with a series of chunks and share the chunk handling and the chunk time
// limit.
bool IsDownloadRequest(ZK_NET_DATA_SCALE code)
{
    return code == M_DOWNLOAD_CONFIG || code == M_DOWNLOAD_FULL_CONFIG;
}

// rfind with position 0 can match only at the start, which makes it a prefix test: "meter/1"
// passes, "my/meter/1" does not.
bool IsMeterPattern(const std::string &pattern)
{
    return pattern.rfind("meter/", 0) == 0 || pattern.rfind("grmeter/", 0) == 0;
}

} // namespace

cSurfexControllerConfigClient::cSurfexControllerConfigClient(const char *name, UBYTE major,
                                                             UBYTE minor, UBYTE patch)
    : QObject(nullptr)
    , cSeekObject(name, 0, false, 0)
    , mAppVersion(PackVersion({major, minor, patch}))
{
    // Signals with these arguments cross to the GUI thread queued.
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<SurfexController::eReplyFailureCodes>("SurfexController::eReplyFailureCodes");
    const std::string base = name ? name : "";
    // Both helper clients are created with the registry router locked, and the destructor deletes
    // them under the same lock.
    LockRegistryRouter();
    mVersionClient = new cConfigManagerVersionClient((base + "_ManagerVersionSeek").c_str());
    mMeteringClient = new cMeteringSourcesClient((base + "_MeteringClient").c_str());
    UnlockRegistryRouter();

    connect(mVersionClient, &cConfigManagerVersionClient::VersionCheckCompleteSignal, this,
            &cSurfexControllerConfigClient::VersionManagerCheckComplete);
    connect(mMeteringClient, &cMeteringSourcesClient::SetupCompleteSignal, this,
            &cSurfexControllerConfigClient::MeteringSetupCompleteSignal);
    connect(mMeteringClient, &cMeteringSourcesClient::ReLinkRequiredSignal, this,
            &cSurfexControllerConfigClient::MeterReLinkRequiredSlot);
    // These signals are the way from the receiving thread to this object's thread: the answer
    // waits in a queue and the slot, run in this object's thread, fetches it.
    connect(this, &cSurfexControllerConfigClient::NameAndParamReplyReceived, this,
            &cSurfexControllerConfigClient::NameAndParamReplyReceivedSlot);
    connect(this, &cSurfexControllerConfigClient::NameAndParamUpdateReceived, this,
            &cSurfexControllerConfigClient::NameAndParamUpdateReceivedSlot);

    // Not started here. StartWatchdog starts it when a deadline is set, and CheckTimeLimits stops
    // it once none is left.
    mWatchdog = new QTimer(this);
    mWatchdog->setInterval(kWatchdogIntervalMs);
    connect(mWatchdog, &QTimer::timeout, this, &cSurfexControllerConfigClient::CheckTimeLimits);
}

cSurfexControllerConfigClient::~cSurfexControllerConfigClient()
{
    // The subclasses call this in their own destructors already, since by now their members and
    // overrides are gone.
    Unregister();
    LockRegistryRouter();
    delete mVersionClient;
    mVersionClient = nullptr;
    delete mMeteringClient;
    mMeteringClient = nullptr;
    UnlockRegistryRouter();
}

void cSurfexControllerConfigClient::SetTimeLimits(const sTimeLimits &limits)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLimits = limits;
}

// The limit is read again for each chunk, so a new value also applies to a download that is under
// way.
void cSurfexControllerConfigClient::SetDownloadByteLimit(qint64 bytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDownloadByteLimit = bytes;
}

qint64 cSurfexControllerConfigClient::GetDownloadByteLimit() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDownloadByteLimit;
}

// Whole multiples of 1 MiB are shown as such: 67108864 gives "64 MiB", while 1500000 gives
// "1500000 bytes" and 0 gives "0 bytes".
QString ConfigDownloadTooLargeText(qint64 limit)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    const QString amount = limit % mebibyte == 0 && limit > 0
        ? QStringLiteral("%1 MiB").arg(limit / mebibyte)
        : QStringLiteral("%1 bytes").arg(limit);
    return QStringLiteral("Config data is larger than the limit of %1").arg(amount);
}

// --- seek and version --------------------------------------------------------------

bool cSurfexControllerConfigClient::Seek(const char *path)
{
    // The router lock is taken before mMutex, here and in CheckTimeLimits. Taking the two in the
    // opposite order elsewhere could deadlock.
    LockRegistryRouter();
    {
        // The seek is armed before it starts, so an answer that comes at once is not taken for one
        // of an abandoned seek. The block ends before the calls below because ObjectFound locks
        // the same mutex, which is not recursive.
        std::lock_guard<std::mutex> lock(mMutex);
        mSeekArmed = true;
        mSeekTimedOut = false;
        mVersionPhase = false;
        mSeekDeadline = tClock::now() + mLimits.mSeek;
    }
    // A new seek replaces the old one: both the version check and the seek still under way are
    // dropped, so their answers are not mixed with the new ones.
    mVersionClient->AbandonCheck();
    if (IsSeekOutstanding())
        AbandonSeek();
    const bool busy = cSeekObject::Seek(path);
    UnlockRegistryRouter();
    StartWatchdog();
    return busy;
}

// First half of finding a manager. The connection and handle are noted, then the version check
// starts with a time limit of its own. SeekSuccessful comes only from VersionManagerCheckComplete.
void cSurfexControllerConfigClient::ObjectFound(const char *path, UWORD connectionId,
                                                ZK_NET_DATA_SCALE handle)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mSeekArmed || mVersionPhase)
        return; // a seek that was given up
    if (connectionId == ZK_NET_NO_CONNECTION) {
        mFailureCode = eConfigClientManagerNotFound;
        mSeekArmed = false;
        // Signals are emitted with the mutex released. A directly connected slot may call back
        // into this object, for example GetFailureCode, and would deadlock on the mutex otherwise.
        lock.unlock();
        Q_EMIT SeekFailed();
        return;
    }
    mManagerConnection = connectionId;
    mManagerHandle = handle;
    mVersionPhase = true;
    mSeekDeadline = tClock::now() + mLimits.mVersion;
    lock.unlock();
    const std::string text = path ? path : "";
    // Passes on the part of the path before the first slash: "desk/manager" gives "desk". A path
    // without a slash gives an empty text.
    const size_t slash = text.find('/');
    mVersionClient->SeekManagerVersion(slash == std::string::npos ? std::string()
                                                                  : text.substr(0, slash));
}

void cSurfexControllerConfigClient::VersionManagerCheckComplete()
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mSeekArmed || !mVersionPhase)
        return; // the check was given up
    mSeekArmed = false;
    mVersionPhase = false;
    const ULONG manager = PackVersion(mVersionClient->GetVersion());
    // Only a manager newer than this application is turned down; an equal or older one is
    // accepted.
    if (mAppVersion < manager) {
        mFailureCode = eConfigClientManagerNewer;
        lock.unlock();
        Q_EMIT SeekFailed();
        return;
    }
    lock.unlock();
    Q_EMIT SeekSuccessful();
}

// --- the time limits -----------------------------------------------------------------

void cSurfexControllerConfigClient::StartWatchdog()
{
    // A QTimer may be started only from its own thread. A call from another thread, such as one
    // that delivers a message, therefore posts the start to the timer's thread.
    if (QThread::currentThread() == thread()) {
        if (!mWatchdog->isActive())
            mWatchdog->start();
        return;
    }
    QMetaObject::invokeMethod(mWatchdog, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

// Ends whatever has outlived its deadline. The outcomes are collected under the locks and
// signalled after both are released, so slots are free to start a new seek or request.
void cSurfexControllerConfigClient::CheckTimeLimits()
{
    std::vector<eSignal> signalsToEmit;
    bool seekFailed = false;
    bool tokenFailed = false;
    LockRegistryRouter();
    std::unique_lock<std::mutex> lock(mMutex);
    const tClock::time_point now = tClock::now();
    if (mSeekArmed && now >= mSeekDeadline) {
        ZKNET_ERROR("No answer from the configuration manager's %s within the time limit",
                    mVersionPhase ? "version object" : "seek");
        mSeekArmed = false;
        mVersionPhase = false;
        mFailureCode = eConfigClientManagerNotFound;
        // The failure code is the same as for a manager reported missing; this flag is what tells
        // a time-out apart.
        mSeekTimedOut = true;
        seekFailed = true;
        // The version client and the seek are abandoned without mMutex but still under the router
        // lock. The state may change in that gap, so the request is examined only after the mutex
        // is taken again.
        lock.unlock();
        mVersionClient->AbandonCheck();
        if (IsSeekOutstanding())
            AbandonSeek();
        lock.lock();
    }
    if (mRequestArmed && now >= mRequestDeadline) {
        const ZK_NET_DATA_SCALE code = mPendingRequest;
        ZKNET_ERROR("No answer to configuration manager request %u within the time limit",
                    unsigned(code));
        if (IsDownloadRequest(code)) {
            // The chunks still due may come late.
            if (mLastChunk >= 0)
                GiveUpChunksLocked(mExpectedChunk, mLastChunk);
            // A changed drop count means that a message was lost inside this application, so the
            // failure is not put down to the manager.
            if (DroppedDuringDownloadLocked()) {
                ZKNET_ERROR("%s", kConfigClientChunkDroppedText);
                FailDownloadLocked(eConfigClientChunkDropped);
            } else {
                FailDownloadLocked(eConfigClientDownloadRefused);
            }
            signalsToEmit.push_back(eSignal::DownloadFailed);
        } else if (code == M_REQUEST_LOGIN_TOKEN) {
            // This may send the next queued request and set its deadline, which the check before
            // stopping the timer then sees.
            EndRequestLocked();
            tokenFailed = true;
        } else {
            // The other awaited requests belong to logging in, so their silence is reported as a
            // refused login.
            mFailureCode = eConfigClientLoginRefused;
            EndRequestLocked();
            signalsToEmit.push_back(eSignal::AuthenticationFailed);
        }
    }
    // Decided under the mutex. A deadline set after this point brings its own start of the timer,
    // which runs later than this stop.
    if (!mSeekArmed && !mRequestArmed)
        mWatchdog->stop();
    lock.unlock();
    UnlockRegistryRouter();

    if (seekFailed)
        Q_EMIT SeekFailed();
    if (tokenFailed)
        Q_EMIT LoginTokenFailure(eReplyFailureNoAnswer, std::string(), std::string());
    for (eSignal signal : signalsToEmit) {
        if (signal == eSignal::DownloadFailed)
            Q_EMIT DownloadConfigFailed();
        else if (signal == eSignal::AuthenticationFailed)
            Q_EMIT AuthenticationFailed();
    }
}

// For a download the limit covers the gap between two chunks, not the whole transfer, because it
// is set again after each accepted chunk. Other requests get the login limit once.
void cSurfexControllerConfigClient::ArmRequestDeadlineLocked(ZK_NET_DATA_SCALE code)
{
    mRequestArmed = true;
    mRequestDeadline
        = tClock::now() + (IsDownloadRequest(code) ? mLimits.mChunkGap : mLimits.mLogin);
    StartWatchdog();
}

// --- sending -------------------------------------------------------------------------

void cSurfexControllerConfigClient::SendLocked(ZK_NET_DATA_SCALE method,
                                               const cZKNetMessage &payload)
{
    // Nothing is sent, but an awaited request has already been armed by its caller and so ends
    // through its time limit.
    if (mManagerConnection == ZK_NET_NO_CONNECTION) {
        ZKNET_ERROR("Request %u to a configuration manager that was not found", unsigned(method));
        return;
    }
    // Only the copy is addressed; the caller can go on using its payload, as the chunk loop of
    // UploadConfig does.
    cZKNetMessage message(payload);
    message.mConnectionId = mManagerConnection;
    message.mDestination = mManagerHandle;
    message.mSource = GetHandle();
    message.mMethod = method;
    SendNetMessage(message);
}

void cSurfexControllerConfigClient::SetRequestMethod(ZK_NET_DATA_SCALE code)
{
    if (mMutex.try_lock()) {
        ZKNET_ERROR("Not locked!");
        mMutex.unlock();
    }
    // Code 0 clears the request. Replacing one request by another is logged but still done, so a
    // deliberate change clears first.
    if (code != 0 && mPendingRequest != 0)
        ZKNET_ERROR("Overwriting existing request method %d with %d", int(mPendingRequest),
                    int(code));
    mPendingRequest = code;
}

// Replies are matched to mPendingRequest alone, hence the single place. A request that finds it
// taken is queued with its payload and sent by EndRequestLocked.
void cSurfexControllerConfigClient::SendAwaitedLocked(ZK_NET_DATA_SCALE code,
                                                      const cZKNetMessage &payload)
{
    if (mPendingRequest != 0) {
        // One awaited request at a time: this one waits its turn.
        mRequestQueue.push_back(sQueuedRequest {code, payload});
        return;
    }
    SetRequestMethod(code);
    ArmRequestDeadlineLocked(code);
    SendLocked(code, payload);
}

// Frees the place and sends the next request in line. mPendingRequest has to be cleared first, or
// SendAwaitedLocked would put that request back at the end of the queue.
void cSurfexControllerConfigClient::EndRequestLocked()
{
    mPendingRequest = 0;
    mRequestArmed = false;
    if (mRequestQueue.empty())
        return;
    sQueuedRequest next = std::move(mRequestQueue.front());
    mRequestQueue.pop_front();
    SendAwaitedLocked(next.mCode, next.mPayload);
}

// --- downloads and uploads -------------------------------------------------------------

void cSurfexControllerConfigClient::SendDownloadRequest(UBYTE option, const std::set<UWORD> &ids)
{
    cZKNetMessage payload;
    WriteDownloadRequest(payload, option, ids);
    SendAwaitedLocked(M_DOWNLOAD_CONFIG, payload);
}

void cSurfexControllerConfigClient::DownloadConfig(UBYTE option, const std::set<UWORD> &ids)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Separate from the queue of awaited requests: a download counts as running until its data has
    // been dealt with, which can be long after its last chunk.
    if (mDownloadRunning) {
        mDownloadQueue.push_back(sQueuedDownload {option, ids});
        return;
    }
    mDownloadRunning = true;
    // An override takes its own mDownloadMutex while mMutex is held here. It must not lock mMutex
    // itself, and no code may take the two in the opposite order.
    BeginDownload();
    StartDownloadLocked();
    SendDownloadRequest(option, ids);
}

// Meant to be called once the data of a successful download has been used. Success leaves
// mDownloadRunning set, which keeps a queued download from overwriting that data. Whatever is
// still stored is discarded here, even when nothing is queued.
void cSurfexControllerConfigClient::DownloadNextQueued()
{
    sQueuedDownload next;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mDownloadRunning = false;
        BeginDownload();
        if (mDownloadQueue.empty())
            return;
        next = std::move(mDownloadQueue.front());
        mDownloadQueue.pop_front();
    }
    // Called with the mutex released because DownloadConfig locks it. If another download starts
    // in between, this one simply goes back into the queue.
    DownloadConfig(next.mOption, next.mIds);
}

void cSurfexControllerConfigClient::StartQueuedDownloadSlot()
{
    sQueuedDownload next;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Checked again because this slot was posted earlier: another download may have started
        // since, or the queue may have been emptied.
        if (mDownloadRunning || mDownloadQueue.empty())
            return;
        next = std::move(mDownloadQueue.front());
        mDownloadQueue.pop_front();
    }
    DownloadConfig(next.mOption, next.mIds);
}

void cSurfexControllerConfigClient::RequestFullDownload()
{
    std::lock_guard<std::mutex> lock(mMutex);
    BeginDownload();
    StartDownloadLocked();
    cZKNetMessage payload;
    WriteEmpty(payload);
    SendAwaitedLocked(M_DOWNLOAD_FULL_CONFIG, payload);
}

// Resets the chunk bookkeeping. A last index of -1 means that the number of chunks is not known
// until the first one arrives.
void cSurfexControllerConfigClient::StartDownloadLocked()
{
    mExpectedChunk = 0;
    mLastChunk = -1;
    mDownloadedBytes = 0;
    const cRegistryRouter *router = GetRegistryRouter();
    // The router's count keeps running across downloads, so its value now is kept and later
    // compared; any difference marks a loss during this download.
    mDroppedAtStart = router ? router->GetDroppedMessageCount(GetHandle()) : 0;
}

bool cSurfexControllerConfigClient::DroppedDuringDownloadLocked() const
{
    const cRegistryRouter *router = GetRegistryRouter();
    return router && router->GetDroppedMessageCount(GetHandle()) != mDroppedAtStart;
}

// Remembers which chunks of an abandoned download are still to come. After a failure at chunk 3
// with last index 9 the range is 4 to 9. A failure at chunk 9 would give 10 to 9, which is empty
// and stored as -1.
void cSurfexControllerConfigClient::GiveUpChunksLocked(int next, int last)
{
    mGivenUpNext = next <= last ? next : -1;
    mGivenUpLast = last;
}

// Used when a download fails on a message that has just arrived. That message is used up, so the
// wait starts at the chunk after it. If it cannot be read, no range is known and none is kept.
void cSurfexControllerConfigClient::GiveUpAfterChunkLocked(const cZKNetMessage &message, bool ok)
{
    sConfigChunk chunk;
    if (ok && ReadConfigChunk(message, &chunk))
        GiveUpChunksLocked(int(chunk.mIndex) + 1, int(chunk.mLastIndex));
    else
        GiveUpChunksLocked(-1, -1); // a refusal ends the download at the console too
}

// Swallows late chunks of an abandoned download, which would otherwise be taken as the reply to
// whatever request is pending now. With 4 to 9 outstanding, chunk 4 is swallowed and 5 is due
// next; after chunk 9 the range is empty. True means that the message is dealt with.
bool cSurfexControllerConfigClient::PassOverGivenUpChunkLocked(const cZKNetMessage &message)
{
    if (mGivenUpNext < 0)
        return false;
    sConfigChunk chunk;
    if (!ReadConfigChunk(message, &chunk))
        return false;
    if (chunk.mIndex == 0 && IsDownloadRequest(mPendingRequest)) {
        // The next download has begun: the console has moved on.
        GiveUpChunksLocked(-1, -1);
        return false;
    }
    // Any other message (another request's reply) leaves the count as it is.
    if (int(chunk.mIndex) != mGivenUpNext || int(chunk.mLastIndex) != mGivenUpLast)
        return false;
    GiveUpChunksLocked(mGivenUpNext + 1, mGivenUpLast);
    return true;
}

// Common end of a failed download. The caller holds mMutex and emits DownloadConfigFailed itself
// after releasing it.
void cSurfexControllerConfigClient::FailDownloadLocked(int failureCode)
{
    mFailureCode = failureCode;
    // Nothing of a failed download is kept, and the next one is not held back.
    mDownloadRunning = false;
    BeginDownload();
    EndRequestLocked();
    // Posted instead of called, because DownloadConfig locks the mutex that is held here.
    if (!mDownloadQueue.empty())
        QMetaObject::invokeMethod(this, &cSurfexControllerConfigClient::StartQueuedDownloadSlot,
                                  Qt::QueuedConnection);
}

bool cSurfexControllerConfigClient::UploadConfig(const QByteArray &bytes)
{
    // A negative index means too many chunks; this is found out before anything is sent.
    const int last = UploadLastChunkIndex(bytes.size());
    if (last < 0) {
        ZKNET_ERROR("A configuration of %lld bytes is too large to upload",
                    static_cast<long long>(bytes.size()));
        return false;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // An upload is not an awaited request, so neither the request queue nor the timer covers it.
    // It ends with M_MANAGER_STATUS in HandleNotice, or when the connection closes.
    mUploadRunning = true;
    cZKNetMessage payload;
    for (int i = 0; i <= last; ++i) {
        const qsizetype from = qsizetype(i) * kConfigChunkSize;
        // The last chunk carries just the remaining bytes; the earlier ones are full.
        const qsizetype length = qMin<qsizetype>(kConfigChunkSize, bytes.size() - from);
        WriteConfigChunk(payload, UWORD(i), UWORD(last), bytes.constData() + from, ULONG(length));
        SendLocked(M_UPLOAD_CONFIG_CHUNK, payload);
    }
    // True says that the chunks were handed over for sending, not that the manager accepted them.
    return true;
}

// --- login -------------------------------------------------------------------------------

void cSurfexControllerConfigClient::Authenticate(const std::string &userCredential,
                                                 const std::string &passwordCredential)
{
    const int major = GetManagerMajorVersion();
    std::lock_guard<std::mutex> lock(mMutex);
    cZKNetMessage payload;
    // A manager with major version 0 gets both credentials in the login message. Later ones get an
    // empty message and reply with a challenge, so the credentials are decoded and kept for
    // AnswerChallengeLocked.
    if (major < 1) {
        WriteTwoTexts(payload, userCredential, passwordCredential);
    } else {
        mUserCredential = QByteArray::fromBase64(QByteArray::fromStdString(userCredential));
        mPasswordCredential = QByteArray::fromBase64(QByteArray::fromStdString(passwordCredential));
        WriteEmpty(payload);
    }
    SendAwaitedLocked(M_LOGIN, payload);
}

// Second step of the login. False means that the challenge was unusable and nothing was sent; the
// caller then fails the login.
bool cSurfexControllerConfigClient::AnswerChallengeLocked(const cZKNetMessage &message)
{
    QByteArray challenge;
    if (!ReadLoginChallenge(message, &challenge)) {
        ZKNET_ERROR("Login challenge of %u bytes refused: malformed, empty or all zero",
                    unsigned(message.mLength));
        return false;
    }
    cZKNetMessage payload;
    WriteTwoTexts(payload, ChallengeAnswer(mUserCredential, challenge),
                  ChallengeAnswer(mPasswordCredential, challenge));
    // Clears the old code so that the change is not logged as an overwrite. EndRequestLocked is
    // not used here, because it would let a queued request in between the challenge and its
    // answer.
    SetRequestMethod(0);
    SetRequestMethod(M_LOGIN_CHALLENGE_ANSWER);
    ArmRequestDeadlineLocked(M_LOGIN_CHALLENGE_ANSWER);
    SendLocked(M_LOGIN_CHALLENGE_ANSWER, payload);
    return true;
}

void cSurfexControllerConfigClient::RequestLoginToken(const std::string &unitNameOrAddress,
                                                      const std::string &unitAddress)
{
    std::lock_guard<std::mutex> lock(mMutex);
    cZKNetMessage payload;
    WriteTwoTexts(payload, unitNameOrAddress, unitAddress);
    SendAwaitedLocked(M_REQUEST_LOGIN_TOKEN, payload);
}

void cSurfexControllerConfigClient::LoginWithToken(const QByteArray &token)
{
    std::lock_guard<std::mutex> lock(mMutex);
    cZKNetMessage payload;
    WriteBytes(payload, token);
    SendAwaitedLocked(M_LOGIN_WITH_TOKEN, payload);
}

void cSurfexControllerConfigClient::SendClientDeviceType(UBYTE phoneFlag)
{
    if (GetManagerMajorVersion() <= 0)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    cZKNetMessage payload(1);
    payload.PutUBYTE(phoneFlag, 0);
    // No reply is awaited, so the message goes out at once, past the request queue.
    SendLocked(M_CLIENT_DEVICE_TYPE, payload);
}

// --- what arrives ----------------------------------------------------------------------

void cSurfexControllerConfigClient::EntrypointMessage(cZKNetMessage &message)
{
    // Each handler returns true when it has taken the message. Replies and notices from other
    // objects are left to the base class.
    if (HandleRequestReply(message))
        return;
    if (HandleNotice(message))
        return;
    cSeekObject::EntrypointMessage(message);
}

// Works out what a success or failure reply means from the request that is pending. False leaves
// the message to the next handler.
bool cSurfexControllerConfigClient::HandleRequestReply(cZKNetMessage &message)
{
    if (message.mMethod != M_REPLY_OK && message.mMethod != M_REPLY_FAIL)
        return false;
    const bool ok = message.mMethod == M_REPLY_OK;
    const int major = GetManagerMajorVersion();
    std::unique_lock<std::mutex> lock(mMutex);
    // Only the manager object that was found, on its own connection, may answer.
    if (message.mConnectionId != mManagerConnection || message.mSource != mManagerHandle)
        return false;
    // Comes before the check for a pending request, since late chunks can arrive when nothing is
    // pending.
    if (ok && PassOverGivenUpChunkLocked(message))
        return true;
    if (mPendingRequest == 0)
        return false;
    const ZK_NET_DATA_SCALE code = mPendingRequest;

    if (IsDownloadRequest(code)) {
        // A message for this client lost inside the application: whatever
        // arrives next is not the unit's fault.
        if (DroppedDuringDownloadLocked()) {
            ZKNET_ERROR("%s", kConfigClientChunkDroppedText);
            GiveUpAfterChunkLocked(message, ok);
            FailDownloadLocked(eConfigClientChunkDropped);
            lock.unlock();
            Q_EMIT DownloadConfigFailed();
            return true;
        }
        if (!ok) {
            FailDownloadLocked(eConfigClientDownloadRefused);
            lock.unlock();
            Q_EMIT DownloadConfigFailed();
            return true;
        }
        sConfigChunk chunk;
        const bool readable = ReadConfigChunk(message, &chunk);
        // Chunks must come without gaps and agree on the last index. 0 of 2, 1 of 2, 2 of 2
        // passes; after 0 of 2, both 2 of 2 and 1 of 3 end the download.
        const bool inOrder = readable && int(chunk.mIndex) == mExpectedChunk
            && (mLastChunk < 0 || int(chunk.mLastIndex) == mLastChunk);
        if (!inOrder) {
            if (!readable)
                ZKNET_ERROR("Configuration chunk of %u bytes is malformed",
                            unsigned(message.mLength));
            else
                ZKNET_ERROR("Configuration chunk %u of %u arrived where chunk %d of %d was due",
                            unsigned(chunk.mIndex), unsigned(chunk.mLastIndex), mExpectedChunk,
                            mLastChunk);
            GiveUpAfterChunkLocked(message, ok);
            FailDownloadLocked(eConfigClientDownloadRefused);
            lock.unlock();
            Q_EMIT DownloadConfigFailed();
            return true;
        }
        mLastChunk = chunk.mLastIndex;
        // The mutex is released for the signal, so the state can change here. That is why the
        // pending request is compared again before the data is stored.
        lock.unlock();
        Q_EMIT DownloadProgress(ChunkProgress(chunk.mIndex, chunk.mLastIndex));
        lock.lock();
        if (mPendingRequest != code)
            return true; // the download ended meanwhile (connection closed)
        // The first chunk always starts from an empty store and a byte count of zero.
        if (chunk.mIndex == 0) {
            BeginDownload();
            mDownloadedBytes = 0;
        }
        // A console could send chunks without end: the file stops at the limit.
        if (qint64(chunk.mLength) > mDownloadByteLimit - mDownloadedBytes) {
            ZKNET_ERROR("%s: download stopped at chunk %u of %u",
                        qPrintable(ConfigDownloadTooLargeText(mDownloadByteLimit)),
                        unsigned(chunk.mIndex), unsigned(chunk.mLastIndex));
            GiveUpAfterChunkLocked(message, ok);
            FailDownloadLocked(eConfigClientDownloadTooLarge);
            lock.unlock();
            Q_EMIT DownloadConfigFailed();
            return true;
        }
        // Counted only after the limit check. With a limit of 10 and 8 bytes stored, a chunk of 2
        // is accepted and a chunk of 3 stops the download.
        mDownloadedBytes += qint64(chunk.mLength);
        // The store is completed only with the last chunk and only if that chunk was appended. A
        // failed final write is thus reported as a failure before success could be signalled.
        if (!AppendDownloadData(chunk.mData, chunk.mLength)
            || (chunk.mIndex == chunk.mLastIndex && !FinishDownloadData())) {
            ZKNET_ERROR("%s", kConfigClientStoreFailedText);
            GiveUpAfterChunkLocked(message, ok);
            FailDownloadLocked(eConfigClientStoreFailed);
            lock.unlock();
            Q_EMIT DownloadConfigFailed();
            return true;
        }
        if (chunk.mIndex == chunk.mLastIndex) {
            // mDownloadRunning stays set on purpose of the order of use: the receiver first takes
            // the data, then DownloadNextQueued clears the flag.
            EndRequestLocked();
            lock.unlock();
            Q_EMIT DownloadConfigSuccessful();
            return true;
        }
        ++mExpectedChunk;
        // Gives the next chunk a full time limit again.
        ArmRequestDeadlineLocked(code);
        return true;
    }

    // For these managers a positive reply to M_LOGIN is not yet a login but carries the challenge.
    // A refusal and an unusable challenge end the same way.
    if (code == M_LOGIN && major > 0) {
        if (ok && AnswerChallengeLocked(message))
            return true;
        mFailureCode = eConfigClientLoginRefused;
        EndRequestLocked();
        lock.unlock();
        Q_EMIT AuthenticationFailed();
        return true;
    }
    // Here a positive reply does complete the login; M_LOGIN gets this far only with a manager of
    // major version 0.
    if (code == M_LOGIN || code == M_LOGIN_CHALLENGE_ANSWER || code == M_LOGIN_WITH_TOKEN) {
        if (!ok)
            mFailureCode = eConfigClientLoginRefused;
        EndRequestLocked();
        lock.unlock();
        if (ok)
            Q_EMIT Authenticated();
        else
            Q_EMIT AuthenticationFailed();
        return true;
    }
    if (code == M_REQUEST_LOGIN_TOKEN) {
        // The reply is read after the request has ended: it comes from the message alone and needs
        // neither the mutex nor the pending state.
        EndRequestLocked();
        lock.unlock();
        if (ok) {
            QByteArray token;
            std::string unit;
            if (ReadLoginToken(message, &token, &unit)) {
                Q_EMIT LoginTokenReceived(token, unit);
            } else {
                ZKNET_ERROR("Login token reply of %u bytes is malformed",
                            unsigned(message.mLength));
                Q_EMIT LoginTokenFailure(eReplyFailureMalformedReply, std::string(), std::string());
            }
        } else {
            UWORD failure = 0;
            std::string unit;
            std::string fallback;
            if (ReadLoginTokenFailure(message, &failure, &unit, &fallback)) {
                Q_EMIT LoginTokenFailure(eReplyFailureCodes(failure), unit, fallback);
            } else {
                ZKNET_ERROR("Login token refusal of %u bytes is malformed",
                            unsigned(message.mLength));
                Q_EMIT LoginTokenFailure(eReplyFailureMalformedReply, std::string(), std::string());
            }
        }
        return true;
    }
    return false;
}

// Handles messages that the manager sends outside the request and reply scheme. A malformed one
// still counts as handled, so it does not reach the base class.
bool cSurfexControllerConfigClient::HandleNotice(cZKNetMessage &message)
{
    {
        // Locked only to compare the sender. The cases below lock again where they need to, and
        // would deadlock if this lock were still held.
        std::lock_guard<std::mutex> lock(mMutex);
        if (message.mConnectionId != mManagerConnection || message.mSource != mManagerHandle)
            return false;
    }
    switch (message.mMethod) {
    case M_MANAGER_STATUS: {
        UWORD status = 0;
        const bool readable = ReadManagerStatus(message, &status);
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mUploadRunning) {
            ZKNET_ERROR("M_MANAGER_STATUS received when no upload in progress");
            return true;
        }
        mUploadRunning = false;
        if (!readable) {
            ZKNET_ERROR("Upload status of %u bytes is malformed", unsigned(message.mLength));
            // Replaces whatever the reader left behind, so an unreadable status goes through the
            // same tests as a readable one.
            status = 0xFFFF;
        }
        if (status == kManagerStatusAccepted) {
            lock.unlock();
            Q_EMIT UploadConfigSuccessful();
            return true;
        }
        // Apart from kManagerStatusRefusedApart, a refused upload shares its failure code with a
        // refused download. Only the signal tells the two apart.
        mFailureCode = status == kManagerStatusRefusedApart ? eConfigClientUploadRefused6
                                                            : eConfigClientDownloadRefused;
        lock.unlock();
        Q_EMIT UploadConfigFailed();
        return true;
    }
    case M_NAMES_AND_PARAMETERS_REPLY: {
        sAnswer answer;
        // The width of the handles depends on the connection, so the reader has to be told which
        // one applies.
        const bool v2 = ConnectionUses32BitHandles(message.mConnectionId);
        if (!ReadNamesAndParametersReply(message, v2, &answer.mRequestId, &answer.mStatus,
                                         &answer.mEntries)) {
            ZKNET_ERROR("Names-and-parameters reply of %u bytes is malformed",
                        unsigned(message.mLength));
            if (message.mLength < 4)
                return true; // not even the request id: nobody to tell
            // The request id is in the first four bytes, so the requester can still be told that
            // its reply was unusable. Entries read before the error are thrown away.
            answer.mRequestId = message.GetULONG(0);
            answer.mStatus = eRequestNameParamMalformedReply;
            answer.mEntries.clear();
        }
        DispatchNameAndParamReply(std::move(answer));
        return true;
    }
    case M_NAMES_AND_PARAMETERS_UPDATE: {
        sAnswer answer;
        const bool v2 = ConnectionUses32BitHandles(message.mConnectionId);
        if (!ReadNamesAndParametersUpdate(message, v2, &answer.mPattern, &answer.mStatus,
                                          &answer.mEntries)) {
            ZKNET_ERROR("Names-and-parameters update of %u bytes is malformed",
                        unsigned(message.mLength));
            // The pattern comes first in the message. If at least that can be read, the clients
            // registered for it are told of the failure.
            ULONG offset = 0;
            if (!ReadNulText(message, &offset, &answer.mPattern))
                return true;
            answer.mStatus = eRequestNameParamMalformedReply;
            answer.mEntries.clear();
        }
        DispatchNameAndParamUpdate(std::move(answer));
        return true;
    }
    case M_CONFIG_UPDATED:
        Q_EMIT ConfigUpdated();
        return true;
    case M_SCENE_CHANGED:
        Q_EMIT SceneChanged();
        return true;
    case M_UPLOAD_PROGRESS: {
        UWORD index = 0;
        UWORD last = 0;
        if (!ReadUploadProgress(message, &index, &last)) {
            ZKNET_ERROR("Upload progress of %u bytes is malformed", unsigned(message.mLength));
            return true;
        }
        Q_EMIT UploadProgress(ChunkProgress(index, last));
        return true;
    }
    default:
        return false;
    }
}

void cSurfexControllerConfigClient::ConnectionClosed(UWORD connectionId, bool flag)
{
    cSeekObject::ConnectionClosed(connectionId, flag);
    std::unique_lock<std::mutex> lock(mMutex);
    // A manager that was not found is stored as ZK_NET_NO_CONNECTION, so that value is excluded
    // instead of being taken as a match.
    if (connectionId != mManagerConnection || connectionId == ZK_NET_NO_CONNECTION)
        return;
    mFailureCode = eConfigClientConnectionClosed;
    // Noted before the state is cleared, to know afterwards which failure to signal.
    const bool download = IsDownloadRequest(mPendingRequest);
    GiveUpChunksLocked(-1, -1); // nothing more comes on this connection
    const bool upload = mUploadRunning;
    // Nothing more can answer on this connection.
    mPendingRequest = 0;
    // Cleared by hand instead of through EndRequestLocked, which would send the next queued
    // request on the closed connection.
    mRequestArmed = false;
    mRequestQueue.clear();
    mUploadRunning = false;
    if (download) {
        mDownloadRunning = false;
        BeginDownload();
    }
    lock.unlock();
    // Comes before the failure of a transfer. A login that was pending gets no failure signal of
    // its own.
    Q_EMIT ConnectionTerminated();
    if (download)
        Q_EMIT DownloadConfigFailed();
    else if (upload)
        Q_EMIT UploadConfigFailed();
}

// --- names and parameters ------------------------------------------------------------

void cSurfexControllerConfigClient::RequestNamesAndParameters(const std::string &pattern,
                                                              cZKNetWidgetClientInterface *client)
{
    // A client has at most one registration, so a new request first withdraws the earlier one.
    CancelNamesAndParameters(client);
    const ULONG id = mNextRequestId++;
    // This entry lasts until the first reply, found by its id. The registration below it stays
    // until it is cancelled and is what later updates are matched against.
    mRequestsById.emplace(id, sRequestEntry {pattern, client});
    mRegistrations.emplace_back(pattern, client);
    cZKNetMessage payload;
    WriteNamesRequest(payload, id, pattern);
    // Locked only for sending, because CancelNamesAndParameters above locks the same mutex itself.
    std::lock_guard<std::mutex> lock(mMutex);
    SendLocked(M_REQUEST_NAMES_AND_PARAMETERS, payload);
}

void cSurfexControllerConfigClient::CancelNamesAndParameters(cZKNetWidgetClientInterface *client)
{
    // A reply that arrives after the cancel must never reach the interface: it
    // may be gone by then.
    for (auto it = mRequestsById.begin(); it != mRequestsById.end();) {
        if (it->second.mClient == client)
            it = mRequestsById.erase(it);
        else
            ++it;
    }
    auto found = std::find_if(mRegistrations.begin(), mRegistrations.end(),
                              [client](const auto &entry) { return entry.second == client; });
    if (found == mRegistrations.end())
        return;
    const std::string pattern = found->first;
    mRegistrations.erase(found);
    // The manager knows only patterns, not clients. When two clients share "meter/1", the first
    // cancel stays local, and the second one sends the message.
    const bool stillWanted
        = std::any_of(mRegistrations.begin(), mRegistrations.end(),
                      [&pattern](const auto &entry) { return entry.first == pattern; });
    if (stillWanted)
        return;
    cZKNetMessage payload;
    WriteOneText(payload, pattern);
    std::lock_guard<std::mutex> lock(mMutex);
    SendLocked(M_CANCEL_NAMES_AND_PARAMETERS, payload);
}

void cSurfexControllerConfigClient::RequestMeteringSources()
{
    // With metering off the signal comes at once, so whoever waits for the setup can go on.
    if (!mMeteringEnabled) {
        Q_EMIT MeteringSetupCompleteSignal();
        return;
    }
    RequestNamesAndParameters(kMeteringSourcesPattern, mMeteringClient);
}

// Each queued answer is followed by one signal, and the slot takes one answer per call, so the
// answers are delivered in the order they arrived.
void cSurfexControllerConfigClient::DispatchNameAndParamReply(sAnswer answer)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReplyQueue.push_back(std::move(answer));
    }
    Q_EMIT NameAndParamReplyReceived();
}

void cSurfexControllerConfigClient::DispatchNameAndParamUpdate(sAnswer answer)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mUpdateQueue.push_back(std::move(answer));
    }
    Q_EMIT NameAndParamUpdateReceived();
}

// Makes the names of a remote manager reachable from here: "mixer/gain" on host "desk" becomes
// "desk/mixer/gain".
void cSurfexControllerConfigClient::PrefixHost(tNameParamList &entries)
{
    std::string host;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mManagerConnection != ZK_NET_LOCAL_CONNECTION
            && mManagerConnection != ZK_NET_NO_CONNECTION)
            host = NetworkGetHostName(mManagerConnection);
    }
    if (host.empty())
        return; // a local manager: the names are local already
    for (auto &entry : entries)
        entry.first = host + "/" + entry.first;
}

void cSurfexControllerConfigClient::SubstituteMeter(const std::string &pattern, UWORD status,
                                                    tNameParamList &entries)
{
    // Only a successful answer to a meter pattern is changed, and only when the metering setup is
    // complete and has a repeater.
    if (status != eRequestNameParamSuccess || !mMeteringClient->IsSetupComplete()
        || !mMeteringClient->HasRepeater() || !IsMeterPattern(pattern))
        return;
    std::string repeater;
    UWORD parameter = 0;
    if (!mMeteringClient->GetRepeatedMeterNameAndParameter(pattern, repeater, parameter))
        return;
    // Just the first entry is replaced; others stay. The repeater's name goes in as it is, since
    // the callers have already run PrefixHost.
    if (entries.empty())
        entries.emplace_back(repeater, parameter);
    else
        entries.front() = {repeater, parameter};
}

void cSurfexControllerConfigClient::NameAndParamReplyReceivedSlot()
{
    sAnswer answer;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mReplyQueue.empty())
            return;
        answer = std::move(mReplyQueue.front());
        mReplyQueue.pop_front();
    }
    PrefixHost(answer.mEntries);
    const auto found = mRequestsById.find(answer.mRequestId);
    if (found == mRequestsById.end())
        return; // unknown, answered already or cancelled
    // Copied and erased before the client is called, because the client may make or cancel
    // requests during the call and so change the map.
    const sRequestEntry entry = found->second;
    mRequestsById.erase(found);
    SubstituteMeter(entry.mPattern, answer.mStatus, answer.mEntries);
    entry.mClient->NetObjectNamesAndParametersReceived(eRequestNameParamStatusCode(answer.mStatus),
                                                       answer.mEntries);
}

void cSurfexControllerConfigClient::NameAndParamUpdateReceivedSlot()
{
    sAnswer answer;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mUpdateQueue.empty())
            return;
        answer = std::move(mUpdateQueue.front());
        mUpdateQueue.pop_front();
    }
    PrefixHost(answer.mEntries);
    SubstituteMeter(answer.mPattern, answer.mStatus, answer.mEntries);
    // Collected first, since a receiver may change mRegistrations while it is being told, which
    // would break a loop over it.
    std::vector<cZKNetWidgetClientInterface *> receivers;
    for (const auto &registration : mRegistrations) {
        if (registration.first == answer.mPattern)
            receivers.push_back(registration.second);
    }
    for (cZKNetWidgetClientInterface *receiver : receivers) {
        // One receiver may cancel another while it is being told.
        const bool stillRegistered
            = std::any_of(mRegistrations.begin(), mRegistrations.end(), [&](const auto &entry) {
                  return entry.second == receiver && entry.first == answer.mPattern;
              });
        if (stillRegistered)
            receiver->NetObjectNamesAndParametersReceived(
                eRequestNameParamStatusCode(answer.mStatus), answer.mEntries);
    }
}

void cSurfexControllerConfigClient::MeterReLinkRequiredSlot()
{
    // Works on a copy because each new request removes the client's registration and adds it again
    // at the end. The lock ends with the block, as the requests take it themselves.
    std::vector<std::pair<std::string, cZKNetWidgetClientInterface *>> copy;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        copy = mRegistrations;
    }
    for (const auto &registration : copy) {
        if (IsMeterPattern(registration.first))
            RequestNamesAndParameters(registration.first, registration.second);
    }
}

// --- state -----------------------------------------------------------------------------

int cSurfexControllerConfigClient::GetFailureCode() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFailureCode;
}

bool cSurfexControllerConfigClient::HasSeekTimedOut() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSeekTimedOut;
}

bool cSurfexControllerConfigClient::IsRequestPending() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPendingRequest != 0;
}

UWORD cSurfexControllerConfigClient::GetPendingRequest() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return UWORD(mPendingRequest);
}

int cSurfexControllerConfigClient::GetManagerMajorVersion() const
{
    return mVersionClient->GetMajorVersion();
}

bool cSurfexControllerConfigClient::IsMeteringSetupComplete() const
{
    // Metering that is switched off counts as set up, in line with RequestMeteringSources.
    return !mMeteringEnabled || mMeteringClient->IsSetupComplete();
}

bool cSurfexControllerConfigClient::IsDownloadRunning() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDownloadRunning;
}

UWORD cSurfexControllerConfigClient::GetManagerConnectionId() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mManagerConnection;
}

// --- the runner's variant ---------------------------------------------------------------

cRunnerSurfexControllerConfigClient::cRunnerSurfexControllerConfigClient(const char *name,
                                                                         UBYTE major, UBYTE minor,
                                                                         UBYTE patch)
    : cSurfexControllerConfigClient(name, major, minor, patch)
{ }

cRunnerSurfexControllerConfigClient::~cRunnerSurfexControllerConfigClient()
{
    // Done while the overrides and the members of this class still exist; the call in the base
    // destructor would come too late for them.
    Unregister();
    std::lock_guard<std::mutex> lock(mDownloadMutex);
    delete mDownloadDevice;
    mDownloadDevice = nullptr;
}

void cRunnerSurfexControllerConfigClient::BeginDownload()
{
    std::lock_guard<std::mutex> lock(mDownloadMutex);
    delete mDownloadDevice; // removes the file
    mDownloadDevice = nullptr;
    mStaged.clear();
}

// Hands the file over to the caller, who then owns it. The result is null when nothing was stored
// or it was taken before. The position is behind the last byte written, so a reader has to go back
// to the start.
std::unique_ptr<QIODevice> cRunnerSurfexControllerConfigClient::TakeDownloadDevice()
{
    std::lock_guard<std::mutex> lock(mDownloadMutex);
    std::unique_ptr<QIODevice> device(mDownloadDevice);
    mDownloadDevice = nullptr;
    mStaged.clear();
    return device;
}

bool cRunnerSurfexControllerConfigClient::AppendDownloadData(const UBYTE *data, ULONG length)
{
    std::lock_guard<std::mutex> lock(mDownloadMutex);
    // The file is made with the first data, so a download refused before that leaves none behind.
    if (!mDownloadDevice) {
        // Without a usable temporary directory the path would fall back to the
        // file system's root: refuse instead.
        const QString directory = QDir::tempPath();
        if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
            ZKNET_ERROR("No temporary directory for the downloaded configuration");
            return false;
        }
        auto *file = new QTemporaryFile(directory + QStringLiteral("/surfex-configuration-XXXXXX"));
        if (!file->open()) {
            ZKNET_ERROR("The temporary file for the configuration cannot be created: %s",
                        qPrintable(file->errorString()));
            delete file;
            return false;
        }
        file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        mDownloadDevice = file;
        mStaged.resize(0);
        mStaged.reserve(kStagedBytes);
    }
    const char *from = reinterpret_cast<const char *>(data);
    qsizetype left = qsizetype(length);
    while (left > 0) {
        // Never fills the stage beyond 1 MiB. With 1000000 bytes staged, a chunk of 100000 first
        // adds 48576, is written out, and leaves 51424 staged.
        const qsizetype part = qMin(left, kStagedBytes - mStaged.size());
        mStaged.append(from, part);
        from += part;
        left -= part;
        if (mStaged.size() == kStagedBytes && !FlushStagedLocked())
            return false;
    }
    return true;
}

bool cRunnerSurfexControllerConfigClient::FinishDownloadData()
{
    std::lock_guard<std::mutex> lock(mDownloadMutex);
    // The rest below 1 MiB is written here. Without a file there is nothing to complete, which
    // counts as a failure.
    return mDownloadDevice && FlushStagedLocked();
}

// The caller holds mDownloadMutex and has made sure that the device exists.
bool cRunnerSurfexControllerConfigClient::FlushStagedLocked()
{
    if (mStaged.isEmpty())
        return true;
    const qint64 written = mDownloadDevice->write(mStaged.constData(), qint64(mStaged.size()));
    // A short write is treated like a failed one. The file is deleted at once, so no partial
    // configuration can be taken.
    if (written != qint64(mStaged.size())) {
        ZKNET_ERROR("Writing the downloaded configuration failed: %s",
                    qPrintable(mDownloadDevice->errorString()));
        delete mDownloadDevice;
        mDownloadDevice = nullptr;
        mStaged.clear();
        return false;
    }
    mStaged.resize(0); // keeps the capacity
    return true;
}

// --- the editor's variant ---------------------------------------------------------------

cEditorSurfexControllerConfigClient::cEditorSurfexControllerConfigClient(const char *name,
                                                                         UBYTE major, UBYTE minor,
                                                                         UBYTE patch)
    : cSurfexControllerConfigClient(name, major, minor, patch)
{ }

cEditorSurfexControllerConfigClient::~cEditorSurfexControllerConfigClient()
{
    // Ends the registration before mDownloadBuffer is destroyed.
    Unregister();
}

void cEditorSurfexControllerConfigClient::BeginDownload()
{
    std::lock_guard<std::mutex> lock(mDownloadMutex);
    mDownloadBuffer.clear();
}

bool cEditorSurfexControllerConfigClient::AppendDownloadData(const UBYTE *data, ULONG length)
{
    std::lock_guard<std::mutex> lock(mDownloadMutex);
    // Held in memory as a whole. The byte limit has been checked by HandleRequestReply before the
    // data gets here.
    mDownloadBuffer.append(reinterpret_cast<const char *>(data), qsizetype(length));
    return true;
}
