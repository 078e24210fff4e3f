#pragma once

#include "SpinBeforeSleep.h"
#include "ThreadController.h"
#include "ZKNetMessage.h"
#include "ZKNetUtilityMessages.h"

#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QHostAddress>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

// Longest the accepting side may take to acknowledge the hello once TCP is
// connected; a peer that stays silent longer is dropped as lost.
constexpr int ZKNET_HELLO_ACK_DEADLINE_MS = 5000;

// The longest a connection thread looks for more work (bytes arriving, frames
// queued) before its event loop sleeps; as for the dispatch thread, about what
// a sleep and a wake-up cost where they are dear.
constexpr std::chrono::microseconds ZKNET_CONNECTION_SPIN_BEFORE_SLEEP {100};

class QTcpSocket;
class QTimer;
class cTCPConnection;
class cUDPConnection;

// The worker of one ZKNet connection: lives on the connection's thread and owns
// the connection's cTCPConnection and its cUDPConnection companion. Other
// threads reach it through its controller; every member they read is guarded
// by its own mutex (or is atomic). Lock order: the manager's table mutex, then
// the TCP or the UDP mutex (never both at once), then a send queue's mutex.
//
// The end of the connection is reported once, from the connection thread's
// event loop, by ConnectionThreadDisconnected.
class cConnectionThreadWorkerBase : public cThreadWorker
{
    Q_OBJECT

public:
    cConnectionThreadWorkerBase(UWORD connectionId, const std::string &hostName);
    ~cConnectionThreadWorkerBase() override;

    // A descriptive name of the connection for trace lines: the host text.
    virtual std::string GetConnectionName();

    // Queue on the TCP connection or the UDP companion, when there is one (any thread).
    bool SendMessageTCP(const cZKNetMessage &message);
    bool SendMessageUDP(const cZKNetMessage &message);
    bool SendUtilityMessageUDP(const UBYTE *data, UWORD length);

    // Take ownership of the connection's TCP connection or UDP companion
    // (connection thread).
    void SetTCPConnection(cTCPConnection *connection);
    void SetUDPConnection(cUDPConnection *connection);
    // Close and delete them (connection thread). A TCP connection closed without
    // the immediate flag says farewell first; the worker's locks are not held
    // meanwhile, so senders on other threads are never held up by it.
    void DeleteTCPConnection(bool immediate);
    void DeleteUDPConnection(bool immediate);

    // The TCP peer's address; a null address without a TCP connection.
    QHostAddress GetPeerAddress();
    // Whether the connection sends version-2 frames; false without a TCP connection.
    // Bytes waiting in the TCP connection's send queue (0 without one).
    ULONG QueuedTCPBytes();
    bool UsesV2Messages();

    std::string GetHostName();
    UWORD GetConnectionID() const { return mConnectionId; }
    bool GetDisconnectImmediately();
    void SetDisconnectImmediately(bool immediately);
    // From now on a UDP companion that learns its peer's port is not announced.
    void ClearNotifyNewUDPConnection();
    bool GetNotifyNewUDPConnection();
    bool HasSocketErrorOccurred();
    int GetSocketError();

    void SetReservedWord1(UWORD value) { mReservedWord1 = value; }
    UWORD GetReservedWord1() const { return mReservedWord1; }
    void SetReservedWord2(UWORD value) { mReservedWord2 = value; }
    UWORD GetReservedWord2() const { return mReservedWord2; }

Q_SIGNALS:
    void CreateUDPConnectionSignal();
    void ConnectionThreadDisconnected(UWORD ConnectionID);
    // Queued to CallDisconnectedSlot.
    void CallDisconnectedSignal();

public Q_SLOTS:
    // Emits ConnectionThreadDisconnected the first time only.
    void CallDisconnectedSlot();

protected:
    void SetHostName(const std::string &hostName);
    // Records that a socket error ended (or prevented) the connection.
    void SetSocketErrorOccurred();
    void SetSocketError(int error);
    // The TCP connection and UDP companion as seen from the connection thread,
    // which is the only thread that changes them.
    cTCPConnection *TCPConnection();
    cUDPConnection *UDPConnection();
    // Creates the UDP companion for the TCP socket: bound on the socket's local
    // address, at localPort (0: any free port), its peer the socket's peer.
    cUDPConnection *CreateUDPConnection(QTcpSocket *socket, quint16 localPort);

    const UWORD mConnectionId;

private:
    void PassV2MessagesToUDP();
    void CloseUDPConnection();
    // Before the connection thread's event loop sleeps: looks for a moment
    // whether bytes arrive or a transmit request is posted, so that work that
    // follows at once finds the thread awake instead of having to wake it.
    void LookForWorkBeforeSleeping();

    bool mLooksBeforeSleeping = false; // connection thread only
    cSpinBeforeSleep mSpin; // connection thread only

    std::mutex mDisconnectImmediatelyMutex;
    bool mDisconnectImmediately = false;
    bool mDisconnectSignalled = false;
    UWORD mReservedWord1 = 0;
    UWORD mReservedWord2 = 0;
    std::mutex mNotifyNewUDPConnectionMutex;
    bool mNotifyNewUDPConnection = true;
    std::mutex mHostNameMutex;
    std::string mHostName;
    std::mutex mTCPConnectionMutex;
    cTCPConnection *mTCPConnection = nullptr;
    QHostAddress mPeerAddress; // the TCP socket's peer, kept with the connection
    std::mutex mUDPConnectionMutex;
    cUDPConnection *mUDPConnection = nullptr;
    std::mutex mSocketErrorOccurredMutex;
    bool mSocketErrorOccurred = false;
    std::mutex mSocketErrorMutex;
    int mSocketError = -1;
};

// The controller of one ZKNet connection: owns the connection's thread and is
// how the network connection manager reaches the worker (callable from any
// thread). The worker is deleted on its own thread when the thread finishes;
// a controller whose thread never started deletes it directly.
class cConnectionThreadControllerBase : public cThreadController
{
    Q_OBJECT

public:
    explicit cConnectionThreadControllerBase(QThread::Priority priority);
    ~cConnectionThreadControllerBase() override;

    // Moves the worker to the thread and starts it; InitOnThread runs there.
    void StartConnectionThread();
    void QuitConnectionThread();
    void WaitForConnectionThread();

    UWORD GetConnectionID() const;
    bool SendMessageTCP(const cZKNetMessage &message);
    bool SendMessageUDP(const cZKNetMessage &message);
    bool SendUtilityMessageUDP(const UBYTE *data, UWORD length);
    std::string GetHostName() const;
    std::string GetConnectionName() const;
    QHostAddress GetPeerAddress() const;
    void SetDisconnectImmediately(bool immediately);
    bool HasSocketErrorOccurred() const;
    int GetSocketError() const;
    ULONG QueuedTCPBytes() const;
    bool UsesV2Messages() const;
    void ClearNotifyNewUDPConnection();

Q_SIGNALS:
    void ConnectionThreadDisconnected(UWORD ConnectionID);

protected:
    // Set by the derived constructor.
    cConnectionThreadWorkerBase *mWorker = nullptr;

private:
    bool mStarted = false;
};

// The connecting side: connects to a host's ZKNet port, sends the hello with
// its UDP companion's port and the version-2 request, and learns the peer's
// UDP port from the hello acknowledge.
class cClientConnectionThreadWorker : public cConnectionThreadWorkerBase
{
    Q_OBJECT

public:
    cClientConnectionThreadWorker(UWORD connectionId, const std::string &hostName,
                                  quint16 port = ZKNET_TCP_PORT);
    ~cClientConnectionThreadWorker() override;

    void InitOnThread() override;

    // Blocks until the attempt has finished (any thread).
    void WaitForConnectionAttempt();
    // As above, for at most timeoutMs; false when the attempt is still running.
    bool WaitForConnectionAttempt(int timeoutMs);
    bool IsConnected();
    int GetConnectResult();
    bool WasHostResolved();
    // Whether the peer's hello acknowledge (with its UDP port) has arrived.
    bool IsHelloAcknowledged();
    // Blocks until the hello acknowledge has arrived, the connection has ended
    // or timeoutMs passed (any thread); whether it arrived.
    bool WaitForHelloAcknowledge(int timeoutMs);

    // The host text as an address: a dotted IPv4 address (four numbers, three
    // dots), or else the name of a unit that discovery has found. False when it
    // is neither.
    bool LookUpHost(QHostAddress &address);

Q_SIGNALS:
    void AbortPendingConnectionAttemptRequested();

public Q_SLOTS:
    void TCPSocketConnected();
    void TCPSocketError(QAbstractSocket::SocketError SocketError);
    void RemoteUDPPortReceived(ushort UDPPort);
    void AbortPendingConnectionAttempt();

private:
    void FinishConnectionAttempt();
    // The attempt's deadline passed before the connect finished.
    void ConnectDeadlinePassed();
    // The peer accepted TCP but has not acknowledged the hello in time.
    void HelloAckDeadlinePassed();
    // Marks the end of the connection for waiters of the hello acknowledge.
    void EndHelloWait();

    QTcpSocket *mSocket = nullptr;
    QTimer *mDeadlineTimer = nullptr;
    const quint16 mPort;
    std::mutex mAttemptMutex;
    std::condition_variable mAttemptCondition;
    std::mutex mConnectedMutex;
    bool mConnected = false;
    bool mAttemptFinished = false;
    bool mHelloAcknowledged = false; // guarded by the attempt mutex
    bool mHelloWaitOver = false; // the connection ended: no acknowledge will come
    std::atomic<int> mConnectResult {-2};
    std::atomic<bool> mHostResolved {false};
};

class cClientConnectionThreadController : public cConnectionThreadControllerBase
{
    Q_OBJECT

public:
    // Connects to the host's port (normally the ZKNet port).
    cClientConnectionThreadController(UWORD connectionId, const std::string &hostName,
                                      quint16 port = ZKNET_TCP_PORT);
    ~cClientConnectionThreadController() override;

    void WaitForConnectionAttempt();
    bool WaitForConnectionAttempt(int timeoutMs);
    bool IsConnected();
    int GetConnectResult();
    bool WasHostResolved();
    bool IsHelloAcknowledged();
    bool WaitForHelloAcknowledge(int timeoutMs);
    // Makes the worker give up an attempt that is still running.
    void RequestAbortPendingConnectionAttempt();

private:
    cClientConnectionThreadWorker *ClientWorker() const;
};
