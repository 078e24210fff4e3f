/*
 * Drives a ZKNet connection on a thread of its own: a TCP connection plus a UDP companion, both
 * held by a worker, with a controller that hands calls from other threads to that worker. On the
 * connecting side InitOnThread resolves the host and starts the connect, TCPSocketConnected builds
 * both connections and sends the hello, and RemoteUDPPortReceived completes the companion with the
 * peer's port. Callers block on one condition variable, first for the connect and then for the
 * hello acknowledge, so every path that settles either has to set its flag and notify. The end of
 * an established connection, whatever its cause, passes through CallDisconnectedSlot, which
 * reports it once.
 */
#include "ZKNetConnectionThread.h"

#include "ZKNetMultiUnitFinder.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetTCPConnection.h"
#include "ZKNetTrace.h"
#include "ZKNetUDPConnection.h"
#include "ZKNetUtilityMessages.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QTcpSocket>

#include <poll.h>

#include <algorithm>
#include <chrono>

// ---- worker base ----------------------------------------------------------

cConnectionThreadWorkerBase::cConnectionThreadWorkerBase(UWORD connectionId,
                                                         const std::string &hostName)
    : mConnectionId(connectionId)
    , mSpin(ZKNET_CONNECTION_SPIN_BEFORE_SLEEP)
    , mHostName(hostName)
{
    // Queued, so the emitter returns first and the disconnect is reported from the event loop, not
    // from inside the socket or timer handler that noticed it.
    connect(this, &cConnectionThreadWorkerBase::CallDisconnectedSignal, this,
            &cConnectionThreadWorkerBase::CallDisconnectedSlot, Qt::QueuedConnection);
}

// After a derived destructor has closed the connections both calls do nothing, because the Delete
// methods null the pointer before deleting.
cConnectionThreadWorkerBase::~cConnectionThreadWorkerBase()
{
    // The derived workers have closed both; this only covers a worker that never
    // got as far as its own destructor's teardown.
    DeleteTCPConnection(true);
    DeleteUDPConnection(true);
}

std::string cConnectionThreadWorkerBase::GetConnectionName()
{
    return GetHostName();
}

bool cConnectionThreadWorkerBase::SendMessageTCP(const cZKNetMessage &message)
{
    // Held for the whole send, not just the null check: DeleteTCPConnection needs this mutex to
    // take the pointer away, so the connection cannot be deleted during the call. Without a
    // connection the result is false.
    std::lock_guard<std::mutex> lock(mTCPConnectionMutex);
    return mTCPConnection && mTCPConnection->SendZKNetMessage(message);
}

bool cConnectionThreadWorkerBase::SendMessageUDP(const cZKNetMessage &message)
{
    std::lock_guard<std::mutex> lock(mUDPConnectionMutex);
    return mUDPConnection && mUDPConnection->SendZKNetMessage(message);
}

bool cConnectionThreadWorkerBase::SendUtilityMessageUDP(const UBYTE *data, UWORD length)
{
    std::lock_guard<std::mutex> lock(mUDPConnectionMutex);
    return mUDPConnection && mUDPConnection->SendUtilityMessage(data, length);
}

// Must run on the connection thread, since the dispatcher looked up below is that of the calling
// thread. A previous connection is overwritten, not deleted, so DeleteTCPConnection has to come
// first when there is one.
void cConnectionThreadWorkerBase::SetTCPConnection(cTCPConnection *connection)
{
    std::lock_guard<std::mutex> lock(mTCPConnectionMutex);
    mTCPConnection = connection;
    if (!connection)
        return;
    // The flag keeps a second TCP connection from hooking the dispatcher again. It is set only
    // once a dispatcher was found, so a later call tries again otherwise.
    if (!mLooksBeforeSleeping) {
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                    &cConnectionThreadWorkerBase::LookForWorkBeforeSleeping, Qt::DirectConnection);
            // Counterpart of the Sleeping() call in LookForWorkBeforeSleeping. It also runs when
            // that look found work and Sleeping() was left out.
            connect(
                dispatcher, &QAbstractEventDispatcher::awake, this, [this] { mSpin.Woken(); },
                Qt::DirectConnection);
            mLooksBeforeSleeping = true;
        }
    }
    // Kept here: other threads must not read the socket, which lives on this thread.
    mPeerAddress = NormaliseUnitAddress(connection->GetSocket()->peerAddress());
    // Queued, while CloseUDPConnection below is connected directly to the same signal: the
    // companion is closed during the emission, and the report goes out later from the event loop.
    connect(connection, &cTCPConnection::TCPConnectionDisconnected, this,
            &cConnectionThreadWorkerBase::CallDisconnectedSlot, Qt::QueuedConnection);
    // Direct, so the companion has switched frame version before the TCP connection carries on
    // after its emission.
    connect(connection, &cTCPConnection::UsesV2MessagesStarted, this,
            &cConnectionThreadWorkerBase::PassV2MessagesToUDP, Qt::DirectConnection);
    // Once the TCP connection is over (farewell or lost socket), its companion
    // carries nothing more either.
    connect(connection, &cTCPConnection::TCPConnectionDisconnected, this,
            &cConnectionThreadWorkerBase::CloseUDPConnection, Qt::DirectConnection);
}

// Call it after SetTCPConnection: without a TCP connection UsesV2Messages() gives false, and the
// companion would start without version 2 even if the TCP connection is already using it.
void cConnectionThreadWorkerBase::SetUDPConnection(cUDPConnection *connection)
{
    // The companion starts in the frame version the TCP connection has reached.
    const bool usesV2Messages = UsesV2Messages();
    // Locked only after UsesV2Messages() has released the TCP mutex, because the two mutexes must
    // never be held together.
    std::lock_guard<std::mutex> lock(mUDPConnectionMutex);
    mUDPConnection = connection;
    if (connection)
        connection->SetUsesV2Messages(usesV2Messages);
}

// Called directly from aboutToBlock, so the event loop goes to sleep only after this returns; the
// time spent here delays everything else on the thread.
void cConnectionThreadWorkerBase::LookForWorkBeforeSleeping()
{
    // Only this thread changes the two, so they need no lock here.
    const cConnectionBaseQt *const connections[2] = {mTCPConnection, mUDPConnection};
    pollfd descriptors[2];
    nfds_t watched = 0;
    for (const cConnectionBaseQt *connection : connections) {
        if (!connection)
            continue;
        // Descriptors are packed from the front. With only the companion readable, its descriptor
        // goes to index 0 and watched is 1, so poll never looks at the unfilled second entry.
        const qintptr descriptor = connection->ReadDescriptor();
        if (descriptor >= 0)
            descriptors[watched++] = pollfd {int(descriptor), POLLIN, 0};
    }
    if (watched == 0)
        return;
    // The poll has a zero timeout and returns at once: 0 means nothing yet and the look goes on, 1
    // or 2 is the number of ready descriptors, and -1 for an error also counts as found.
    const bool found = mSpin.Look([&] {
        for (const cConnectionBaseQt *connection : connections)
            if (connection && connection->TransmitRequestWaiting())
                return true;
        // Readable, hung up or failed: the event loop finds out which at once.
        return ::poll(descriptors, watched, 0) != 0;
    });
    if (!found)
        mSpin.Sleeping();
}

void cConnectionThreadWorkerBase::PassV2MessagesToUDP()
{
    // No companion yet is fine: SetUDPConnection reads the version from the TCP connection when
    // one is added.
    std::lock_guard<std::mutex> lock(mUDPConnectionMutex);
    if (mUDPConnection)
        mUDPConnection->SetUsesV2Messages(true);
}

void cConnectionThreadWorkerBase::CloseUDPConnection()
{
    // Only disconnects. The object stays in place, so pointers held on this thread remain valid
    // until DeleteUDPConnection.
    std::lock_guard<std::mutex> lock(mUDPConnectionMutex);
    if (mUDPConnection)
        mUDPConnection->Disconnect(false);
}

// The pointer is taken out under the lock, and the closing happens outside it. Once the lock is
// released no sender is still inside the connection, and later ones find null and return false, so
// the delete cannot hit a running send. A second call finds null and returns.
void cConnectionThreadWorkerBase::DeleteTCPConnection(bool immediate)
{
    cTCPConnection *connection;
    {
        std::lock_guard<std::mutex> lock(mTCPConnectionMutex);
        connection = mTCPConnection;
        mTCPConnection = nullptr;
    }
    if (!connection)
        return;
    connection->Disconnect(immediate);
    delete connection;
}

// Same order as DeleteTCPConnection: detach under the lock, then disconnect and delete without it.
void cConnectionThreadWorkerBase::DeleteUDPConnection(bool immediate)
{
    cUDPConnection *connection;
    {
        std::lock_guard<std::mutex> lock(mUDPConnectionMutex);
        connection = mUDPConnection;
        mUDPConnection = nullptr;
    }
    if (!connection)
        return;
    connection->Disconnect(immediate);
    delete connection;
}

QHostAddress cConnectionThreadWorkerBase::GetPeerAddress()
{
    // The address is not cleared when the TCP connection is deleted, so the pointer decides
    // whether it still counts. Both are written under this mutex.
    std::lock_guard<std::mutex> lock(mTCPConnectionMutex);
    return mTCPConnection ? mPeerAddress : QHostAddress();
}

bool cConnectionThreadWorkerBase::UsesV2Messages()
{
    // The flag is atomic by itself; the lock is there to keep the connection from being deleted
    // while it is read.
    std::lock_guard<std::mutex> lock(mTCPConnectionMutex);
    return mTCPConnection ? mTCPConnection->mUsesV2Messages.load() : false;
}

// A result of 0 can mean an empty queue or no TCP connection at all.
ULONG cConnectionThreadWorkerBase::QueuedTCPBytes()
{
    std::lock_guard<std::mutex> lock(mTCPConnectionMutex);
    return mTCPConnection ? mTCPConnection->QueuedByteCount() : 0;
}

std::string cConnectionThreadWorkerBase::GetHostName()
{
    std::lock_guard<std::mutex> lock(mHostNameMutex);
    return mHostName;
}

void cConnectionThreadWorkerBase::SetHostName(const std::string &hostName)
{
    std::lock_guard<std::mutex> lock(mHostNameMutex);
    mHostName = hostName;
}

bool cConnectionThreadWorkerBase::GetDisconnectImmediately()
{
    std::lock_guard<std::mutex> lock(mDisconnectImmediatelyMutex);
    return mDisconnectImmediately;
}

void cConnectionThreadWorkerBase::SetDisconnectImmediately(bool immediately)
{
    std::lock_guard<std::mutex> lock(mDisconnectImmediatelyMutex);
    mDisconnectImmediately = immediately;
}

void cConnectionThreadWorkerBase::ClearNotifyNewUDPConnection()
{
    // On the connecting side the flag is read when RemoteUDPPortReceived sets the peer's port, so
    // clearing it after that has no effect on the connection.
    std::lock_guard<std::mutex> lock(mNotifyNewUDPConnectionMutex);
    mNotifyNewUDPConnection = false;
}

bool cConnectionThreadWorkerBase::GetNotifyNewUDPConnection()
{
    std::lock_guard<std::mutex> lock(mNotifyNewUDPConnectionMutex);
    return mNotifyNewUDPConnection;
}

bool cConnectionThreadWorkerBase::HasSocketErrorOccurred()
{
    std::lock_guard<std::mutex> lock(mSocketErrorOccurredMutex);
    return mSocketErrorOccurred;
}

// Stays -1 until SetSocketError is called. A failed connecting attempt sets only the
// error-occurred flag and leaves its code in GetConnectResult().
int cConnectionThreadWorkerBase::GetSocketError()
{
    std::lock_guard<std::mutex> lock(mSocketErrorMutex);
    return mSocketError;
}

void cConnectionThreadWorkerBase::SetSocketErrorOccurred()
{
    std::lock_guard<std::mutex> lock(mSocketErrorOccurredMutex);
    mSocketErrorOccurred = true;
}

void cConnectionThreadWorkerBase::SetSocketError(int error)
{
    std::lock_guard<std::mutex> lock(mSocketErrorMutex);
    mSocketError = error;
}

// The lock ends with the return, so the pointer is only good on the connection thread, where the
// deletes happen too.
cTCPConnection *cConnectionThreadWorkerBase::TCPConnection()
{
    std::lock_guard<std::mutex> lock(mTCPConnectionMutex);
    return mTCPConnection;
}

cUDPConnection *cConnectionThreadWorkerBase::UDPConnection()
{
    std::lock_guard<std::mutex> lock(mUDPConnectionMutex);
    return mUDPConnection;
}

// The caller owns the result until it passes it to SetUDPConnection, and must check
// GetLocalPort(), which is 0 when no port could be bound.
cUDPConnection *cConnectionThreadWorkerBase::CreateUDPConnection(QTcpSocket *socket,
                                                                 quint16 localPort)
{
    return new cUDPConnection(mConnectionId, NormaliseUnitAddress(socket->peerAddress()), localPort,
                              NormaliseUnitAddress(socket->localAddress()));
}

// One loss can arrive here several times, for example from TCPSocketError and from
// TCPConnectionDisconnected. The flag is set before the emit, so even a nested call reports
// nothing more; it needs no mutex because the slot runs on the worker's thread.
void cConnectionThreadWorkerBase::CallDisconnectedSlot()
{
    if (mDisconnectSignalled)
        return;
    mDisconnectSignalled = true;
    Q_EMIT ConnectionThreadDisconnected(mConnectionId);
}

// ---- controller base ------------------------------------------------------

cConnectionThreadControllerBase::cConnectionThreadControllerBase(QThread::Priority priority)
    : cThreadController(priority)
{ }

cConnectionThreadControllerBase::~cConnectionThreadControllerBase()
{
    // A started worker must not be deleted here, as it belongs to the other thread and is deleted
    // there.
    if (!mStarted) {
        delete mWorker; // never moved: it still lives here
        mWorker = nullptr;
    }
    // The thread is stopped and awaited by cThreadController; the worker goes with it.
}

void cConnectionThreadControllerBase::StartConnectionThread()
{
    // A controller starts its thread once; further calls are ignored, also after the thread was
    // told to quit.
    if (mStarted || !mWorker)
        return;
    mStarted = true;
    StartWorker(mWorker);
}

void cConnectionThreadControllerBase::QuitConnectionThread()
{
    QuitThread();
}

void cConnectionThreadControllerBase::WaitForConnectionThread()
{
    WaitForThread();
}

// This and the forwarding methods below use mWorker unchecked. The derived constructor must have
// set it, and since the worker is deleted when its thread finishes, they are meant for the time
// before that.
UWORD cConnectionThreadControllerBase::GetConnectionID() const
{
    return mWorker->GetConnectionID();
}

bool cConnectionThreadControllerBase::SendMessageTCP(const cZKNetMessage &message)
{
    return mWorker->SendMessageTCP(message);
}

bool cConnectionThreadControllerBase::SendMessageUDP(const cZKNetMessage &message)
{
    return mWorker->SendMessageUDP(message);
}

bool cConnectionThreadControllerBase::SendUtilityMessageUDP(const UBYTE *data, UWORD length)
{
    return mWorker->SendUtilityMessageUDP(data, length);
}

std::string cConnectionThreadControllerBase::GetHostName() const
{
    return mWorker->GetHostName();
}

std::string cConnectionThreadControllerBase::GetConnectionName() const
{
    return mWorker->GetConnectionName();
}

QHostAddress cConnectionThreadControllerBase::GetPeerAddress() const
{
    return mWorker->GetPeerAddress();
}

void cConnectionThreadControllerBase::SetDisconnectImmediately(bool immediately)
{
    mWorker->SetDisconnectImmediately(immediately);
}

bool cConnectionThreadControllerBase::HasSocketErrorOccurred() const
{
    return mWorker->HasSocketErrorOccurred();
}

int cConnectionThreadControllerBase::GetSocketError() const
{
    return mWorker->GetSocketError();
}

bool cConnectionThreadControllerBase::UsesV2Messages() const
{
    return mWorker->UsesV2Messages();
}

ULONG cConnectionThreadControllerBase::QueuedTCPBytes() const
{
    return mWorker->QueuedTCPBytes();
}

void cConnectionThreadControllerBase::ClearNotifyNewUDPConnection()
{
    mWorker->ClearNotifyNewUDPConnection();
}

// ---- connecting side ------------------------------------------------------

cClientConnectionThreadWorker::cClientConnectionThreadWorker(UWORD connectionId,
                                                             const std::string &hostName,
                                                             quint16 port)
    : cConnectionThreadWorkerBase(connectionId, hostName)
    , mPort(port)
{
    // From another thread the request is queued to this worker's thread.
    connect(this, &cClientConnectionThreadWorker::AbortPendingConnectionAttemptRequested, this,
            &cClientConnectionThreadWorker::AbortPendingConnectionAttempt);
    // Once the connection has ended no hello acknowledge can come any more.
    connect(
        this, &cConnectionThreadWorkerBase::ConnectionThreadDisconnected, this,
        [this] { EndHelloWait(); }, Qt::DirectConnection);
}

cClientConnectionThreadWorker::~cClientConnectionThreadWorker()
{
    // Waiters are released before the connections are closed, because a close that says farewell
    // can take a while and they should not be held up by it.
    FinishConnectionAttempt(); // no waiter may block for ever
    EndHelloWait();
    const bool immediately = GetDisconnectImmediately();
    DeleteTCPConnection(immediately);
    DeleteUDPConnection(immediately);
    if (IsConnected())
        ZKNET_DEBUG("%s Disconnected (ZKNet)", GetConnectionName().c_str());
}

bool cClientConnectionThreadWorker::LookUpHost(QHostAddress &address)
{
    const std::string host = GetHostName();
    if (std::count(host.begin(), host.end(), '.') == 3) {
        QHostAddress parsed;
        if (parsed.setAddress(QString::fromStdString(host))
            && parsed.protocol() == QAbstractSocket::IPv4Protocol) {
            address = parsed;
            return true;
        }
    }
    // Otherwise a unit name: the first found unit of exactly that name.
    return gMultiUnitFinder.LookUpUnitAddress(QString::fromStdString(host), address);
}

void cClientConnectionThreadWorker::InitOnThread()
{
    // Socket and timer are created here and not in the constructor because a Qt object belongs to
    // the thread that creates it, and a timer can only be started from its own thread.
    mSocket = new QTcpSocket(this);
    // Units are reached directly, never through a proxy.
    mSocket->setProxy(QNetworkProxy::NoProxy);
    connect(mSocket, &QTcpSocket::connected, this,
            &cClientConnectionThreadWorker::TCPSocketConnected);
    connect(mSocket, &QTcpSocket::errorOccurred, this,
            &cClientConnectionThreadWorker::TCPSocketError);
    // One timer bounds first the connect, then the wait for the hello acknowledge.
    mDeadlineTimer = new QTimer(this);
    mDeadlineTimer->setSingleShot(true);
    mDeadlineTimer->setTimerType(Qt::PreciseTimer);
    // IsConnected() tells which wait has run out. TCPSocketConnected restarts the timer with the
    // hello deadline, which replaces whatever was left of the connect deadline.
    connect(mDeadlineTimer, &QTimer::timeout, this, [this] {
        if (IsConnected())
            HelloAckDeadlinePassed();
        else
            ConnectDeadlinePassed();
    });
    QHostAddress address;
    // Stored before the attempt is finished, so a woken waiter already sees the right
    // WasHostResolved().
    mHostResolved = LookUpHost(address);
    if (mHostResolved) {
        mDeadlineTimer->start(int(ZKNET_CONNECT_DEADLINE_MS));
        mSocket->connectToHost(address, mPort, QIODevice::ReadWrite);
    } else {
        // An unknown host sets neither the error flag nor a connect result; WasHostResolved()
        // returning false is what tells it apart.
        FinishConnectionAttempt();
        EndHelloWait();
    }
}

void cClientConnectionThreadWorker::ConnectDeadlinePassed()
{
    {
        // In a scope of its own because FinishConnectionAttempt() locks the same non-recursive
        // mutex and would deadlock. The test matters since a failed connect does not stop the
        // timer: if the host refuses at once, the timeout still fires later and must not replace
        // that result.
        std::lock_guard<std::mutex> lock(mAttemptMutex);
        if (mAttemptFinished)
            return;
    }
    ZKNET_DEBUG("TCP Connection timed out after %d ms -- \"%s\"", int(ZKNET_CONNECT_DEADLINE_MS),
                GetHostName().c_str());
    SetSocketErrorOccurred(); // a late connected notification is ignored
    if (mSocket)
        mSocket->abort();
    // Written after abort(), so that nothing the abort emits can replace it, and before the
    // waiters are woken to read it.
    mConnectResult = int(QAbstractSocket::SocketTimeoutError);
    FinishConnectionAttempt();
    EndHelloWait();
}

void cClientConnectionThreadWorker::HelloAckDeadlinePassed()
{
    if (IsHelloAcknowledged())
        return;
    ZKNET_DEBUG("No hello acknowledge within %d ms, dropping -- \"%s\"",
                ZKNET_HELLO_ACK_DEADLINE_MS, GetHostName().c_str());
    SetSocketError(int(QAbstractSocket::SocketTimeoutError));
    SetSocketErrorOccurred();
    // Nothing useful can be said to a peer that does not answer.
    SetDisconnectImmediately(true);
    EndHelloWait();
    // Only reports the loss. The connections are closed in the destructor, which then skips the
    // farewell because of the flag set above.
    Q_EMIT CallDisconnectedSignal();
}

void cClientConnectionThreadWorker::EndHelloWait()
{
    std::lock_guard<std::mutex> lock(mAttemptMutex);
    // Leaves mHelloAcknowledged alone, so an acknowledge that came before the end is still
    // reported as received.
    mHelloWaitOver = true;
    mAttemptCondition.notify_all();
}

bool cClientConnectionThreadWorker::IsHelloAcknowledged()
{
    std::lock_guard<std::mutex> lock(mAttemptMutex);
    return mHelloAcknowledged;
}

bool cClientConnectionThreadWorker::WaitForHelloAcknowledge(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mAttemptMutex);
    // A negative timeout becomes 0 and just checks the present state. The wait also ends when the
    // connection does, hence the return of the flag itself and not of the wait's result.
    mAttemptCondition.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                               [this] { return mHelloAcknowledged || mHelloWaitOver; });
    return mHelloAcknowledged;
}

void cClientConnectionThreadWorker::TCPSocketConnected()
{
    // The connect deadline or an abort may have ended the attempt already while this notification
    // was on its way.
    if (HasSocketErrorOccurred())
        return;
    // The companion first: a connection that cannot carry keep-alives is no
    // connection at all.
    cUDPConnection *udp = CreateUDPConnection(mSocket, 0);
    if (udp->GetLocalPort() == 0) {
        ZKNET_DEBUG("TCP Connection Failed: no UDP port could be bound -- \"%s\"",
                    GetHostName().c_str());
        // Not yet handed to SetUDPConnection, so it has to be deleted here.
        delete udp;
        SetSocketErrorOccurred();
        mSocket->abort();
        mConnectResult = int(QAbstractSocket::SocketResourceError);
        FinishConnectionAttempt();
        EndHelloWait();
        return;
    }
    {
        // Set before FinishConnectionAttempt(), so a caller woken by the end of the attempt finds
        // IsConnected() true.
        std::lock_guard<std::mutex> lock(mConnectedMutex);
        mConnected = true;
    }
    ZKNET_DEBUG("Connection made to %s (ZKNet)", GetConnectionName().c_str());
    // Turns off Nagle's algorithm, so small frames go out at once instead of waiting to be joined
    // with later ones.
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto *tcp = new cTCPConnection(mSocket, mConnectionId);
    // The order counts: the TCP connection goes in first because SetUDPConnection takes its frame
    // version from it, and the acknowledge handler and the companion are in place before the hello
    // that leads to the acknowledge.
    SetTCPConnection(tcp);
    connect(tcp, &cTCPConnection::HelloAckReceived, this,
            &cClientConnectionThreadWorker::RemoteUDPPortReceived, Qt::DirectConnection);
    SetUDPConnection(udp);
    tcp->SendHello(udp->GetLocalPort());
    tcp->SendType4();
    if (mDeadlineTimer)
        mDeadlineTimer->start(ZKNET_HELLO_ACK_DEADLINE_MS);
    FinishConnectionAttempt();
}

// Serves both phases. Before the connect it ends the attempt, and no disconnect is reported.
// Afterwards finishing the attempt again changes nothing, and the error is recorded and reported
// as the end of the connection; a peer that simply closes also arrives here, as
// RemoteHostClosedError.
void cClientConnectionThreadWorker::TCPSocketError(QAbstractSocket::SocketError SocketError)
{
    ZKNET_DEBUG("TCP Connection Failed: \"%s\" -- \"%s\"",
                mSocket->errorString().toLocal8Bit().constData(), GetHostName().c_str());
    mConnectResult = int(SocketError);
    SetSocketErrorOccurred();
    FinishConnectionAttempt();
    if (IsConnected()) {
        SetSocketError(int(SocketError));
        Q_EMIT CallDisconnectedSignal();
    }
}

void cClientConnectionThreadWorker::RemoteUDPPortReceived(ushort UDPPort)
{
    cUDPConnection *udp = UDPConnection();
    if (!udp)
        return;
    // The deadline timer keeps running, so a peer that never names a usable port is dropped when
    // it expires.
    if (UDPPort == 0) {
        ZKNET_ERROR("Hello acknowledge without a UDP port ignored, mConnectionId = %d",
                    mConnectionId);
        return;
    }
    // The first port stands: after an acknowledge with 40000, a second one with 40001 is ignored
    // and UDP keeps going to 40000.
    if (udp->GetRemotePort() != 0) {
        ZKNET_ERROR("Further hello acknowledge (port %d) ignored, mConnectionId = %d", UDPPort,
                    mConnectionId);
        return;
    }
    // Done before the flag is set, so a thread woken from WaitForHelloAcknowledge() can rely on
    // the companion knowing its peer's port.
    udp->SetRemotePort(UDPPort, GetNotifyNewUDPConnection());
    if (mDeadlineTimer)
        mDeadlineTimer->stop();
    std::lock_guard<std::mutex> lock(mAttemptMutex);
    mHelloAcknowledged = true;
    mAttemptCondition.notify_all();
}

void cClientConnectionThreadWorker::AbortPendingConnectionAttempt()
{
    {
        std::lock_guard<std::mutex> lock(mAttemptMutex);
        // The attempt is already over, so the connection itself is left running and only the wait
        // for the acknowledge ends.
        if (mAttemptFinished) {
            // Connected, but a waiter for the hello acknowledge gives up too.
            mHelloWaitOver = true;
            mAttemptCondition.notify_all();
            return;
        }
    }
    SetSocketErrorOccurred(); // a late connected notification is ignored
    if (mSocket)
        mSocket->abort();
    // Replaces only the initial value, so an error code recorded earlier is kept.
    if (mConnectResult == -2)
        mConnectResult = int(QAbstractSocket::OperationError);
    FinishConnectionAttempt();
    EndHelloWait();
}

// May be called repeatedly. Write the result fields first, because waiters read them as soon as
// they wake.
void cClientConnectionThreadWorker::FinishConnectionAttempt()
{
    std::lock_guard<std::mutex> lock(mAttemptMutex);
    mAttemptFinished = true;
    mAttemptCondition.notify_all();
}

// Never call this on the connection thread: the attempt is finished from there, so the wait would
// block the very work it waits for.
void cClientConnectionThreadWorker::WaitForConnectionAttempt()
{
    std::unique_lock<std::mutex> lock(mAttemptMutex);
    mAttemptCondition.wait(lock, [this] { return mAttemptFinished; });
}

// True means only that the attempt is over; IsConnected() tells whether it succeeded.
bool cClientConnectionThreadWorker::WaitForConnectionAttempt(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mAttemptMutex);
    return mAttemptCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [this] { return mAttemptFinished; });
}

// Never goes back to false, so it says that TCP was connected at some time, not that the
// connection still stands.
bool cClientConnectionThreadWorker::IsConnected()
{
    std::lock_guard<std::mutex> lock(mConnectedMutex);
    return mConnected;
}

// Holds -2 until an error code is stored. Success and an unknown host both leave it at -2, so ask
// IsConnected() and WasHostResolved() first.
int cClientConnectionThreadWorker::GetConnectResult()
{
    return mConnectResult;
}

bool cClientConnectionThreadWorker::WasHostResolved()
{
    return mHostResolved;
}

cClientConnectionThreadController::cClientConnectionThreadController(UWORD connectionId,
                                                                     const std::string &hostName,
                                                                     quint16 port)
    : cConnectionThreadControllerBase(QThread::LowPriority)
{
    auto *worker = new cClientConnectionThreadWorker(connectionId, hostName, port);
    mWorker = worker;
    // The worker emits on the connection thread while the controller lives on its creator's
    // thread, so Qt queues the signal; the creator's thread needs a running event loop for it to
    // arrive.
    connect(worker, &cConnectionThreadWorkerBase::ConnectionThreadDisconnected, this,
            &cConnectionThreadControllerBase::ConnectionThreadDisconnected);
}

cClientConnectionThreadController::~cClientConnectionThreadController() = default;

cClientConnectionThreadWorker *cClientConnectionThreadController::ClientWorker() const
{
    // Valid without a check because the constructor stores exactly this type in mWorker.
    return static_cast<cClientConnectionThreadWorker *>(mWorker);
}

void cClientConnectionThreadController::WaitForConnectionAttempt()
{
    ClientWorker()->WaitForConnectionAttempt();
}

bool cClientConnectionThreadController::WaitForConnectionAttempt(int timeoutMs)
{
    return ClientWorker()->WaitForConnectionAttempt(timeoutMs);
}

bool cClientConnectionThreadController::IsConnected()
{
    return ClientWorker()->IsConnected();
}

int cClientConnectionThreadController::GetConnectResult()
{
    return ClientWorker()->GetConnectResult();
}

bool cClientConnectionThreadController::WasHostResolved()
{
    return ClientWorker()->WasHostResolved();
}

bool cClientConnectionThreadController::IsHelloAcknowledged()
{
    return ClientWorker()->IsHelloAcknowledged();
}

bool cClientConnectionThreadController::WaitForHelloAcknowledge(int timeoutMs)
{
    return ClientWorker()->WaitForHelloAcknowledge(timeoutMs);
}

void cClientConnectionThreadController::RequestAbortPendingConnectionAttempt()
{
    // Once the worker runs on its own thread this only queues the request and returns; use
    // WaitForConnectionAttempt() to know that the attempt has ended.
    Q_EMIT ClientWorker()->AbortPendingConnectionAttemptRequested();
}
