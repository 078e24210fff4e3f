#pragma once

#include "ZKNetNetObject.h"
#include "ZKNetUnit.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class cNetworkConnection;
struct sParameterLinkingCommand;

// Fetches the user lists of console units. Each request is a temporary link
// from the unit's "Surfex Controller User List Server" to this object's net
// object "SurfexControllerUserListQuery", asking for a sync, so the server
// answers at once with its list (method 4096). The answer is read, the
// connection closed when nobody else uses it, and the result reported by
// signal. Requests run one at a time; a direct request for a typed address goes
// before queued ones. The selected unit is asked when the selection changes and
// then every 60 s while the query is not paused.
//
// Threads: made, released and driven on the GUI thread; answers and failed
// links arrive on the ZKNet dispatch thread, which emits their results (the
// receivers use queued connections). The next request is always started on
// the GUI thread.
class cUserListQuery : public QObject, public cNetObject
{
    Q_OBJECT

public:
    static constexpr int kRefreshIntervalMs = 60000;
    // A host (unit name or typed address) longer than this many bytes would not
    // fit the link's source path with "/" and the server's name.
    static constexpr int kMaxHostBytes = 92;

    explicit cUserListQuery(QObject *NetworkConnection);
    ~cUserListQuery() override;

    // Leaves the router and deletes the object once control returns to the event loop.
    void Release();

    void SetPaused(bool Paused) { mPaused = Paused; }
    bool IsPaused() const { return mPaused; }
    bool IsDirectRequestWanted() const { return mDirectRequestWanted; }
    // A new address asks that unit at once; the same address again does nothing.
    void SetSelectedUnitAddress(const QString &Address);
    // Asks a typed address once; ignored while a direct request is wanted.
    void RequestDirectUserList(const QString &Address);

    // Reads a user list answer within its length: the user count, then per user
    // a NUL-terminated UTF-8 name of at most 127 bytes and a has-password byte.
    // False (with the users read so far) when the bytes end early or a name has
    // no NUL within its room; the error is logged.
    static bool ReadUserListReply(const UBYTE *Data, ULONG Length, QStringList &UserList,
                                  QList<bool> &HasPassword);

    void EntrypointMessage(cZKNetMessage &message) override;

    // For tests: whether a request is on its way.
    bool IsRequestInFlight() const { return mRequestInFlight || mDirectRequestInFlight; }
    int QueuedRequestCount();

public Q_SLOTS:
    void RefreshUserLists();
    void UnitFoundSlot(const sUnit &Unit);
    void UnitLostSlot(const sUnit &Unit);

Q_SIGNALS:
    void UserListResult(const sUnit &Unit, const QStringList &UserList,
                        const QList<bool> &HasPassword);
    void DirectUserListResult(bool Supported, const QString &Address, const QStringList &UserList,
                              const QList<bool> &HasPassword);
    void UnitLostSignal(const sUnit &Unit);

private:
    void QueueUserListRequest(const sUnit &Unit);
    void CheckPending();
    // Starts CheckPending on the GUI thread.
    void CheckPendingLater();
    void LinkFailed();
    // The host of the request in flight; empty when none.
    QString CurrentHost();
    // Closes the connection to host unless it was open before the request or
    // someone claims it; false when it stays open.
    bool DisconnectFromUnit(const QString &Host);
    // Hands the removal of the request's link to the system builder.
    void RemoveLink(const QString &Host);
    bool IsFoundUnit(const sUnit &Unit);

    std::recursive_mutex mMutex;
    std::vector<sUnit> mFoundUnits;
    std::vector<sUnit> mRequestQueue;
    QString mDirectAddress;
    std::atomic<bool> mDirectRequestInFlight {false};
    std::atomic<bool> mDirectRequestWanted {false};
    sUnit mCurrentRequest;
    std::atomic<bool> mRequestInFlight {false};
    std::atomic<bool> mPaused {true};
    QTimer mRefreshTimer;
    cNetworkConnection *mNetworkConnection;
    QString mSelectedUnitAddress;
    // Whether the connection to the request's host was open before the request.
    bool mHostWasConnected = false;

    // The way back from a link's failure callback, which may run after the
    // query is gone: cleared (under its mutex) when the query is destroyed.
    struct sCallbackTarget
    {
        std::mutex mMutex;
        cUserListQuery *mQuery = nullptr;
    };
    std::shared_ptr<sCallbackTarget> mCallbackTarget;
};
