/*
 * Supplies the parts the network tests are built from: recorders of events, a peer that listens on
 * its own thread, a listener that leaves connects pending, and a scope that creates and tears down
 * the connection manager. Callbacks and directly connected signals run on whichever thread raises
 * them, so what they record is kept behind a mutex and the test thread reads it through getters
 * that take the same lock. Whatever those signals and connection threads refer to, such as the
 * event log, must outlive the manager, so a test declares it before the manager scope.
 */
#include "NetworkTestKit.h"

#include <future>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ZKNetServerSide.h"
#include "ZKNetUtilityMessages.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>

void cEventLog::Add(const QString &event)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The clock is read with the lock held, so entries from different threads are stored in the
    // order of their times.
    mEvents.emplace_back(event, mClock.elapsed());
}

std::vector<std::pair<QString, qint64>> cEventLog::Events() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEvents;
}

QStringList cEventLog::Names() const
{
    QStringList names;
    // Works on the copy that Events makes under the lock. Taking mMutex here as well would
    // deadlock, as it is not recursive.
    for (const auto &event : Events())
        names << event.first;
    return names;
}

qint64 cEventLog::TimeOf(const QString &event) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto &entry : mEvents) {
        if (entry.first == event)
            return entry.second;
    }
    return -1;
}

cClosedRecorder::cClosedRecorder(const char *name, cEventLog &log, int lostDelayMs)
    : cNetObject(name, 0, false, false)
    , mLog(log)
    , mLostDelayMs(lostDelayMs)
{ }

cClosedRecorder::~cClosedRecorder()
{
    // Done here because the override and the members it uses are still in place in this body; by
    // the time the base destructor runs they are gone.
    Unregister();
}

void cClosedRecorder::ConnectionClosed(UWORD connectionId, bool flag)
{
    // With a delay of 500, losing id 7 logs "closing 7 lost" at once and "closed 7 lost" half a
    // second later. A requested close is not held up.
    if (flag && mLostDelayMs > 0) {
        mLog.Add(QStringLiteral("closing %1 lost").arg(connectionId));
        QThread::msleep(mLostDelayMs);
    }
    // Looked up after the delay, so it tells whether the name survived until the end of the
    // hold-up.
    const bool named = !NetworkGetHostName(connectionId).empty();
    mLog.Add(QStringLiteral("closed %1 %2%3")
                 .arg(connectionId)
                 .arg(flag ? QStringLiteral("lost") : QStringLiteral("requested"))
                 .arg(named ? QStringLiteral(" named") : QString()));
}

cBlackHole::cBlackHole(const QHostAddress &address, quint16 port)
{
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(address.toIPv4Address());
    mListener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(mListener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(mListener, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0
        || ::listen(mListener, 0) != 0)
        return;
    // Fill the accept queue; later SYNs are dropped.
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because a connect that finds the queue full stays pending and would hold
        // up the constructor.
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(filler, F_SETFL, O_NONBLOCK);
        ::connect(filler, reinterpret_cast<sockaddr *>(&where), sizeof where);
        mFillers.push_back(filler);
    }
    // Marks the leading entries of mFillers as the connecting ends, which Open closes; sockets
    // accepted later are appended behind them.
    mFillerCount = mFillers.size();
    // Ready once the queue is full: a listening socket's TCP information
    // gives its queue's length and its limit.
    const QDeadlineTimer deadline(10000);
    for (;;) {
        tcp_info info {};
        socklen_t length = sizeof info;
        // For a listening socket Linux reports the queue length in tcpi_unacked and the backlog in
        // tcpi_sacked. The queue counts as full only when it exceeds the backlog, so with a
        // backlog of 0 one completed filler gives 1 > 0.
        if (::getsockopt(mListener, IPPROTO_TCP, TCP_INFO, &info, &length) == 0
            && info.tcpi_unacked > info.tcpi_sacked)
            break;
        if (deadline.hasExpired())
            return;
        QThread::msleep(1);
    }
    mReady = true;
}

void cBlackHole::Open()
{
    ::fcntl(mListener, F_SETFL, O_NONBLOCK);
    // The listener is non-blocking now, so accept fails once the queue is empty and ends the loop.
    for (;;) {
        const int accepted = ::accept(mListener, nullptr, nullptr);
        if (accepted < 0)
            break;
        mFillers.push_back(accepted);
    }
    // The fillers' own connects are given up, so the next connection to
    // complete is somebody else's.
    for (size_t i = 0; i < mFillerCount; ++i)
        ::close(mFillers[i]);
    mFillers.erase(mFillers.begin(), mFillers.begin() + long(mFillerCount));
    mFillerCount = 0;
}

int cBlackHole::AcceptLate(int timeoutMs, quint16 fromPort)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        pollfd wait {mListener, POLLIN, 0};
        if (::poll(&wait, 1, int(timeoutMs - clock.elapsed())) <= 0)
            return -1;
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        const int accepted = ::accept(mListener, reinterpret_cast<sockaddr *>(&peer), &length);
        // A connection reported by poll may be gone by the time of the accept. The listener is
        // non-blocking since Open, so that fails instead of hanging, and the loop goes on with the
        // time left.
        if (accepted < 0)
            continue;
        if (fromPort == 0 || ntohs(peer.sin_port) == fromPort)
            return accepted;
        // A connection from another port stays open until the destructor, so its peer sees no
        // close in the meantime.
        mFillers.push_back(accepted);
    }
    return -1;
}

cBlackHole::~cBlackHole()
{
    for (const int filler : mFillers)
        ::close(filler);
    if (mListener >= 0)
        ::close(mListener);
}

cServerThread::cServerThread(const QHostAddress &address)
    : mThread(address)
{
    std::future<bool> started = mThread.mStarted.get_future();
    mThread.start();
    // Waits until run has tried to listen, so IsListening is final when the constructor returns.
    // After a failed listen the thread still runs its event loop and is ended the same way.
    mListening = started.get();
}

cServerThread::~cServerThread()
{
    mThread.quit();
    // A QThread must not be destroyed while it runs, and mThread is a member that goes right after
    // this body.
    mThread.wait();
}

void cServerThread::cThread::run()
{
    // Created inside run so that the server belongs to this thread and exec delivers its socket
    // events here.
    auto *server = new cZKNetTCPServer(nullptr, mAddress, ZKNET_TCP_PORT);
    mStarted.set_value(server->isListening());
    exec();
    delete server;
}

cManagerScope::cManagerScope(int tickPeriodMs, bool lostComms)
    : mManager(cNetworkConnection::Instance())
{
    if (lostComms)
        cNetworkConnection::InitialiseLostComms(tickPeriodMs);
}

cManagerScope::~cManagerScope()
{
    // The keep-alive threads are stopped first, while the manager still exists.
    cNetworkConnection::UninitialiseLostComms();
    cNetworkConnection::DeleteInstance();
}

void LogManagerSignals(cNetworkConnection *manager, cEventLog &log)
{
    // The manager is also the context object, so these connections end with it. The log is
    // captured by reference and has to live at least that long.
    QObject::connect(
        manager, &cNetworkConnection::ConnectionDisconnected, manager,
        [&log](UWORD id, std::string host, bool, QAbstractSocket::SocketError) {
            log.Add(QStringLiteral("disconnected %1 %2").arg(id).arg(QString::fromStdString(host)));
        },
        Qt::DirectConnection);
    QObject::connect(
        manager, &cNetworkConnection::LostComms, manager,
        [&log](UWORD id, std::string host) {
            log.Add(QStringLiteral("lostcomms %1 %2").arg(id).arg(QString::fromStdString(host)));
        },
        Qt::DirectConnection);
    QObject::connect(
        manager, &cNetworkConnection::UnitLowTTLWarning, manager,
        [&log](UWORD id, bool low) { log.Add(QStringLiteral("low %1 %2").arg(id).arg(int(low))); },
        Qt::DirectConnection);
}

cConnectionCountLog::cConnectionCountLog(cNetworkConnection *manager)
    : mState(std::make_shared<sState>())
{
    QObject::connect(
        manager, &cNetworkConnection::NumberOfConnectionsChanged, manager,
        [state = mState](UBYTE count) {
            std::lock_guard<std::mutex> lock(state->mMutex);
            state->mCounts.push_back(count);
        },
        Qt::DirectConnection);
}

int cConnectionCountLog::Count() const
{
    std::lock_guard<std::mutex> lock(mState->mMutex);
    return int(mState->mCounts.size());
}

int cConnectionCountLog::Last() const
{
    std::lock_guard<std::mutex> lock(mState->mMutex);
    return mState->mCounts.empty() ? -1 : int(mState->mCounts.back());
}

cKeepAliveWatch::cKeepAliveWatch(const cEventLog &clock)
    : mClock(clock)
{ }

void cKeepAliveWatch::Install()
{
    SetNetworkConnectionInterface(this);
}

cKeepAliveWatch::~cKeepAliveWatch()
{
    // Puts the manager back only if this watch is still the installed one, so a later replacement
    // is left alone. If the manager has already been deleted, Current gives null and that is
    // installed.
    if (GetNetworkConnectionInterface() == this)
        SetNetworkConnectionInterface(cNetworkConnection::Current());
}

qint64 cKeepAliveWatch::LastKeepAlive(UWORD id) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mLast.find(id);
    return found == mLast.end() ? -1 : found->second.first;
}

int cKeepAliveWatch::KeepAlives(UWORD id) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mLast.find(id);
    return found == mLast.end() ? 0 : found->second.second;
}

void cKeepAliveWatch::NotifyNewUDPConnection(UWORD connectionId)
{
    if (cNetworkConnection *manager = cNetworkConnection::Current())
        manager->NotifyNewUDPConnection(connectionId);
}

void cKeepAliveWatch::UtilityMessageReceived(UBYTE *data, int length, UWORD connectionId)
{
    if (length > 0 && data[0] == ZKNET_UTIL_KEEP_ALIVE) {
        std::lock_guard<std::mutex> lock(mMutex);
        // A new id starts at time 0 and count 0, so its first keep-alive makes the count 1.
        // LastKeepAlive reads the first half of the pair, KeepAlives the second.
        auto &last = mLast[connectionId];
        last.first = mClock.Now();
        ++last.second;
    }
    // Passed on after the lock is released, so the manager's handling never runs with mMutex held.
    if (cNetworkConnection *manager = cNetworkConnection::Current())
        manager->UtilityMessageReceived(data, length, connectionId);
}

void cKeepAliveWatch::IncomingRemoteConnection(qintptr socketDescriptor)
{
    if (cNetworkConnection *manager = cNetworkConnection::Current())
        manager->IncomingRemoteConnection(socketDescriptor);
    else
        ::close(int(socketDescriptor));
}
