/*
 * Sends one prebuilt discovery query from a UDP socket per usable local address and turns the
 * datagrams that come back into UnitSeen signals. Answers reach UDPRead through readyRead or
 * through the call SendQuery makes before it sends. UnitSeen can run its receivers inside the read
 * loop, where they may stop or delete the finder, so both methods check a QPointer and mStopped
 * before they go on. Once set, mStopped is never cleared: a stopped finder cannot be started
 * again.
 */
#include "ZKNetUnitFinder.h"

#include "ZKNetDiscoveryMessages.h"
#include "ZKNetTrace.h"

#include <QtCore/QPointer>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QUdpSocket>

#include <utility>

cUnitFinder::cUnitFinder(const QString &findName, QObject *parent)
    : QObject(parent)
    , mFindName(findName)
    , mQuery(BuildDiscoveryQuery(findName))
{
    OpenSockets();
}

cUnitFinder::~cUnitFinder()
{
    CloseSockets();
}

void cUnitFinder::OpenSockets()
{
    const QList<QNetworkAddressEntry> entries = UsableDiscoveryAddressEntries();
    for (const QNetworkAddressEntry &entry : entries) {
        const QHostAddress address = entry.ip();
        auto *socket = new QUdpSocket(this);
        socket->setProxy(QNetworkProxy::NoProxy); // broadcasts on the local network only
        // Port 0 lets the system pick a free port for each socket. An address that cannot be bound
        // is left out and the finder carries on with the rest, possibly with no socket at all.
        if (socket->bind(address, 0)) {
            mSockets.append(socket);
        } else {
            ZKNET_DEBUG("cUnitFinder - cannot bind to %s: %s",
                        address.toString().toUtf8().constData(),
                        socket->errorString().toUtf8().constData());
            socket->deleteLater();
        }
    }
    for (QUdpSocket *socket : std::as_const(mSockets))
        connect(socket, &QUdpSocket::readyRead, this, &cUnitFinder::UDPRead);
}

void cUnitFinder::CloseSockets()
{
    for (QUdpSocket *socket : std::as_const(mSockets)) {
        // Disconnected first, so that closing cannot call back into UDPRead. The sockets stay in
        // mSockets, owned by the finder, because a UDPRead further up the stack may still hold a
        // pointer to one.
        socket->disconnect(this);
        socket->disconnectFromHost();
        socket->close();
    }
}

QList<QHostAddress> cUnitFinder::GetLocalAddresses() const
{
    QList<QHostAddress> addresses;
    for (const QUdpSocket *socket : mSockets)
        addresses.append(socket->localAddress());
    return addresses;
}

void cUnitFinder::Stop()
{
    if (mStopped)
        return;
    mStopped = true;
    CloseSockets();
}

void cUnitFinder::SendQuery()
{
    QPointer<cUnitFinder> self(this);
    UDPRead();
    // A receiver of an answer read above may have stopped or deleted this finder.
    if (!self || mStopped)
        return;
    for (QUdpSocket *socket : std::as_const(mSockets))
        socket->writeDatagram(mQuery, QHostAddress(QHostAddress::Broadcast), kDiscoveryQueryPort);
}

void cUnitFinder::UDPRead()
{
    QPointer<cUnitFinder> self(this);
    // Indexed, and every step checked: a receiver of UnitSeen may stop or delete
    // this finder, which ends the read at once.
    for (qsizetype i = 0; i < mSockets.size(); ++i) {
        QUdpSocket *socket = mSockets.at(i);
        while (!mStopped && socket->state() == QAbstractSocket::BoundState
               && socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            // An unreadable datagram ends the turn of this socket only; the outer loop goes on
            // with the next one.
            if (!datagram.isValid())
                break;
            sUnit unit;
            unit.address = NormaliseUnitAddress(datagram.senderAddress());
            unit.findName = mFindName;
            if (!DecodeDirectAnswerName(datagram.data(), unit.unitName)) {
                if (mRejectedReport.ShouldReport(unit.address, datagram.data()))
                    ZKNET_ERROR("Discovery answer from %s to \"%s\" ignored: the unit name "
                                "\"%s\" holds a zero or control character",
                                unit.address.toString().toUtf8().constData(),
                                mFindName.toUtf8().constData(),
                                EscapeUnitNameForTrace(unit.unitName).constData());
                continue;
            }
            Q_EMIT UnitSeen(unit, false);
            // The pointer is tested first: after a delete, mStopped itself may no longer be read.
            if (!self || mStopped)
                return;
        }
    }
}
