/*
 * Gives transport tests real loopback traffic and somewhere to observe it: connected sockets,
 * hand-built frames, a recording net object and a small connection manager. Messages sent to a
 * recorder wait in the router's buffer until the test thread pumps it, so the recorder pumps
 * before it answers. The manager installs itself as the network connection interface, gives each
 * connection an id and a controller, and drops both when the connection's thread reports its end.
 * Its reports are guarded by mRecordMutex; the controllers and ids have no lock and belong to the
 * manager's own thread. The waiting helpers keep the event loop running, because sockets and
 * queued teardowns make no progress without it.
 */
#include "TransportTestKit.h"

#include "ZKNetConnectionBase.h"
#include "ZKNetRegistryRouter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <cstring>

cMessageRecorder::cMessageRecorder(const char *name)
    : cNetObject(name, 0, false, false)
{ }

cMessageRecorder::~cMessageRecorder()
{
    // Done here and not left to the base class: mMessages and mMutex are gone by the time the base
    // destructor runs, and a late delivery would touch them.
    Unregister();
}

void cMessageRecorder::EntrypointMessage(cZKNetMessage &message)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mMessages.push_back(message);
}

std::vector<cZKNetMessage> cMessageRecorder::Messages()
{
    // Pump before locking: delivery runs EntrypointMessage on this same thread, which takes
    // mMutex, and a std::mutex cannot be locked twice by one thread.
    PumpRouter();
    std::lock_guard<std::mutex> lock(mMutex);
    return mMessages;
}

int cMessageRecorder::Count()
{
    PumpRouter();
    std::lock_guard<std::mutex> lock(mMutex);
    return int(mMessages.size());
}

void cMessageRecorder::Clear()
{
    // Messages still waiting in the router are delivered first and so cleared too; otherwise they
    // would turn up in the next Count().
    PumpRouter();
    std::lock_guard<std::mutex> lock(mMutex);
    mMessages.clear();
}

void PumpRouter()
{
    if (cRegistryRouter *router = GetRegistryRouter())
        router->ProcessMessageBuffer();
}

// Any failure returns early with mLocal and mPeer still null, which is what IsConnected() tests.
// Callers must check it before using either socket.
cLoopbackPair::cLoopbackPair()
{
    if (!mServer.listen(QHostAddress::LocalHost, 0))
        return;
    auto peer = std::make_unique<QTcpSocket>();
    peer->connectToHost(QHostAddress::LocalHost, mServer.serverPort());
    if (!peer->waitForConnected(5000) || !mServer.waitForNewConnection(5000))
        return;
    mLocal = mServer.nextPendingConnection(); // a child of mServer
    mPeer = std::move(peer);
}

// mServer is declared last and therefore destroyed first, taking its child mLocal with it. Nobody
// else may delete mLocal.
cLoopbackPair::~cLoopbackPair() = default;

cZKNetMessage MakeMessage(UWORD connectionId, ZK_NET_DATA_SCALE destination,
                          ZK_NET_DATA_SCALE source, ZK_NET_DATA_SCALE method,
                          const QByteArray &payload)
{
    cZKNetMessage message(ULONG(payload.size()));
    if (!payload.isEmpty())
        std::memcpy(message.mData, payload.constData(), size_t(payload.size()));
    message.mConnectionId = connectionId;
    message.mDestination = destination;
    message.mSource = source;
    message.mMethod = method;
    return message;
}

QByteArray FrameV1(const cZKNetMessage &message)
{
    // The builder is given no buffer size, so the frame must be allocated at its exact length:
    // payload plus the overhead of this version.
    QByteArray frame(int(message.mLength + ZKNET_FRAME_V1_OVERHEAD), '\0');
    cConnectionBase::BuildZKNetMessageV1(message, reinterpret_cast<UBYTE *>(frame.data()));
    return frame;
}

QByteArray FrameV2(const cZKNetMessage &message)
{
    QByteArray frame(int(message.mLength + ZKNET_FRAME_V2_OVERHEAD), '\0');
    cConnectionBase::BuildZKNetMessageV2(message, reinterpret_cast<UBYTE *>(frame.data()));
    return frame;
}

// Layout: start byte, payload length as two bytes with the high one first, payload, end byte. A
// payload of 300 bytes has the length bytes 01 2C. Two bytes hold at most 65535, so longer
// payloads do not fit this frame.
QByteArray UtilityFrame(const QByteArray &payload)
{
    QByteArray frame;
    frame.append(char(ZKNET_FRAME_UTIL_START));
    frame.append(char(payload.size() >> 8));
    frame.append(char(payload.size() & 0xFF));
    frame.append(payload);
    frame.append(char(ZKNET_FRAME_UTIL_END));
    return frame;
}

QByteArray Payload(const cZKNetMessage &message)
{
    return QByteArray(reinterpret_cast<const char *>(message.mData), int(message.mLength));
}

QByteArray ReadBytes(QTcpSocket &socket, int count, int timeoutMs)
{
    QByteArray bytes;
    const QDeadlineTimer deadline(timeoutMs);
    while (bytes.size() < count) {
        // Asks only for what is still missing, so bytes beyond count stay in the socket for the
        // next read. The deadline is checked after the read; on a timeout the result is shorter
        // than count.
        bytes += socket.read(count - bytes.size());
        if (bytes.size() >= count || deadline.hasExpired())
            break;
        QTest::qWait(1);
    }
    return bytes;
}

// Always uses up the whole timeoutMs, even when data comes early. With a timeout of 0 the loop is
// skipped and the last readAll is the only read.
QByteArray ReadFor(QTcpSocket &socket, int timeoutMs)
{
    QByteArray bytes;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTest::qWait(5);
        bytes += socket.readAll();
    }
    return bytes + socket.readAll();
}

// ---- test network connection manager ---------------------------------------

cTestNetworkManager::cTestNetworkManager(UWORD firstId, UWORD idCount)
    : mFirstId(firstId)
    , mIdCount(idCount)
{
    SetNetworkConnectionInterface(this);
}

cTestNetworkManager::~cTestNetworkManager()
{
    // Order matters: first no more reports reach this object, then the server goes so that no new
    // connection is accepted, then the remaining connections are torn down. Disconnect erases its
    // map entry, so the loop takes the first one until none is left.
    SetNetworkConnectionInterface(nullptr);
    mServer.reset();
    mFailedAttempt.reset();
    while (!mControllers.empty())
        Disconnect(mControllers.begin()->first);
}

bool cTestNetworkManager::Listen()
{
    mServer = std::make_unique<cZKNetTCPServer>(nullptr, QHostAddress(QHostAddress::LocalHost),
                                                quint16(0));
    return mServer->isListening();
}

quint16 cTestNetworkManager::ServerPort() const
{
    return mServer ? mServer->serverPort() : 0;
}

// Hands out the lowest free id of the range, so a released id is soon used again. With a first id
// of 60 and a count of 5 the ids are 60 to 64; a sixth request gets ZK_NET_NO_CONNECTION.
UWORD cTestNetworkManager::AcquireId()
{
    for (UWORD id = mFirstId; id < mFirstId + mIdCount; ++id) {
        if (mIdsInUse.insert(id).second)
            return id;
    }
    return ZK_NET_NO_CONNECTION;
}

void cTestNetworkManager::ReleaseId(UWORD id)
{
    mIdsInUse.erase(id);
}

UWORD cTestNetworkManager::Connect(const std::string &host, quint16 port)
{
    mFailedAttempt.reset();
    const UWORD id = AcquireId();
    if (id == ZK_NET_NO_CONNECTION)
        return id;
    auto controller = std::make_unique<cClientConnectionThreadController>(id, host, port);
    // Connected before the thread starts, so that an early end is not missed.
    connect(controller.get(), &cConnectionThreadControllerBase::ConnectionThreadDisconnected, this,
            &cTestNetworkManager::ConnectionThreadHasDisconnected);
    controller->StartConnectionThread();
    controller->WaitForConnectionAttempt(10000);
    if (!controller->IsConnected()) {
        controller->ClearNotifyNewUDPConnection();
        // A failed attempt never enters mControllers and gives its id back at once; only the
        // controller stays, in mFailedAttempt.
        ReleaseId(id);
        mFailedAttempt = std::move(controller);
        return ZK_NET_NO_CONNECTION;
    }
    mControllers[id] = std::move(controller);
    return id;
}

void cTestNetworkManager::IncomingRemoteConnection(qintptr socketDescriptor)
{
    const UWORD id = AcquireId();
    if (id == ZK_NET_NO_CONNECTION) {
        // With no id left, the descriptor is adopted by a temporary socket just to close it, so
        // the peer sees the connection end.
        QTcpSocket refused;
        if (refused.setSocketDescriptor(socketDescriptor))
            refused.abort();
        return;
    }
    auto controller = std::make_unique<cServerConnectionThreadController>(id, socketDescriptor);
    connect(controller.get(), &cConnectionThreadControllerBase::ConnectionThreadDisconnected, this,
            &cTestNetworkManager::ConnectionThreadHasDisconnected);
    controller->StartConnectionThread();
    mControllers[id] = std::move(controller);
    // Ids are never removed from this list: it still names connections that have been torn down.
    mAccepted.append(id);
}

// The manager keeps ownership: the pointer is valid only until the connection is torn down, which
// can happen whenever the event loop runs.
cConnectionThreadControllerBase *cTestNetworkManager::Controller(UWORD id) const
{
    const auto found = mControllers.find(id);
    return found == mControllers.end() ? nullptr : found->second.get();
}

QList<UWORD> cTestNetworkManager::AcceptedIds() const
{
    return mAccepted;
}

void cTestNetworkManager::Disconnect(UWORD id, bool immediate)
{
    // An unknown id is normal here: a test may disconnect a connection whose queued teardown is
    // still to come.
    const auto found = mControllers.find(id);
    if (found == mControllers.end())
        return;
    // Taken out of the map before it is destroyed, so that lookups during the teardown no longer
    // find it. The id is released last: a new connection must not get it while the old thread
    // still runs.
    std::unique_ptr<cConnectionThreadControllerBase> controller = std::move(found->second);
    mControllers.erase(found);
    if (immediate)
        controller->SetDisconnectImmediately(true);
    controller.reset(); // stops the thread and waits for it
    ReleaseId(id);
}

// The id is recorded at once but torn down later, so EndedConnections() can name a connection that
// Controller() still finds.
void cTestNetworkManager::ConnectionThreadHasDisconnected(UWORD ConnectionID)
{
    {
        std::lock_guard<std::mutex> lock(mRecordMutex);
        mEnded.append(ConnectionID);
    }
    // Not inside the controller's own signal: tear down from the event loop.
    QMetaObject::invokeMethod(
        this, [this, ConnectionID] { Disconnect(ConnectionID); }, Qt::QueuedConnection);
}

void cTestNetworkManager::NotifyNewUDPConnection(UWORD connectionId)
{
    std::lock_guard<std::mutex> lock(mRecordMutex);
    mNewUDPConnections.append(connectionId);
}

void cTestNetworkManager::UtilityMessageReceived(UBYTE *data, int length, UWORD connectionId)
{
    std::lock_guard<std::mutex> lock(mRecordMutex);
    // The bytes are copied, so data need not outlive the call.
    mUtilityMessages[connectionId].append(QByteArray(reinterpret_cast<const char *>(data), length));
}

QList<UWORD> cTestNetworkManager::NewUDPConnections() const
{
    std::lock_guard<std::mutex> lock(mRecordMutex);
    return mNewUDPConnections;
}

QList<QByteArray> cTestNetworkManager::UtilityMessages(UWORD id) const
{
    std::lock_guard<std::mutex> lock(mRecordMutex);
    const auto found = mUtilityMessages.find(id);
    return found == mUtilityMessages.end() ? QList<QByteArray>() : found->second;
}

QList<UWORD> cTestNetworkManager::EndedConnections() const
{
    std::lock_guard<std::mutex> lock(mRecordMutex);
    return mEnded;
}

// The condition is tested before the deadline, so it runs at least once, even with a timeout of 0.
// It may run many times and must allow for that if it has side effects.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Short naps: what is awaited often happens on other threads, which
        // post nothing to this thread's event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents alone does not carry out deleteLater() requests made at this loop level,
        // so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::usleep(200);
    }
    return true;
}

// Linux lists one directory per thread there, so a process with only its main thread gives 1.
int ProcessThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}
