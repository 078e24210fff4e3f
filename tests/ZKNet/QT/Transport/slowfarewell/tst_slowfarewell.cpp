#include "NetworkTestKit.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTCPConnection.h"
#include "ZKNetUtilityMessages.h"

#include <QtTest/QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A requested teardown waits for the connection's farewell, which waits for a
// peer that reads slowly. That wait happens with the manager's and the
// router's locks released: a peer that reads only once another thread has had
// those locks still gets everything, farewell last.

namespace {

const char *const kHost = "127.0.66.10";
constexpr int kFrames = 48;
constexpr int kPayload = 64000;
constexpr int kWaitMs = 20000; // only a stuck test waits this long

// Waits until fd is readable (or has an error); false after timeoutMs.
bool Readable(int fd, int timeoutMs)
{
    pollfd poller {fd, POLLIN, 0};
    return ::poll(&poller, 1, timeoutMs) > 0;
}

bool ReadExactly(int fd, char *out, size_t count)
{
    size_t done = 0;
    while (done < count) {
        if (!Readable(fd, kWaitMs))
            return false;
        const ssize_t n = ::read(fd, out + done, count - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A unit on the ZKNet port of kHost that answers the hello, then reads
// nothing until Release(); then it reads to the end of the stream.
class cSlowReader
{
public:
    cSlowReader()
    {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(mListener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // A small receive window (inherited by the accepted socket): the
        // sender's buffers fill and the rest waits in its queue.
        const int small = 4096;
        ::setsockopt(mListener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_port = htons(ZKNET_TCP_PORT);
        ::inet_pton(AF_INET, kHost, &where.sin_addr);
        mListening = ::bind(mListener, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0
            && ::listen(mListener, 1) == 0;
        if (mListening)
            mThread = std::thread([this] { Run(); });
    }
    ~cSlowReader()
    {
        Release();
        if (mThread.joinable())
            mThread.join();
        ::close(mListener);
    }
    bool IsListening() const { return mListening; }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReleased = true;
        mCondition.notify_all();
    }
    bool Finished() const { return mFinished; }
    QByteArray Received()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReceived;
    }

private:
    void Run()
    {
        if (!Readable(mListener, kWaitMs)) {
            mFinished = true;
            return;
        }
        const int fd = ::accept(mListener, nullptr, nullptr);
        // The hello and the version-2 request; the answer is the hello
        // acknowledge only, so that frames stay version 1.
        char greeting[14];
        if (fd >= 0 && ReadExactly(fd, greeting, sizeof greeting)) {
            const char ack[] = {char(0xE0), 0, 4, 2, 3, char(0xC8), 0x7F, char(0xE7)};
            (void)::write(fd, ack, sizeof ack);
            std::unique_lock<std::mutex> lock(mMutex);
            mCondition.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                [this] { return mReleased; });
            lock.unlock();
            char buffer[65536];
            while (Readable(fd, kWaitMs)) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                std::lock_guard<std::mutex> guard(mMutex);
                mReceived.append(buffer, n);
            }
        }
        if (fd >= 0)
            ::close(fd);
        mFinished = true;
    }

    int mListener = -1;
    bool mListening = false;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mReleased = false;
    QByteArray mReceived;
    std::atomic<bool> mFinished {false};
};

} // namespace

class tst_SlowFarewell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void farewellIsAwaitedWithTheLocksFree();
};

void tst_SlowFarewell::farewellIsAwaitedWithTheLocksFree()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cSlowReader peer;
    QVERIFY(peer.IsListening());
    cManagerScope manager(ZKNET_LOST_COMMS_TICK_MS, false);
    const UWORD id = NetworkConnectToHost(kHost);
    QVERIFY(id != ZK_NET_NO_CONNECTION);
    auto *attempt
        = dynamic_cast<cClientConnectionThreadController *>(manager->GetConnectionThreadForID(id));
    QVERIFY(attempt);
    QVERIFY(attempt->WaitForHelloAcknowledge(kWaitMs));

    // Far more than the socket buffers take while the peer does not read.
    QByteArray expected;
    for (int i = 0; i < kFrames; ++i) {
        const cZKNetMessage message
            = MakeMessage(id, 2, 3, PARAMETER_BASE, QByteArray(kPayload, char('a' + i % 26)));
        QVERIFY(manager->SendMessageTCP(message));
        expected += FrameV1(message);
    }
    expected += MakeByeFrame();

    // Once the teardown has begun, another thread takes the locks, then lets
    // the peer read.
    std::thread probe;
    cNetworkConnection *const current = manager.Get();
    QObject::connect(
        current, &cNetworkConnection::ConnectionDisconnected, current,
        [&](UWORD closed, std::string, bool, QAbstractSocket::SocketError) {
            if (closed != id || probe.joinable())
                return;
            probe = std::thread([current, &peer] {
                LockRegistryRouter();
                current->GetNumberOfConnections();
                current->FindConnectionIDForHost(kHost);
                UnlockRegistryRouter();
                peer.Release();
            });
        },
        Qt::DirectConnection);
    manager->DisconnectConnectionID(id);
    QTRY_VERIFY_WITH_TIMEOUT(peer.Finished(), 2 * kWaitMs);
    if (probe.joinable())
        probe.join();
    const QByteArray received = peer.Received();
    QCOMPARE(received.size(), expected.size());
    QVERIFY(received == expected);
}

QTEST_GUILESS_MAIN(tst_SlowFarewell)
#include "tst_slowfarewell.moc"
