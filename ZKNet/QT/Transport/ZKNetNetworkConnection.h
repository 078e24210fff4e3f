#pragma once

#include "ZKNetConnectionThread.h"
#include "ZKNetLostComms.h"
#include "ZKNetNetworkConnectionInterface.h"
#include "ZKNetNetworkHooks.h"

#include <QtCore/QObject>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QHostAddress>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Number of network connections the manager can hold: ids 1 to this many.
constexpr UWORD ZKNET_MAX_CONNECTIONS = 70;

// Why an outgoing connection attempt failed.
struct sConnectFailure
{
    // The socket error (a QAbstractSocket::SocketError; SocketTimeoutError when
    // the deadline passed), or -2 when no connect was tried (host not resolved,
    // no id free, no manager).
    int mSocketError = -2;
    bool mHostResolved = false;
};

// The process-wide network connection manager. Hands out connection ids 1 to
// 70, opens outgoing connections (one connection thread each), keeps the table
// of live connections, routes outgoing messages by connection id, tears
// connections down, tells the kernel's router when one closed and owns the two
// keep-alive threads. Lives on the application's main thread.
//
// Creation: RegisterFactory() once, then Instance() (or NetworkGetConnection())
// on the main thread; the manager installs itself as the kernel's network hook
// and as the connections' manager. DeleteInstance() on the main thread closes
// every connection and destroys it.
//
// Locks, outermost first: the router's registry mutex, the pending mutex, the
// table mutex (recursive), a connection worker's mutexes, a send queue's mutex.
// The keep-alive mutex is taken alone or innermost.
// Connections are destroyed only after all of these are released.
class cNetworkConnection : public QObject, public cNetworkHook, public cNetworkConnectionInterface
{
    Q_OBJECT

public:
    // The manager, created on first use on the main thread; null while the
    // network connection is not available or off the main thread before creation.
    static cNetworkConnection *Instance();
    // The manager if it exists, without creating it (any thread, no lock).
    static cNetworkConnection *Current();
    static void DeleteInstance();
    // Makes NetworkGetConnection() reach Instance().
    static void RegisterFactory();

    // Main thread only. The tick period is for tests; the default is one second.
    static void InitialiseLostComms(int tickPeriodMs = ZKNET_LOST_COMMS_TICK_MS);
    static void UninitialiseLostComms();

    UWORD AcquireNextAvailableConnectionID();
    void ReleaseConnectionID(UWORD ConnectionId);
    void SetConnectionThreadAtIndex(cConnectionThreadControllerBase *controller, UWORD index);
    void SetPendingClientConnectionThread(cClientConnectionThreadController *controller);
    // Makes every running attempt give up.
    void AbortPendingConnectionAttempt();

    // Opens a connection to host (a dotted IPv4 address or a unit name) on port
    // and blocks until the attempt has ended, at most deadlineMs (plus the
    // attempt's own clean-up). A second caller asking for the same host while
    // an attempt runs shares its result; a host that is connected already
    // keeps its one connection, whose id is returned. The id, or
    // ZK_NET_NO_CONNECTION with the reason in failure.
    UWORD OutgoingRemoteConnection(const std::string &host,
                                   ULONG deadlineMs = ZKNET_CONNECT_DEADLINE_MS,
                                   sConnectFailure *failure = nullptr,
                                   quint16 port = ZKNET_TCP_PORT);
    // The established connection to host, or a new one.
    UWORD ConnectToHostWithReason(const std::string &host, ULONG deadlineMs,
                                  sConnectFailure *failure, quint16 port = ZKNET_TCP_PORT);

    void DisconnectConnectionID(UWORD ConnectionId);
    void DisconnectFromHost(const std::string &host);
    void CloseAllConnections();
    void LostCommsOnConnection(UWORD ConnectionId);

    // Whether the payload was queued on the connection's datagram companion.
    bool SendUtilityMessageUDP(const UBYTE *data, UWORD length, UWORD ConnectionId);

    std::string GetHostNameForConnectionID(UWORD ConnectionId);
    std::string GetConnectionName(UWORD ConnectionId);
    // The host's connection, leaving out one whose teardown has been asked for.
    UWORD FindConnectionIDForHost(const std::string &host);
    // Whether the host has a connection whose teardown has been asked for.
    bool IsGoingDown(const std::string &host);
    QHostAddress GetHostAddressForHost(const std::string &host);
    UBYTE GetNumberOfConnections() override;
    cConnectionThreadControllerBase *GetConnectionThreadForID(UWORD ConnectionId);

    // The keep-alive controllers, for tests that drive them (main thread).
    cLostCommsSenderController *LostCommsSender();
    cLostCommsReceiverController *LostCommsReceiver();

    // cNetworkHook
    bool IsConnectedToHost(const char *host) override;
    UWORD ConnectToHost(const char *host, ULONG deadlineMs) override;
    // The kernel's finds for "unit/object": answered at once for an established
    // host and for a host whose attempt failed less than
    // ZKNET_FIND_FAILURE_HOLD_MS ago; otherwise the attempt runs on the
    // manager's connector thread (one attempt after the other) and done runs
    // there when it has ended.
    void ConnectToHostAsync(const char *host, const tConnectDone &done) override;
    std::string GetHostName(UWORD connectionId) override;
    bool SendMessageTCP(const cZKNetMessage &message) override;
    bool SendMessageUDP(const cZKNetMessage &message) override;
    bool ConnectionUsesV2Messages(UWORD connectionId) override;
    // Queued to the main thread: the connection (if it is still the one that
    // went over a cap) is torn down as lost, without a farewell.
    void CloseConnectionAsLost(UWORD connectionId) override;

    // cNetworkConnectionInterface
    void NotifyNewUDPConnection(UWORD ConnectionId) override;
    void UtilityMessageReceived(UBYTE *data, int length, UWORD ConnectionId) override;
    void IncomingRemoteConnection(qintptr socketDescriptor) override;

Q_SIGNALS:
    void LostComms(UWORD ConnectionId, std::string HostName);
    void ConnectionDisconnected(UWORD ConnectionId, std::string HostName, bool ErrorOccured,
                                QAbstractSocket::SocketError Error);
    void CallDisconnectAtIndex(UWORD Index, bool LostComms);
    void ConnectionThreadHasDisconnectedSignal(UWORD ConnectionId);
    void NumberOfConnectionsChanged(UBYTE NumberOfConnections);
    void UnitLowTTLWarning(UWORD ConnectionId, bool Low);
    void DisconnectAtIndexRightNow(UWORD Index, bool LostComms);
    void HostNotFound(std::string HostName);

private Q_SLOTS:
    void ConnectionThreadHasDisconnected(UWORD ConnectionID);
    void DisconnectAtIndex(UWORD Index, bool LostComms);
    // The queued path: ignored when the entry has been established anew since
    // the request, so a late request never drops a newer connection.
    void RequestedDisconnectAtIndex(UWORD Index, bool LostComms);
    // Deletes the controllers that Retire left for this thread.
    void ReapRetired();

private:
    cNetworkConnection();
    ~cNetworkConnection() override;

    struct sSharedAttempt
    {
        bool mDone = false;
        UWORD mId = ZK_NET_NO_CONNECTION;
        sConnectFailure mFailure;
    };

    // Records the request against the entry's current connection and queues it.
    void RequestDisconnectAtIndex(UWORD index);
    // Frees a valid id (table mutex held); the new count for the signal, which
    // the caller emits once every lock is released.
    bool ReleaseIdLocked(UWORD ConnectionId, UBYTE *count);
    void TearDownAtIndex(UWORD index, bool lostComms, bool onlyIfRequested);
    UWORD RunAttempt(const std::string &host, ULONG deadlineMs, sConnectFailure &failure,
                     quint16 port);
    void AdoptIncomingConnection(qintptr socketDescriptor);
    void TellLostCommsClosed(UWORD ConnectionId);
    // Destroys controllers taken out of the table (outside every lock).
    void Retire(cConnectionThreadControllerBase *controller);
    // Waits until no caller is inside an outgoing attempt (shutdown).
    void AbortAndWaitForAttempts();
    // Swaps the keep-alive threads out under their mutex and stops them outside
    // it; tells which of the two were running.
    void StopLostCommsThreads(bool *hadReceiver = nullptr, bool *hadSender = nullptr);
    static bool OnMainThread();
    // The connector thread: runs the attempts of ConnectToHostAsync.
    void ConnectorLoop();
    // Whether host failed within the hold time (under the connector mutex).
    bool FailedRecently(const std::string &host, std::chrono::steady_clock::time_point now);
    // Answers every queued request with a failure and ends the connector thread
    // (after AbortAndWaitForAttempts has made its attempt give up).
    void StopConnector();

    std::array<cConnectionThreadControllerBase *, ZKNET_MAX_CONNECTIONS> mTable {};
    std::array<UBYTE, ZKNET_MAX_CONNECTIONS> mInUse {};
    // Counts the connections each entry has held, and the count a queued
    // disconnect request was made for.
    std::array<quint32, ZKNET_MAX_CONNECTIONS> mGeneration {};
    std::array<quint32, ZKNET_MAX_CONNECTIONS> mRequestedGeneration {};
    cLostCommsSenderController *mLostCommsSender = nullptr;
    cLostCommsReceiverController *mLostCommsReceiver = nullptr;
    std::mutex mLostCommsMutex;
    std::recursive_mutex mTableMutex;
    std::atomic<UBYTE> mNumberOfConnections {0};

    // Running attempts: their controllers, the shared result per host, and the
    // number of callers inside OutgoingRemoteConnection.
    std::mutex mPendingMutex;
    std::condition_variable mPendingCondition;
    std::vector<cClientConnectionThreadController *> mPending;
    std::map<std::string, std::shared_ptr<sSharedAttempt>> mAttempts;
    int mCallersInside = 0;
    bool mShuttingDown = false;

    struct sConnectRequest
    {
        std::string mHost;
        tConnectDone mDone;
    };
    // The connector thread's queue and the hosts whose attempt failed lately
    // (taken alone, never around an attempt or a done call).
    std::mutex mConnectorMutex;
    std::condition_variable mConnectorCondition;
    std::deque<sConnectRequest> mConnectorQueue;
    std::map<std::string, std::chrono::steady_clock::time_point> mFailedHosts;
    std::thread mConnector;
    bool mConnectorStopping = false;

    std::mutex mRetiredMutex;
    std::vector<cConnectionThreadControllerBase *> mRetired;
};
