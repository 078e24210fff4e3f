/*
 * Shared helpers for the discovery tests: they check that the host has only loopback addresses,
 * read the test addresses from the environment, pin the thread to one processor, and offer a
 * recording UDP socket. The socket is filled by readyRead when an event loop runs, or by Drain()
 * when none does.
 */
#include "DiscoveryTestSupport.h"

#include <QtNetwork/QNetworkInterface>
#include <QtTest/QTest>

#include <sched.h>

QList<QHostAddress> NamespaceAddresses()
{
    QList<QHostAddress> addresses;
    const QList<QByteArray> words = qgetenv("SURFEX_TEST_LOOPBACK_ADDRESSES").split(' ');
    for (const QByteArray &word : words) {
        // An unset variable splits into one empty word, which must not become a null address.
        if (!word.isEmpty())
            addresses.append(QHostAddress(QString::fromLatin1(word)));
    }
    return addresses;
}

bool RequirePrivateNetwork()
{
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (!address.isLoopback()) {
            qWarning("the host has the address %s", qPrintable(address.toString()));
            return false;
        }
    }
    return true;
}

void KeepLoopbackSendOrder()
{
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

cUdpPeer::cUdpPeer()
{
    mClock.start();
    connect(&mSocket, &QUdpSocket::readyRead, this, &cUdpPeer::Read);
}

bool cUdpPeer::Bind(const QHostAddress &address, quint16 port, QAbstractSocket::BindMode mode)
{
    return mSocket.bind(address, port, mode);
}

qint64 cUdpPeer::Send(const QByteArray &data, const QHostAddress &address, quint16 port)
{
    return mSocket.writeDatagram(data, address, port);
}

qint64 cUdpPeer::Reply(const QNetworkDatagram &to, const QByteArray &data)
{
    return mSocket.writeDatagram(data, to.senderAddress(), quint16(to.senderPort()));
}

qsizetype cUdpPeer::Drain()
{
    Read();
    return mReceived.size();
}

void cUdpPeer::Read()
{
    // Empties the socket on each call. Both lists grow together, so an index names the same
    // datagram in each.
    while (mSocket.hasPendingDatagrams()) {
        mReceived.append(mSocket.receiveDatagram());
        mReceivedAtMs.append(mClock.elapsed());
    }
}

char *toString(const sUnit &unit)
{
    const QString text = QStringLiteral("sUnit(%1, \"%2\", \"%3\", \"%4\")")
                             .arg(unit.address.toString(), unit.unitName, unit.findName, unit.info);
    // QtTest releases the string with delete[], which matches qstrdup().
    return qstrdup(text.toUtf8().constData());
}
