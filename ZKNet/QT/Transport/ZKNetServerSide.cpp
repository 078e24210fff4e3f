/*
 * Accepts TCP connections and runs the server's end of each one. The listening server passes a raw
 * descriptor to the connection manager; a worker keeps it until InitOnThread adopts it on the
 * connection's own thread and wraps the socket in a cTCPConnection. The peer's first hello then
 * leads to RemoteUDPPortReceived, which opens the UDP companion and acknowledges. The companion's
 * existence also tells the hello timer, and a later hello, that the exchange has taken place.
 */
#include "ZKNetServerSide.h"

#include "ZKNetLimits.h"
#include "ZKNetNetworkConnectionInterface.h"
#include "ZKNetTCPConnection.h"
#include "ZKNetTrace.h"
#include "ZKNetUDPConnection.h"
#include "ZKNetUnit.h"
#include "ZKNetUtilityMessages.h"

#include <QtCore/QTimer>
#include <QtNetwork/QNetworkProxy>

namespace {

std::string AddressText(const QHostAddress &address)
{
    return NormaliseUnitAddress(address).toString().toStdString();
}

} // namespace

cZKNetTCPServer::cZKNetTCPServer(QObject *parent, const QHostAddress &address, quint16 port)
    : QTcpServer(parent)
{
    // Has to precede listen, which already uses the proxy setting.
    setProxy(QNetworkProxy::NoProxy); // units connect directly
    if (!listen(address, port))
        ZKNET_ERROR("ZKNet server cannot listen on %s port %d: %s",
                    address.toString().toLocal8Bit().constData(), port,
                    errorString().toLocal8Bit().constData());
}

// Replaces QTcpServer's own handling, so nothing is queued for nextPendingConnection. Without a
// manager, a temporary socket adopts the descriptor just so that abort can close it.
void cZKNetTCPServer::incomingConnection(qintptr socketDescriptor)
{
    if (cNetworkConnectionInterface *manager = GetNetworkConnectionInterface()) {
        manager->IncomingRemoteConnection(socketDescriptor);
        return;
    }
    ZKNET_ERROR("Incoming ZKNet connection refused: no network connection manager");
    QTcpSocket refused;
    if (refused.setSocketDescriptor(socketDescriptor))
        refused.abort();
}

cServerConnectionThreadWorker::cServerConnectionThreadWorker(UWORD connectionId,
                                                             qintptr socketDescriptor)
    : cConnectionThreadWorkerBase(connectionId, "ServerSide")
    , mSocketDescriptor(socketDescriptor)
{ }

cServerConnectionThreadWorker::~cServerConnectionThreadWorker()
{
    if (!mSocket) {
        // The thread never started: the descriptor was never adopted, close it.
        QTcpSocket unused;
        if (unused.setSocketDescriptor(mSocketDescriptor))
            unused.abort();
    }
    const bool immediately = GetDisconnectImmediately();
    // mSocket is a child of this worker and is destroyed only after this body, so it still exists
    // while both connections are taken down.
    DeleteTCPConnection(immediately);
    DeleteUDPConnection(immediately);
    ZKNET_DEBUG("%s Disconnected (ZKNet)", GetConnectionName().c_str());
}

std::string cServerConnectionThreadWorker::GetConnectionName()
{
    std::lock_guard<std::mutex> lock(mPeerTextMutex);
    return mPeerText + " - Server Side";
}

void cServerConnectionThreadWorker::InitOnThread()
{
    mSocket = new QTcpSocket(this);
    if (!mSocket->setSocketDescriptor(mSocketDescriptor, QAbstractSocket::ConnectedState,
                                      QIODevice::ReadWrite)) {
        SetSocketErrorOccurred();
        SetSocketError(int(mSocket->error()));
        Q_EMIT CallDisconnectedSignal();
        return;
    }
    connect(mSocket, &QTcpSocket::errorOccurred, this,
            &cServerConnectionThreadWorker::TCPSocketError);
    const std::string peer = AddressText(mSocket->peerAddress());
    SetHostName(peer);
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    {
        // The inner block releases the mutex before the trace below, whose GetConnectionName locks
        // the same non-recursive mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> lock(mPeerTextMutex);
        mPeerText = peer;
    }
    ZKNET_DEBUG("Connection made from %s (ZKNet)", GetConnectionName().c_str());
    auto *tcp = new cTCPConnection(mSocket, mConnectionId);
    SetTCPConnection(tcp);
    // The direct call answers the hello while UtilMessageReceived is still handling it. No hello
    // is missed by connecting only here: bytes that arrived earlier are read through a queued
    // call.
    connect(tcp, &cTCPConnection::HelloReceived, this,
            &cServerConnectionThreadWorker::RemoteUDPPortReceived, Qt::DirectConnection);
    // A peer that never says hello (or not in this protocol's version) would
    // hold its id and thread for good.
    QTimer::singleShot(ZKNET_HELLO_TIMEOUT_MS, this, [this] {
        // A companion that failed to bind counts too: RemoteUDPPortReceived has then already asked
        // for the disconnect.
        if (UDPConnection())
            return;
        ZKNET_ERROR("No hello from %s within %d ms: connection %d closed",
                    GetConnectionName().c_str(), ZKNET_HELLO_TIMEOUT_MS, mConnectionId);
        SetDisconnectImmediately(true);
        Q_EMIT CallDisconnectedSignal();
    });
}

void cServerConnectionThreadWorker::RemoteUDPPortReceived(ushort UDPPort)
{
    cTCPConnection *tcp = TCPConnection();
    if (!tcp)
        return;
    // One companion per connection: only the first hello is answered.
    if (UDPConnection()) {
        ZKNET_PEER_ERROR(mConnectionId, "Further hello (port %d) ignored, mConnectionId = %d",
                         UDPPort, mConnectionId);
        return;
    }
    cUDPConnection *udp = CreateUDPConnection(mSocket, ServerUDPPortForConnection(mConnectionId));
    SetUDPConnection(udp);
    // A companion without a port cannot carry keep-alives; naming port 0 to
    // the peer would only make it wait out its hello deadline.
    if (udp->GetLocalPort() == 0) {
        ZKNET_ERROR("No UDP port could be bound for %s: connection %d closed",
                    GetConnectionName().c_str(), mConnectionId);
        SetDisconnectImmediately(true);
        Q_EMIT CallDisconnectedSignal();
        return;
    }
    // The companion is given the peer's port before the acknowledge is queued, so it knows where
    // to send by the time the peer can react. The acknowledge names the port actually bound.
    udp->SetRemotePort(UDPPort, GetNotifyNewUDPConnection());
    tcp->SendHelloAck(udp->GetLocalPort());
}

// Sets only a flag: Transmit then writes nothing more, and a disconnect with a farewell skips the
// frames still queued.
void cServerConnectionThreadWorker::TCPSocketError(QAbstractSocket::SocketError SocketError)
{
    if (SocketError == QAbstractSocket::TemporaryError)
        return;
    // The end of the connection follows from the socket's disconnected notification.
    if (cTCPConnection *tcp = TCPConnection())
        tcp->mTransmitStopped = true;
}

cServerConnectionThreadController::cServerConnectionThreadController(UWORD connectionId,
                                                                     qintptr socketDescriptor)
    : cConnectionThreadControllerBase(QThread::NormalPriority)
{
    // Building the worker touches no socket; if InitOnThread never runs, the worker's destructor
    // closes the descriptor.
    auto *worker = new cServerConnectionThreadWorker(connectionId, socketDescriptor);
    mWorker = worker;
    connect(worker, &cConnectionThreadWorkerBase::ConnectionThreadDisconnected, this,
            &cConnectionThreadControllerBase::ConnectionThreadDisconnected);
}

cServerConnectionThreadController::~cServerConnectionThreadController() = default;
