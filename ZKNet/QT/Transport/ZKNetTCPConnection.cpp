#include "ZKNetTCPConnection.h"

#include "ZKNetReceivedMessages.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"
#include "ZKNetUtilityMessages.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEvent>
#include <QtNetwork/QTcpSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>

#include <cerrno>
#endif

#include <mutex>
#include <set>

namespace {
// The codec sees the stream in chunks of at most this many bytes: a read takes
// what the socket holds, so that every frame of it is decoded before the
// messages are handed on together.
constexpr qint64 kReadChunkSize = 64 * 1024;
std::atomic<bool> gGrantsV2Requests {true};

// Connections that stopped reading while the router held what connections
// receive; each is told to read again when the hold ends. The mutex is taken
// alone (the router runs the hook with none of its locks held).
std::mutex gHeldMutex;
std::set<cTCPConnection *> gHeldConnections;

void ResumeHeldConnections()
{
    std::lock_guard<std::mutex> lock(gHeldMutex);
    for (cTCPConnection *connection : gHeldConnections)
        connection->PostResume();
    gHeldConnections.clear();
}

// Whether connection must stop reading now; it is then resumed when the hold ends.
bool MustHoldReceiving(cTCPConnection *connection)
{
    cRegistryRouter *router = GetRegistryRouter();
    if (!router || !router->IsReceiveHeld())
        return false;
    static std::once_flag hookSet;
    std::call_once(hookSet, [] { cRegistryRouter::SetReceiveResumedHook(&ResumeHeldConnections); });
    {
        std::lock_guard<std::mutex> lock(gHeldMutex);
        gHeldConnections.insert(connection);
    }
    // The hold ends by clearing the flag first, then resuming the connections
    // listed: seen still set after listing, the resume is sure to come.
    if (router->IsReceiveHeld())
        return true;
    std::lock_guard<std::mutex> lock(gHeldMutex);
    gHeldConnections.erase(connection);
    return false;
}

QEvent::Type ResumeEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void ForgetHeldConnection(cTCPConnection *connection)
{
    std::lock_guard<std::mutex> lock(gHeldMutex);
    gHeldConnections.erase(connection);
}
} // namespace

void cTCPConnection::SetGrantsV2Requests(bool grant)
{
    gGrantsV2Requests.store(grant);
}

bool cTCPConnection::GrantsV2Requests()
{
    return gGrantsV2Requests.load();
}

cTCPConnection::cTCPConnection(QTcpSocket *socket, UWORD connectionId)
    : mSocket(socket)
{
    mConnectionId = connectionId;
    // Bounded, so that a connection that stops reading holds no more than this.
    mSocket->setReadBufferSize(ZKNET_TCP_READ_BUFFER_SIZE);
    connect(mSocket, &QIODevice::readyRead, this, &cTCPConnection::Receive);
    connect(mSocket, &QAbstractSocket::disconnected, this,
            &cTCPConnection::TCPConnectionDisconnected);
    // A drain that paused on a full write buffer goes on as the socket empties it.
    connect(mSocket, &QIODevice::bytesWritten, this, &cTCPConnection::Transmit);
    // Bytes that arrived before this connection existed raise no further readyRead.
    if (mSocket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &cTCPConnection::Receive, Qt::QueuedConnection);
}

cTCPConnection::~cTCPConnection()
{
    mClosing = true;
    ForgetHeldConnection(this);
}

void cTCPConnection::SendHello(UWORD udpPort)
{
    if (RefusesSends())
        return;
    const auto payload = MakeHelloPayload(udpPort);
    QueueBytes(payload.data(), UWORD(payload.size()));
}

void cTCPConnection::SendHelloAck(UWORD udpPort)
{
    if (RefusesSends())
        return;
    const auto payload = MakeHelloAckPayload(udpPort);
    QueueBytes(payload.data(), UWORD(payload.size()));
}

void cTCPConnection::SendType4()
{
    if (RefusesSends())
        return;
    const auto payload = MakeV2RequestPayload();
    QueueBytes(payload.data(), UWORD(payload.size()));
}

void cTCPConnection::SendType5()
{
    if (RefusesSends())
        return;
    const auto payload = MakeV2AckPayload();
    QueueBytes(payload.data(), UWORD(payload.size()));
}

bool cTCPConnection::SendZKNetMessage(const cZKNetMessage &message)
{
    if (RefusesSends())
        return false;
    return QueueMessage(message, mUsesV2Messages);
}

bool cTCPConnection::SendUtilityMessage(const UBYTE *data, UWORD length)
{
    if (RefusesSends())
        return false;
    return QueueBytes(data, length);
}

void cTCPConnection::Disconnect(bool immediate)
{
    if (mClosing.exchange(true))
        return;
    if (immediate) {
        if (mSocket->isOpen())
            mSocket->close();
    } else {
        if (mSocket->state() == QAbstractSocket::ConnectedState) {
            const QDeadlineTimer deadline(ZKNET_TCP_FAREWELL_TIMEOUT_MS);
            // What was queued before the farewell goes first.
            while (!mTransmitStopped && !deadline.hasExpired()) {
                if (!Drain())
                    break;
                if (mSocket->bytesToWrite() == 0) {
                    if (QueuedFrameCount() == 0)
                        break;
                    continue;
                }
                if (!mSocket->waitForBytesWritten(int(deadline.remainingTime())))
                    break;
            }
            // Set before the farewell is written, so that nothing follows it.
            mByeSent = true;
            const QByteArray bye = MakeByeFrame();
            if (mSocket->write(bye) == bye.size()) {
                while (mSocket->bytesToWrite() > 0 && !deadline.hasExpired()) {
                    if (!mSocket->waitForBytesWritten(int(deadline.remainingTime())))
                        break;
                }
            }
        }
        mByeSent = true;
    }
    Q_EMIT TCPConnectionDisconnected();
}

void cTCPConnection::Transmit()
{
    if (mTransmitStopped || mByeSent || !mSocket->isOpen())
        return;
    Drain();
}

bool cTCPConnection::Drain()
{
    // Writing below may report bytesWritten at once, which asks for another drain.
    if (mDraining)
        return true;
    mDraining = true;
    bool written = true;
    // Everything queued goes out before the thread looks for other work; the
    // frames taken together are one write to the socket.
    while (mSocket->bytesToWrite() < ZKNET_TCP_WRITE_HIGH_WATER) {
        LockSendQueue();
        const bool taken = TakeQueuedFrames(mWriting);
        UnlockSendQueue();
        if (!taken)
            break;
        if (!Write(reinterpret_cast<const char *>(mWriting.Bytes()),
                   qint64(mWriting.ByteCount()))) {
            // Only a socket that is no longer open refuses; the connection ends.
            written = false;
            break;
        }
        mFramesTransmitted += ULONG(mWriting.FrameCount());
    }
    mWriting.Clear();
    mDraining = false;
    return written;
}

bool cTCPConnection::Write(const char *bytes, qint64 length)
{
#ifdef Q_OS_UNIX
    // With nothing waiting in the socket's own buffer, the bytes go straight
    // to the system: no copy, and the socket's write notifier stays off.
    // What the system does not take at once (a full send buffer, an error)
    // goes through the socket as usual, which then reports and recovers.
    if (mSocket->bytesToWrite() == 0) {
        const int descriptor = int(mSocket->socketDescriptor());
        while (length > 0 && descriptor >= 0) {
            const ssize_t sent
                = ::send(descriptor, bytes, size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                break;
            bytes += sent;
            length -= sent;
        }
        if (length == 0)
            return true;
    }
#endif
    if (mSocket->write(bytes, length) != length)
        return false;
    mSocket->flush();
    return true;
}

qintptr cTCPConnection::ReadDescriptor() const
{
    // A held connection leaves its bytes waiting: it is not to be woken by them.
    if (mReceiveHeld || IgnoresReceived() || mClosing || !mSocket->isOpen())
        return -1;
    return mSocket->socketDescriptor();
}

void cTCPConnection::Receive()
{
    // A farewell handled inside the read waits for its bytes to be written,
    // which may report more bytes read; those wait for the outer read.
    if (mReceiving)
        return;
    mReceiving = true;
    if (!mReadBuffer)
        mReadBuffer.reset(new UBYTE[kReadChunkSize]);
    // Every read is decoded whole, then its messages are handed on together.
    while (!IgnoresReceived()) {
        // What the router's pools could not take yet goes first, in its order.
        const bool allPosted = PostCollectedMessagesUntilRefused();
        // While the router's pools are near their maximums the bytes stay
        // where they are; the sender waits in TCP instead of losing messages.
        mReceiveHeld = MustHoldReceiving(this);
        if (mReceiveHeld)
            break;
        if (!allPosted)
            continue; // the hold ended meanwhile: the pools take them now
        const qint64 count
            = mSocket->read(reinterpret_cast<char *>(mReadBuffer.get()), kReadChunkSize);
        if (count <= 0)
            break;
        MessageReceived(mReadBuffer.get(), ULONG(count));
    }
    mReceiving = false;
}

void cTCPConnection::PostResume()
{
    PostOwnEvent(new QEvent(ResumeEventType()));
}

void cTCPConnection::customEvent(QEvent *event)
{
    if (event->type() == ResumeEventType())
        ResumeReceiving();
}

void cTCPConnection::ResumeReceiving()
{
    mReceiveHeld = false;
    Receive();
}

void cTCPConnection::ZKNetMessageReceived(cZKNetMessage &message)
{
    if (IgnoresReceived())
        return;
    if (PrepareReceivedMessage(message, mConnectionId, mUsesV2Messages))
        CollectReceivedMessage(message);
}

void cTCPConnection::UtilMessageStored(UBYTE *data, UWORD length)
{
    if (IgnoresReceived())
        return;
    // What arrived before the utility message is handed on before it takes
    // effect (as far as the router's pools take it; the rest follows later).
    const bool allPosted = PostCollectedMessagesUntilRefused();
    if (IsFarewellPayload(data, length)) {
        // Nothing is read after the farewell: what the pools refuse now is lost.
        if (!allPosted)
            PostCollectedMessages();
        mByeReceived = true;
        if (!mByeSent)
            Disconnect(false); // answer with a farewell of our own
        return;
    }
    UtilMessageReceived(data, length);
}

void cTCPConnection::UtilMessageReceived(UBYTE *data, UWORD length)
{
    if (length == 0) {
        ZKNET_PEER_ERROR(mConnectionId, "Empty utility message ignored, mConnectionId = %d",
                         mConnectionId);
        return;
    }
    const UBYTE type = data[0];
    const UWORD needed = UtilityPayloadMinimumLength(type);
    if (length < needed) {
        ZKNET_PEER_ERROR(
            mConnectionId,
            "Utility message of type %d ignored: %d bytes, needs %d, mConnectionId = %d", type,
            length, needed, mConnectionId);
        return;
    }
    switch (type) {
    case ZKNET_UTIL_HELLO:
        if (data[1] == ZKNET_UTIL_PROTOCOL_VERSION)
            Q_EMIT HelloReceived(UtilityPayloadPort(data));
        else
            ZKNET_DEBUG("Connection attempted from unit using protocol version %d, no UDP "
                        "connection established",
                        data[1]);
        break;
    case ZKNET_UTIL_HELLO_ACK:
        if (data[1] == ZKNET_UTIL_PROTOCOL_VERSION)
            Q_EMIT HelloAckReceived(UtilityPayloadPort(data));
        else
            ZKNET_PEER_ERROR(mConnectionId, "CONNECTION HELLO received with version: %d", data[1]);
        break;
    case ZKNET_UTIL_V2_REQUEST:
        if (data[1] == ZKNET_UTIL_PROTOCOL_VERSION && gGrantsV2Requests.load()) {
            StartV2Messages();
            SendType5();
        }
        break;
    case ZKNET_UTIL_V2_ACK:
        StartV2Messages();
        break;
    default:
        break; // the keep-alive and unknown types mean nothing to the TCP connection
    }
}

void cTCPConnection::StartV2Messages()
{
    if (!mUsesV2Messages.exchange(true))
        Q_EMIT UsesV2MessagesStarted();
}
