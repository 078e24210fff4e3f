#pragma once

#include "ZKNetConnectionBaseQt.h"

#include <atomic>
#include <memory>

class QTcpSocket;

// Most bytes left in the socket's write buffer before a drain of the send
// queue pauses; it resumes as the socket writes them out.
constexpr qint64 ZKNET_TCP_WRITE_HIGH_WATER = 1024 * 1024;
// Most bytes the socket reads ahead of the codec. While the router holds what
// connections receive (its pools near their maximums, ZKNET_POOL_HOLD_PERCENT)
// a connection stops reading: this much waits in the socket, the rest in the
// system's receive buffer, and TCP makes the peer wait.
constexpr qint64 ZKNET_TCP_READ_BUFFER_SIZE = 1024 * 1024;
// Longest a requested disconnect spends writing what is queued and the farewell.
constexpr int ZKNET_TCP_FAREWELL_TIMEOUT_MS = 1000;

// The ZKNet byte stream of one connection over a connected TCP socket: reads
// the socket into the frame codec, posts every received message stamped with
// the connection's id, handles the utility messages that belong to the
// connection itself (hello exchange, version-2 negotiation, farewell), and
// writes the send queue to the socket. While the registry router holds what
// connections receive, it leaves the socket unread until the hold ends.
//
// Lives on the connection thread, like the socket it is given (which it does
// not own). Flags read from other threads are atomics.
class cTCPConnection : public cConnectionBaseQt
{
    Q_OBJECT

public:
    cTCPConnection(QTcpSocket *socket, UWORD connectionId);
    ~cTCPConnection() override;

    // Queue the hello, hello acknowledge, version-2 request and version-2
    // acknowledge; nothing once the connection has started to close.
    void SendHello(UWORD udpPort);
    void SendHelloAck(UWORD udpPort);
    void SendType4();
    void SendType5();
    // Queues message in the negotiated frame version (any thread); whether it
    // was queued (not once the connection has started to close).
    bool SendZKNetMessage(const cZKNetMessage &message);
    // Queues a raw utility payload (any thread); whether it was queued.
    bool SendUtilityMessage(const UBYTE *data, UWORD length);

    // Closes the connection once; later calls do nothing. Immediate: closes the
    // socket without a farewell. Otherwise, on a connected socket, writes what
    // is queued, then the farewell, spending at most
    // ZKNET_TCP_FAREWELL_TIMEOUT_MS; the socket stays open for its owner to
    // close. Emits TCPConnectionDisconnected.
    void Disconnect(bool immediate);

    QTcpSocket *GetSocket() const { return mSocket; }
    qintptr ReadDescriptor() const override;

    // Makes the connection's thread run ResumeReceiving (any thread).
    void PostResume();

    // Whether a peer's version-2 request is granted (the default). A test peer
    // that speaks only version-1 frames clears it before it accepts connections.
    static void SetGrantsV2Requests(bool grant);
    static bool GrantsV2Requests();

    // This side has sent the farewell (or given up on it): nothing more is
    // queued or written, nothing more received is processed.
    std::atomic<bool> mByeSent {false};
    // The peer's farewell has arrived: nothing more is read or processed.
    std::atomic<bool> mByeReceived {false};
    // Transmission stopped after a socket error (the accepting side sets it).
    std::atomic<bool> mTransmitStopped {false};
    // ZKNet messages on this connection and its UDP companion go out as version-2 frames.
    std::atomic<bool> mUsesV2Messages {false};

Q_SIGNALS:
    void SignalByeSent();
    void TCPConnectionDisconnected();
    void HelloReceived(ushort RemoteUDPPort);
    void HelloAckReceived(ushort RemoteUDPPort);
    // mUsesV2Messages has just been set; the worker passes it on to the UDP companion.
    void UsesV2MessagesStarted();

public Q_SLOTS:
    void Transmit() override;
    void Receive();
    // Reads again after the router's hold ended (queued by the router's resume hook).
    void ResumeReceiving();

protected:
    void customEvent(QEvent *event) override;
    void ZKNetMessageReceived(cZKNetMessage &message) override;
    void UtilMessageReceived(UBYTE *data, UWORD length) override;
    void UtilMessageStored(UBYTE *data, UWORD length) override;

private:
    // Whether nothing more may be queued.
    bool RefusesSends() const { return mClosing || mByeSent; }
    // Whether what was received is to be dropped unprocessed.
    bool IgnoresReceived() const { return mByeReceived || mByeSent; }
    // Writes queued frames while the socket's write buffer has room, all that
    // were queued at once as one write; returns false when a write failed.
    bool Drain();
    // Writes the bytes to the socket at once; false when the socket refused them.
    bool Write(const char *bytes, qint64 length);
    void StartV2Messages();

    QTcpSocket *mSocket;
    // Connection thread only: the frames being written, the bytes being read.
    cFrameBuffer mWriting;
    bool mDraining = false;
    bool mReceiving = false;
    bool mReceiveHeld = false; // stopped reading until the router's hold ends
    std::unique_ptr<UBYTE[]> mReadBuffer;
};
