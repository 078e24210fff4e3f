#pragma once

#include "TransportTestKit.h"
#include "ZKNetNetObject.h"
#include "ZKNetNetworkConnection.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QThread>
#include <QtNetwork/QHostAddress>

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// A thread-safe list of events, each with the milliseconds since the log began.
class cEventLog
{
public:
    cEventLog() { mClock.start(); }
    void Add(const QString &event);
    std::vector<std::pair<QString, qint64>> Events() const;
    QStringList Names() const;
    // Time of the first event of this name, -1 when there is none.
    qint64 TimeOf(const QString &event) const;
    bool Has(const QString &event) const { return TimeOf(event) >= 0; }
    qint64 Now() const { return mClock.elapsed(); }

private:
    QElapsedTimer mClock;
    mutable std::mutex mMutex;
    std::vector<std::pair<QString, qint64>> mEvents;
};

// Every NumberOfConnectionsChanged of a manager, on whichever thread it is
// emitted. (QSignalSpy appends to its list without a lock, so it can only watch
// a signal that one thread emits and that thread reads.) The counts are kept in
// a state the connection shares, so a late emission finds them still there.
class cConnectionCountLog
{
public:
    explicit cConnectionCountLog(cNetworkConnection *manager);
    int Count() const;
    // The last count told; -1 when none was.
    int Last() const;

private:
    struct sState
    {
        std::mutex mMutex;
        std::vector<UBYTE> mCounts;
    };
    std::shared_ptr<sState> mState;
};

// A net object that logs every ConnectionClosed it is told as
// "closed <id> <lost|requested>", with whether the connection's host text was
// still known at that moment ("closed <id> ... named").
class cClosedRecorder : public cNetObject
{
public:
    // A lost connection is held up for lostDelayMs inside ConnectionClosed (it
    // logs "closing <id> lost" first), to catch a teardown in the act.
    cClosedRecorder(const char *name, cEventLog &log, int lostDelayMs = 0);
    ~cClosedRecorder() override;
    void ConnectionClosed(UWORD connectionId, bool flag) override;

private:
    cEventLog &mLog;
    const int mLostDelayMs;
};

// A listener whose accept queue is full: connects to it never complete (their
// SYNs are dropped), like a host that never answers.
class cBlackHole
{
public:
    cBlackHole(const QHostAddress &address, quint16 port);
    ~cBlackHole();
    bool IsReady() const { return mReady; }
    // Empties the accept queue, so that connects retried from now on complete.
    void Open();
    // The next connection (from fromPort, unless 0) that completes within
    // timeoutMs after Open, as a descriptor the caller closes; -1 if none.
    int AcceptLate(int timeoutMs, quint16 fromPort = 0);

private:
    int mListener = -1;
    std::vector<int> mFillers;
    size_t mFillerCount = 0;
    bool mReady = false;
};

// The system's accepting side on a thread of its own, listening on address at
// the ZKNet port: the peer of the manager's outgoing connections, which it
// hands to the same manager, so it keeps accepting while a caller blocks.
class cServerThread
{
public:
    explicit cServerThread(const QHostAddress &address);
    ~cServerThread();
    bool IsListening() const { return mListening; }

private:
    // Builds the server in run() and deletes it there after the event loop,
    // so no call is queued to the thread (whose hand-over the thread
    // sanitizer cannot see).
    class cThread : public QThread
    {
    public:
        explicit cThread(const QHostAddress &address)
            : mAddress(address)
        { }
        void run() override;
        const QHostAddress mAddress;
        std::promise<bool> mStarted;
    };
    cThread mThread;
    bool mListening = false;
};

// The network connection manager with its keep-alive threads for one test.
class cManagerScope
{
public:
    explicit cManagerScope(int tickPeriodMs = ZKNET_LOST_COMMS_TICK_MS, bool lostComms = true);
    ~cManagerScope();
    cNetworkConnection *operator->() const { return mManager; }
    cNetworkConnection *Get() const { return mManager; }

private:
    cNetworkConnection *mManager;
};

// Stands between the connections and the manager (from Install on, while it lives):
// passes every report on to the current manager and notes the time of the last keep-alive that
// arrived per id.
//
// Connection threads call it until their connections are closed, so it must outlive the
// manager: declare it before the cManagerScope and call Install once the manager exists
// (creating the manager installs the manager itself).
class cKeepAliveWatch : public cNetworkConnectionInterface
{
public:
    // Times are taken on clock's clock.
    explicit cKeepAliveWatch(const cEventLog &clock);
    ~cKeepAliveWatch() override;
    void Install();
    // Milliseconds on the log's clock of the last keep-alive for id, -1 if none.
    qint64 LastKeepAlive(UWORD id) const;
    int KeepAlives(UWORD id) const;
    void NotifyNewUDPConnection(UWORD connectionId) override;
    void UtilityMessageReceived(UBYTE *data, int length, UWORD connectionId) override;
    void IncomingRemoteConnection(qintptr socketDescriptor) override;

private:
    const cEventLog &mClock;
    mutable std::mutex mMutex;
    std::map<UWORD, std::pair<qint64, int>> mLast;
};

// Logs the manager's signals into log ("disconnected <id> <host>",
// "lostcomms <id> <host>", "low <id> <0|1>") on the emitting thread.
void LogManagerSignals(cNetworkConnection *manager, cEventLog &log);
