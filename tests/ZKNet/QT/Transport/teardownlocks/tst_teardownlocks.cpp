#include "SilentUnitScenario.h"
#include "ZKNetRegistryRouter.h"

#include <QtTest/QSignalSpy>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <list>
#include <mutex>

// The network connection manager tears connections down and shuts its
// keep-alive threads down without holding a lock that others need while it
// waits: what runs during a teardown or a shutdown on one thread may wait for
// another thread that takes those locks or calls into the manager.

namespace {

constexpr int kTickMs = 20;
// How long a probe waits for its helper thread: only a stuck lock takes longer.
constexpr auto kStuck = std::chrono::seconds(10);

QHostAddress Address(int n)
{
    return QHostAddress(QStringLiteral("127.0.66.%1").arg(n));
}

// Runs work on a thread of its own and waits for it (at most kStuck): whether
// it finished. Threads that did not are kept until the probes are destroyed.
class cProbes
{
public:
    ~cProbes()
    {
        for (std::future<void> &pending : mPending)
            pending.wait();
    }
    bool Run(const std::function<void()> &work)
    {
        std::future<void> done = std::async(std::launch::async, work);
        const bool finished = done.wait_for(kStuck) == std::future_status::ready;
        std::lock_guard<std::mutex> lock(mMutex);
        mPending.push_back(std::move(done));
        ++mRuns;
        if (!finished)
            ++mStuck;
        return finished;
    }
    int Runs() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRuns;
    }
    int Stuck() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStuck;
    }

private:
    mutable std::mutex mMutex;
    std::list<std::future<void>> mPending;
    int mRuns = 0;
    int mStuck = 0;
};

// From another thread: the router's registry lock, then the manager's table
// (through its queries), as any thread may take them.
void TakeTheTeardownLocks(cNetworkConnection *manager, const std::string &host)
{
    LockRegistryRouter();
    manager->GetNumberOfConnections();
    manager->FindConnectionIDForHost(host);
    manager->GetHostNameForConnectionID(1);
    UnlockRegistryRouter();
}

// A net object that runs a callback when it learns that a connection was lost.
class cLostWatcher : public cNetObject
{
public:
    explicit cLostWatcher(std::function<void(UWORD)> onLost)
        : cNetObject("lost watcher", 0, false, false)
        , mOnLost(std::move(onLost))
    { }
    ~cLostWatcher() override { Unregister(); }
    void ConnectionClosed(UWORD connectionId, bool lost) override
    {
        if (lost && !mCalled.exchange(true))
            mOnLost(connectionId);
    }

private:
    std::function<void(UWORD)> mOnLost;
    std::atomic<bool> mCalled {false};
};

} // namespace

class tst_TeardownLocks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void teardownSignalsLeaveTheLocksFree_data();
    void teardownSignalsLeaveTheLocksFree();
    void shutdownJoinsTheKeepAliveThreadsOutsideTheirLock();
};

void tst_TeardownLocks::teardownSignalsLeaveTheLocksFree_data()
{
    QTest::addColumn<bool>("lost");
    QTest::addColumn<int>("address");
    QTest::newRow("requested (main thread)") << false << 1;
    QTest::newRow("lost (keep-alive receiver thread)") << true << 2;
}

void tst_TeardownLocks::teardownSignalsLeaveTheLocksFree()
{
    QFETCH(bool, lost);
    QFETCH(int, address);
    const std::string host = Address(address).toString().toStdString();
    cTestKernel kernel {cTestKernel::Bare()};
    cEventLog log;
    cManagerScope manager(kTickMs);
    LogManagerSignals(manager.Get(), log);
    cServerThread server(Address(address));
    QVERIFY(server.IsListening());
    const UWORD id = NetworkConnectToHost(host.c_str());
    QVERIFY(id != ZK_NET_NO_CONNECTION);
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));
    const UWORD accepted = AcceptedSideOf(manager.Get(), id);
    QVERIFY(accepted != ZK_NET_NO_CONNECTION);

    // While the teardown's signals run, on whichever thread tears down, another
    // thread takes the teardown's locks and calls into the manager.
    cProbes probes;
    cNetworkConnection *const current = manager.Get();
    const auto probe = [&probes, current, host] {
        probes.Run([current, host] { TakeTheTeardownLocks(current, host); });
    };
    // The probes are connected for this test only: the manager emits again as it
    // is deleted, after the probes are gone.
    QObject connected;
    QObject::connect(
        current, &cNetworkConnection::ConnectionDisconnected, &connected,
        [probe, id](UWORD closed, std::string, bool, QAbstractSocket::SocketError) {
            if (closed == id)
                probe();
        },
        Qt::DirectConnection);
    QObject::connect(
        current, &cNetworkConnection::NumberOfConnectionsChanged, &connected,
        [probe](UBYTE) { probe(); }, Qt::DirectConnection);
    QObject::connect(
        current, &cNetworkConnection::LostComms, &connected,
        [probe](UWORD, std::string) { probe(); }, Qt::DirectConnection);

    if (lost)
        Q_EMIT manager->LostCommsSender()->ConnectionClosedSignal(
            accepted); // the unit falls silent
    else
        manager->DisconnectConnectionID(id);
    const QString gone = lost
        ? QStringLiteral("lostcomms %1 %2").arg(id).arg(Address(address).toString())
        : QStringLiteral("disconnected %1 %2").arg(id).arg(Address(address).toString());
    QTRY_VERIFY_WITH_TIMEOUT(log.Has(gone), 40 * kTickMs + 10000);
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
    // Disconnected and the count of the connection and, when lost, LostComms.
    QVERIFY(probes.Runs() >= (lost ? 3 : 2));
    QCOMPARE(probes.Stuck(), 0);
}

void tst_TeardownLocks::shutdownJoinsTheKeepAliveThreadsOutsideTheirLock()
{
    // The keep-alive receiver is tearing a lost connection down when the
    // manager shuts down: a net object told of the loss (on the receiver's
    // thread) waits for another thread that asks the manager for its
    // keep-alive threads until they are gone. The shutdown takes them out
    // under their lock and joins them after it has released it.
    const std::string host = Address(3).toString().toStdString();
    cTestKernel kernel {cTestKernel::Bare()};
    cEventLog log;
    cProbes probes;
    std::atomic<bool> inTeardown {false};
    std::atomic<cNetworkConnection *> watched {nullptr};
    cLostWatcher watcher([&](UWORD) {
        inTeardown = true;
        cNetworkConnection *manager = watched.load();
        probes.Run([manager] {
            while (manager->LostCommsReceiver() || manager->LostCommsSender())
                std::this_thread::yield();
        });
    });
    {
        cManagerScope manager(kTickMs);
        watched = manager.Get();
        LogManagerSignals(manager.Get(), log);
        cServerThread server(Address(3));
        QVERIFY(server.IsListening());
        const UWORD id = NetworkConnectToHost(host.c_str());
        QVERIFY(id != ZK_NET_NO_CONNECTION);
        QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));
        const UWORD accepted = AcceptedSideOf(manager.Get(), id);
        QVERIFY(accepted != ZK_NET_NO_CONNECTION);
        Q_EMIT manager->LostCommsSender()->ConnectionClosedSignal(accepted);
        QTRY_VERIFY_WITH_TIMEOUT(inTeardown.load(), 40 * kTickMs + 10000);
        cNetworkConnection::DeleteInstance(); // while the receiver is in the teardown
        QCOMPARE(probes.Runs(), 1);
        QCOMPARE(probes.Stuck(), 0);
    }
}

QTEST_GUILESS_MAIN(tst_TeardownLocks)
#include "tst_teardownlocks.moc"
