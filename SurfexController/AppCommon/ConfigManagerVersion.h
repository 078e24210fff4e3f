#pragma once

#include "ConfigManagerProtocol.h"
#include "ZKNetNetObject.h"
#include "ZKNetSeekObject.h"

#include <QtCore/QObject>

#include <array>
#include <mutex>
#include <string>

namespace SurfexController {

typedef std::array<UBYTE, 3> tVersionTriple;

// Packs a version triple as major * 65536 + minor * 256 + patch.
ULONG PackVersion(const tVersionTriple &triple);

// Asks a unit's manager-version object which manager it runs. A unit without the
// object, or one that refuses, counts as major version -1 and version 1.3.0.
// The seek answer and the reply arrive on the dispatch thread; the check ends
// with VersionCheckCompleteSignal (emitted there) only on the version object's
// own M_REPLY_OK or M_REPLY_FAIL, or when the object is not found. Every other
// message goes to the seek object's own handling.
class cConfigManagerVersionClient : public QObject, public cSeekObject
{
    Q_OBJECT

public:
    explicit cConfigManagerVersionClient(const char *name);
    ~cConfigManagerVersionClient() override;

    // Starts the check of unit's version object (the local object for an empty
    // unit). A seek still outstanding is given up and started again. Call with
    // the router's registry lock held (the dispatch thread holds it).
    void SeekManagerVersion(const std::string &unit);
    // Ends a check that is still running without a signal (the caller gave up
    // waiting); a late answer is ignored. Registry lock held.
    void AbandonCheck();
    bool IsCheckRunning() const;

    int GetMajorVersion() const;
    tVersionTriple GetVersion() const;
    void SetVersion(int major, const tVersionTriple &triple);

    void ObjectFound(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle) override;
    void EntrypointMessage(cZKNetMessage &message) override;

Q_SIGNALS:
    void VersionCheckCompleteSignal();

private:
    void SetDefaults();

    // Dispatch thread (and callers holding the registry lock) only.
    bool mCheckRunning = false;
    bool mAwaitingReply = false;
    UWORD mVersionConnection = ZK_NET_NO_CONNECTION;
    ZK_NET_DATA_SCALE mVersionHandle = ZK_NET_NO_HANDLE;
    cZKNetMessage mRequest;

    mutable std::mutex mMutex;
    int mMajorVersion = -1;
    const tVersionTriple mDefaultTriple = {1, 3, 0};
    tVersionTriple mTriple = {1, 3, 0};
};

// The answering side: a net object that publishes a fixed manager version.
class cConfigManagerVersion : public cNetObject
{
public:
    explicit cConfigManagerVersion(const char *name, UWORD majorVersion = 1,
                                   const tVersionTriple &triple = {1, 3, 0});
    ~cConfigManagerVersion() override;

    void EntrypointMessage(cZKNetMessage &message) override;

private:
    UWORD mMajorVersion;
    tVersionTriple mTriple;
    cZKNetMessage mReply;
};

} // namespace SurfexController
