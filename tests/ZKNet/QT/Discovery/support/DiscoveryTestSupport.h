#pragma once

#include "ZKNetUnit.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>

#include <cstddef>

// Bytes of a literal, zero bytes inside it included (the literal's own final zero is not).
template<std::size_t N>
QByteArray Bytes(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

// UTF-8 text of a literal, zero characters inside it included.
template<std::size_t N>
QString Text(const char (&text)[N])
{
    return QString::fromUtf8(text, qsizetype(N - 1));
}

// The loopback addresses the test's namespace carries besides 127.0.0.1, as
// run-in-namespace.sh set them; empty when it set none.
QList<QHostAddress> NamespaceAddresses();

// Fails the test unless every address of the host is a loopback address, so that
// nothing a test sends can leave the host. Call it before any socket is opened.
bool RequirePrivateNetwork();
#define DISCOVERY_REQUIRE_PRIVATE_NETWORK()                                                        \
    do {                                                                                           \
        if (!RequirePrivateNetwork())                                                              \
            QFAIL("not inside a private network namespace: run the test through "                  \
                  "tests/ZKNet/QT/Discovery/run-in-namespace.sh or scripts/netns.sh");             \
    } while (false)

// Keeps the calling thread on the processor it runs on. Loopback delivers the
// datagrams sent from one processor in the order sent, so a marker datagram sent
// after others arrives after them, whichever sockets the two came from.
void KeepLoopbackSendOrder();

// A plain UDP socket that records every datagram it receives and when.
class cUdpPeer : public QObject
{
    Q_OBJECT

public:
    cUdpPeer();
    bool Bind(const QHostAddress &address, quint16 port,
              QAbstractSocket::BindMode mode = QAbstractSocket::DefaultForPlatform);
    qint64 Send(const QByteArray &data, const QHostAddress &address, quint16 port);
    // Sends data back to where a received datagram came from.
    qint64 Reply(const QNetworkDatagram &to, const QByteArray &data);
    // Reads what is waiting now, without the event loop; returns the count received.
    qsizetype Drain();
    quint16 Port() const { return mSocket.localPort(); }
    QUdpSocket &Socket() { return mSocket; }

    QList<QNetworkDatagram> mReceived;
    QList<qint64> mReceivedAtMs; // on a clock started with the peer
    QElapsedTimer mClock;

private:
    void Read();
    QUdpSocket mSocket;
};

// Readable sUnit values in test failures.
char *toString(const sUnit &unit);
