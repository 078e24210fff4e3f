#pragma once

#include "ZKNetConnectionThread.h"
#include "ZKNetUtilityMessages.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

// The accepting side of ZKNet: a TCP server that hands every accepted socket
// to the network connection manager, which runs each on a server connection
// thread of its own.
class cZKNetTCPServer : public QTcpServer
{
    Q_OBJECT

public:
    // Starts listening on address and port (default: every IPv4 address, the
    // ZKNet port; port 0: a free port); a listen that fails is reported as an
    // error line, see isListening().
    explicit cZKNetTCPServer(QObject *parent = nullptr,
                             const QHostAddress &address = QHostAddress(QHostAddress::AnyIPv4),
                             quint16 port = ZKNET_TCP_PORT);

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};

// Runs one accepted connection: adopts the socket, answers the first hello
// with a hello acknowledge and opens the UDP companion on the port derived
// from the connection id.
// Closes its connection when no hello has arrived ZKNET_HELLO_TIMEOUT_MS after
// the thread started.
class cServerConnectionThreadWorker : public cConnectionThreadWorkerBase
{
    Q_OBJECT

public:
    cServerConnectionThreadWorker(UWORD connectionId, qintptr socketDescriptor);
    ~cServerConnectionThreadWorker() override;

    void InitOnThread() override;
    // The peer's address text followed by " - Server Side".
    std::string GetConnectionName() override;

Q_SIGNALS:
    void error(QTcpSocket::SocketError socketError);

public Q_SLOTS:
    void RemoteUDPPortReceived(ushort UDPPort);
    void TCPSocketError(QAbstractSocket::SocketError SocketError);

private:
    const qintptr mSocketDescriptor;
    std::mutex mPeerTextMutex;
    std::string mPeerText;
    QTcpSocket *mSocket = nullptr;
};

class cServerConnectionThreadController : public cConnectionThreadControllerBase
{
    Q_OBJECT

public:
    cServerConnectionThreadController(UWORD connectionId, qintptr socketDescriptor);
    ~cServerConnectionThreadController() override;
};
