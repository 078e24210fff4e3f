#pragma once

#include "ZKNetConnectionBaseQt.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QUdpSocket>

#include <atomic>

// The datagram companion of one ZKNet connection: carries the connection's
// datagram messages and keep-alives between a local UDP port and the peer's UDP
// port, which the hello exchange on the TCP connection delivers. Each datagram
// sent is exactly one queued frame; each datagram received from the peer's
// address and port is fed to the frame codec on its own (a frame cut short at
// the end of a datagram is dropped, never continued by the next one).
//
// Created on the connection thread and lives there. Sends may come from any
// thread; mRemotePort, mUsesV2Messages and the closing flag are atomics.
class cUDPConnection : public cConnectionBaseQt
{
    Q_OBJECT

public:
    // Binds localPort (0: any free port) on bindAddress; when that port cannot be
    // bound, a free one. The connection exists even if no bind succeeded (its
    // local port is then 0).
    cUDPConnection(UWORD connectionId, QHostAddress peerAddress, quint16 localPort,
                   const QHostAddress &bindAddress = QHostAddress(QHostAddress::AnyIPv4));
    ~cUDPConnection() override;

    UWORD GetLocalPort() const { return mLocalPort; }
    UWORD GetRemotePort() const { return mRemotePort; }
    // Stores the peer's port; with notify, also tells the network connection
    // manager that this connection's companion is ready (connection thread).
    void SetRemotePort(UWORD port, bool notify);
    // The connection's negotiated frame version; the TCP connection sets it.
    void SetUsesV2Messages(bool usesV2Messages) { mUsesV2Messages = usesV2Messages; }

    // Queue a message or a utility payload, once the peer's port is known and
    // until the connection closes; otherwise dropped. Whether it was queued.
    bool SendZKNetMessage(const cZKNetMessage &message);
    bool SendUtilityMessage(const UBYTE *data, UWORD length);

    // Stops reading and closes the socket, once. The flag makes no difference.
    void Disconnect(bool immediate);

    qintptr ReadDescriptor() const override;

    std::atomic<bool> mUsesV2Messages {false};

public Q_SLOTS:
    void Transmit() override;
    void ReadPendingDatagrams();

protected:
    void ZKNetMessageReceived(cZKNetMessage &message) override;
    void UtilMessageReceived(UBYTE *data, UWORD length) override;
    void UtilMessageStored(UBYTE *data, UWORD length) override;

private:
    bool IsFromPeer(const QHostAddress &sender, quint16 senderPort) const;

    QUdpSocket mSocket;
    QHostAddress mPeerAddress;
    UWORD mLocalPort = 0;
    std::atomic<UWORD> mRemotePort {0};
    QByteArray mDatagram;
    cFrameBuffer mWriting; // connection thread only: the frames being written
};

// Sleep the calling thread.
void SleepMilliseconds(ULONG milliseconds);
void SleepMicroseconds(ULONG microseconds);
