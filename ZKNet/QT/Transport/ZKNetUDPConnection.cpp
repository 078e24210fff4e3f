/*
 * Moves ZKNet frames between a local UDP socket and one peer. The send methods queue, Transmit
 * writes, and nothing is accepted for sending until SetRemotePort has stored a non-zero port.
 * Incoming datagrams pass from ReadPendingDatagrams through the sender check into the frame
 * decoding of the base class; accepted messages are collected and posted in batches. mClosing is
 * shared by both directions: once set, sends are refused, reading stops and frames still queued
 * are discarded.
 */
#include "ZKNetUDPConnection.h"

#include "ZKNetUnit.h"

#include "ZKNetNetworkConnectionInterface.h"
#include "ZKNetReceivedMessages.h"
#include "ZKNetTrace.h"

#include <QtCore/QThread>
#include <QtNetwork/QNetworkProxy>

cUDPConnection::cUDPConnection(UWORD connectionId, QHostAddress peerAddress, quint16 localPort,
                               const QHostAddress &bindAddress)
    : mSocket(nullptr)
    , mPeerAddress(std::move(peerAddress))
{
    mConnectionId = connectionId;
    mSocket.setProxy(QNetworkProxy::NoProxy); // a unit is reached directly
    if (!mSocket.bind(bindAddress, localPort)) {
        ZKNET_DEBUG("UDP Bind on %d Failed. Trying to use ephemeral port", localPort);
        if (!mSocket.bind(bindAddress, 0))
            ZKNET_ERROR("UDP Bind Failed.");
    }
    connect(&mSocket, &QUdpSocket::readyRead, this, &cUDPConnection::ReadPendingDatagrams);
    // Read back from the socket because the fallback bind may have chosen a port other than
    // localPort.
    mLocalPort = mSocket.state() == QAbstractSocket::BoundState ? mSocket.localPort() : 0;
}

cUDPConnection::~cUDPConnection()
{
    mClosing = true;
}

void cUDPConnection::SetRemotePort(UWORD port, bool notify)
{
    // Stored before the notification, so that a send made in response to it is not refused for
    // want of a port.
    mRemotePort = port;
    if (!notify)
        return;
    if (cNetworkConnectionInterface *manager = GetNetworkConnectionInterface())
        manager->NotifyNewUDPConnection(mConnectionId);
}

bool cUDPConnection::SendZKNetMessage(const cZKNetMessage &message)
{
    if (mClosing || mRemotePort == 0)
        return false;
    // The frame version is read when the message is queued, not when Transmit writes it.
    return QueueMessage(message, mUsesV2Messages);
}

bool cUDPConnection::SendUtilityMessage(const UBYTE *data, UWORD length)
{
    if (mClosing || mRemotePort == 0)
        return false;
    return QueueBytes(data, length);
}

void cUDPConnection::Disconnect(bool immediate)
{
    Q_UNUSED(immediate);
    // exchange returns the previous value, so only the first call goes on to close the socket.
    if (mClosing.exchange(true))
        return;
    disconnect(&mSocket, &QUdpSocket::readyRead, this, &cUDPConnection::ReadPendingDatagrams);
    if (mSocket.isOpen())
        mSocket.close();
}

qintptr cUDPConnection::ReadDescriptor() const
{
    if (mClosing || !mSocket.isOpen())
        return -1;
    return mSocket.socketDescriptor();
}

void cUDPConnection::Transmit()
{
    for (;;) {
        // The lock covers only the transfer into mWriting, so senders do not wait for socket
        // writes. Frames queued meanwhile are taken in the next round of the loop.
        LockSendQueue();
        const bool taken = TakeQueuedFrames(mWriting);
        UnlockSendQueue();
        if (!taken)
            break;
        // The frames lie back to back in mWriting: with lengths 10 and 6 the second one starts at
        // offset 10.
        size_t offset = 0;
        for (size_t i = 0; i < mWriting.FrameCount(); ++i) {
            const int length = mWriting.FrameLength(i);
            // A closed socket would bind itself afresh on a write: after closing,
            // what is left is dropped.
            if (!mClosing) {
                const qint64 result = mSocket.writeDatagram(
                    reinterpret_cast<const char *>(mWriting.Bytes() + offset), length, mPeerAddress,
                    mRemotePort);
                if (result != length) {
                    const QAbstractSocket::SocketError error = mSocket.error();
                    // These two errors are passed over without a log entry; the datagram is not
                    // retried in either case.
                    if (error != QAbstractSocket::NetworkError
                        && error != QAbstractSocket::TemporaryError)
                        ZKNET_ERROR("Error writing datagram %ld %lu %d", long(result),
                                    static_cast<unsigned long>(length), int(error));
                }
            }
            // Advances even when the write failed or was skipped, or the next frame would start in
            // the wrong place.
            offset += size_t(length);
            ++mFramesTransmitted;
        }
    }
    mWriting.Clear();
}

bool cUDPConnection::IsFromPeer(const QHostAddress &sender, quint16 senderPort) const
{
    // One read of the atomic, so both tests below see the same port even if SetRemotePort runs in
    // between.
    const UWORD remotePort = mRemotePort;
    if (remotePort == 0 || senderPort != remotePort)
        return false;
    // Both addresses go through the same normalisation before they are compared; a sender that is
    // not IPv4 afterwards is refused.
    const QHostAddress senderAddress = NormaliseUnitAddress(sender);
    return senderAddress.protocol() == QAbstractSocket::IPv4Protocol
        && senderAddress == NormaliseUnitAddress(mPeerAddress);
}

void cUDPConnection::ReadPendingDatagrams()
{
    while (!mClosing && mSocket.hasPendingDatagrams()) {
        const qint64 size = mSocket.pendingDatagramSize();
        // An empty datagram must still be read to leave the socket's queue, hence a buffer of at
        // least one byte.
        mDatagram.resize(size > 0 ? size : 1);
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 count
            = mSocket.readDatagram(mDatagram.data(), mDatagram.size(), &sender, &senderPort);
        if (count < 0)
            break;
        // The datagram has already been taken off the socket, so skipping it discards it and the
        // loop goes on to the next.
        if (!IsFromPeer(sender, senderPort))
            continue;
        // Every datagram stands alone: a partial frame left by the previous one is dropped.
        mReceivingMessageType = eReceiveHunting;
        MessageReceived(reinterpret_cast<const UBYTE *>(mDatagram.constData()), ULONG(count));
    }
    PostCollectedMessages();
}

void cUDPConnection::ZKNetMessageReceived(cZKNetMessage &message)
{
    if (PrepareReceivedMessage(message, mConnectionId, mUsesV2Messages))
        CollectReceivedMessage(message);
}

void cUDPConnection::UtilMessageStored(UBYTE *data, UWORD length)
{
    // Messages collected so far arrived before this utility message, so they are posted first to
    // keep the order of arrival.
    PostCollectedMessages();
    UtilMessageReceived(data, length);
}

void cUDPConnection::UtilMessageReceived(UBYTE *data, UWORD length)
{
    if (length == 0) {
        ZKNET_PEER_ERROR(mConnectionId, "Empty utility datagram ignored, mConnectionId = %d",
                         mConnectionId);
        return;
    }
    if (cNetworkConnectionInterface *manager = GetNetworkConnectionInterface())
        manager->UtilityMessageReceived(data, length, mConnectionId);
}

void SleepMilliseconds(ULONG milliseconds)
{
    SleepMicroseconds(milliseconds * 1000);
}

void SleepMicroseconds(ULONG microseconds)
{
    QThread::usleep(microseconds);
}
