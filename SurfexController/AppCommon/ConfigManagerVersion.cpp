/*
 * Finds out which manager version a unit runs, and answers that question for others.
 * SeekManagerVersion starts a search, ObjectFound sends the request to the object found, and
 * EntrypointMessage stores the reply or the defaults and emits the signal. mCheckRunning covers
 * the whole check, mAwaitingReply only the wait between request and reply. The stored version has
 * its own mutex, so it can be read while a check runs on another thread.
 */
#include "ConfigManagerVersion.h"

#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

namespace SurfexController {

ULONG PackVersion(const tVersionTriple &triple)
{
    // Each part fits in one byte, so packed values compare in version order: 1.3.0 gives 65536 +
    // 768 + 0 = 66304.
    return ULONG(triple[0]) * 65536u + ULONG(triple[1]) * 256u + ULONG(triple[2]);
}

cConfigManagerVersionClient::cConfigManagerVersionClient(const char *name)
    : QObject(nullptr)
    , cSeekObject(name, 0, false, 0)
{ }

cConfigManagerVersionClient::~cConfigManagerVersionClient()
{
    Unregister();
}

void cConfigManagerVersionClient::SeekManagerVersion(const std::string &unit)
{
    const std::string path = unit.empty() ? std::string(kManagerVersionObjectName)
                                          : unit + "/" + kManagerVersionObjectName;
    // The flags are set before Seek because ObjectFound drops an answer while mCheckRunning is
    // false.
    mAwaitingReply = false;
    mCheckRunning = true;
    if (IsSeekOutstanding())
        AbandonSeek();
    Seek(path.c_str());
}

void cConfigManagerVersionClient::AbandonCheck()
{
    if (IsSeekOutstanding())
        AbandonSeek();
    mAwaitingReply = false;
    mCheckRunning = false;
}

bool cConfigManagerVersionClient::IsCheckRunning() const
{
    return mCheckRunning;
}

int cConfigManagerVersionClient::GetMajorVersion() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mMajorVersion;
}

tVersionTriple cConfigManagerVersionClient::GetVersion() const
{
    // Major version and triple are locked separately, so two getter calls around a SetVersion can
    // return values of different checks.
    std::lock_guard<std::mutex> lock(mMutex);
    return mTriple;
}

void cConfigManagerVersionClient::SetVersion(int major, const tVersionTriple &triple)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mMajorVersion = major;
    mTriple = triple;
}

void cConfigManagerVersionClient::SetDefaults()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mMajorVersion = -1;
    mTriple = mDefaultTriple;
}

void cConfigManagerVersionClient::ObjectFound(const char *, UWORD connectionId,
                                              ZK_NET_DATA_SCALE handle)
{
    if (!mCheckRunning)
        return; // an answer to a check that was given up
    if (connectionId == ZK_NET_NO_CONNECTION) {
        // A missing object also completes the check. The defaults are stored before the signal so
        // that a slot already reads them.
        SetDefaults();
        mCheckRunning = false;
        Q_EMIT VersionCheckCompleteSignal();
        return;
    }
    // Kept so that EntrypointMessage can tell this object's reply from other messages.
    mVersionConnection = connectionId;
    mVersionHandle = handle;
    WriteEmpty(mRequest);
    mRequest.mConnectionId = connectionId;
    mRequest.mDestination = handle;
    mRequest.mSource = GetHandle();
    mRequest.mMethod = M_REQUEST_MANAGER_VERSION;
    // Set before sending, so that even an immediate reply is recognised.
    mAwaitingReply = true;
    SendNetMessage(mRequest);
}

void cConfigManagerVersionClient::EntrypointMessage(cZKNetMessage &message)
{
    const bool fromVersionObject = message.mConnectionId == mVersionConnection
        && message.mSource == mVersionHandle
        && (message.mMethod == M_REPLY_OK || message.mMethod == M_REPLY_FAIL);
    if (!mAwaitingReply || !fromVersionObject) {
        cSeekObject::EntrypointMessage(message);
        return;
    }
    sManagerVersion version;
    if (message.mMethod == M_REPLY_OK && ReadManagerVersion(message, &version)) {
        SetVersion(version.mMajor, {version.mTriple[0], version.mTriple[1], version.mTriple[2]});
    } else {
        // A short M_REPLY_OK is logged and then handled like a refusal; a real M_REPLY_FAIL is not
        // logged.
        if (message.mMethod == M_REPLY_OK)
            ZKNET_ERROR("Manager version answer of %u bytes is too short; taken as a refusal",
                        unsigned(message.mLength));
        SetDefaults();
    }
    // Both flags are cleared before the signal, so a directly connected slot may start a new check
    // without having its flags reset afterwards.
    mAwaitingReply = false;
    mCheckRunning = false;
    Q_EMIT VersionCheckCompleteSignal();
}

cConfigManagerVersion::cConfigManagerVersion(const char *name, UWORD majorVersion,
                                             const tVersionTriple &triple)
    : cNetObject(name, 0, false, false)
    , mMajorVersion(majorVersion)
    , mTriple(triple)
{ }

cConfigManagerVersion::~cConfigManagerVersion()
{
    Unregister();
}

void cConfigManagerVersion::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod != M_REQUEST_MANAGER_VERSION) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    sManagerVersion version;
    version.mMajor = mMajorVersion;
    for (int k = 0; k < 3; ++k)
        version.mTriple[k] = mTriple[size_t(k)];
    WriteManagerVersion(mReply, version);
    // The reply goes back over the connection and to the handle the request came from.
    mReply.mConnectionId = message.mConnectionId;
    mReply.mDestination = message.mSource;
    mReply.mSource = mHandle;
    mReply.mMethod = M_REPLY_OK;
    SendNetMessage(mReply);
}

} // namespace SurfexController
