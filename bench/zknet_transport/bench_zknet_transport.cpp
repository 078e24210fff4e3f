// The network connection manager end to end, each beside its floor:
// - the round trip of a small parameter message through the whole stack (send
//   function, connection thread, loopback TCP, the accepting side, the dispatch
//   thread, an echoing net object and all the way back) against a bare loopback
//   TCP ping-pong of the same frame bytes between two threads;
// - frames per second through one connection against the same bytes streamed
//   over a bare loopback TCP connection.
// Opens sockets on loopback only: run it inside the private network namespace.
#include "BenchSupport.h"
#include "TransportTestKit.h"
#include "ZKNetNetObject.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetServerSide.h"
#include "ZKNetSyscallThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

const char *const kUnitAddress = "127.0.66.1";
const QByteArray kPayload("\x00\x00\x01\x02", 4);

// Answers every message from a connection with the same bytes, back to its source.
class cEcho : public cNetObject
{
public:
    cEcho()
        : cNetObject("echo", 0, false, false)
    { }
    ~cEcho() override { Unregister(); }
    void EntrypointMessage(cZKNetMessage &message) override
    {
        if (message.mConnectionId == ZK_NET_LOCAL_CONNECTION)
            return;
        cZKNetMessage reply(message);
        reply.mDestination = message.mSource;
        reply.mSource = GetHandle();
        SendNetMessage(reply);
    }
};

// Counts what arrives and wakes a waiter.
class cCounter : public cNetObject
{
public:
    explicit cCounter(const char *name)
        : cNetObject(name, 0, false, false)
    { }
    ~cCounter() override { Unregister(); }
    void EntrypointMessage(cZKNetMessage &) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mCount;
        mCondition.notify_all();
    }
    void WaitFor(long count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mCondition.wait(lock, [&] { return mCount >= count; });
    }
    long Count()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCount;
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    long mCount = 0;
};

// The whole system, once for the process: kernel with its dispatch thread,
// manager, accepting side on its own thread, one connection.
struct sStack
{
    QThread mServerThread;
    QObject *mServerContext = nullptr;
    cZKNetTCPServer *mServer = nullptr;
    cSyscallThread *mDispatch = nullptr;
    cEcho *mEcho = nullptr;
    cCounter *mPong = nullptr;
    cCounter *mSink = nullptr;
    UWORD mId = ZK_NET_NO_CONNECTION;
    bool mReady = false;

    sStack()
    {
        CreateRegistryRouter();
        mEcho = new cEcho;
        mPong = new cCounter("pong");
        mSink = new cCounter("sink");
        SetSystemRunning(true);
        mDispatch = new cSyscallThread;
        mDispatch->Start();
        cNetworkConnection::Instance();
        cNetworkConnection::InitialiseLostComms();
        mServerContext = new QObject;
        mServerContext->moveToThread(&mServerThread);
        mServerThread.start();
        bool listening = false;
        QMetaObject::invokeMethod(
            mServerContext,
            [this, &listening] {
                mServer = new cZKNetTCPServer(
                    nullptr, QHostAddress(QString::fromLatin1(kUnitAddress)), ZKNET_TCP_PORT);
                listening = mServer->isListening();
            },
            Qt::BlockingQueuedConnection);
        if (!listening)
            return;
        mId = NetworkConnectToHost(kUnitAddress);
        // Version-2 frames on both sides before measuring.
        for (int i = 0; i < 500 && !NetworkConnectionUsesV2Messages(mId); ++i)
            QThread::msleep(2);
        mReady = mId != ZK_NET_NO_CONNECTION && NetworkConnectionUsesV2Messages(mId);
    }

    ~sStack()
    {
        QMetaObject::invokeMethod(
            mServerContext,
            [this] {
                delete mServer;
                delete mServerContext;
            },
            Qt::BlockingQueuedConnection);
        mServerThread.quit();
        mServerThread.wait();
        cNetworkConnection::UninitialiseLostComms();
        cNetworkConnection::DeleteInstance();
        SetSystemRunning(false);
        mDispatch->Stop();
        delete mDispatch;
        delete mSink;
        delete mPong;
        delete mEcho;
        DestroyRegistryRouter();
    }
};

sStack *gStack = nullptr;

cZKNetMessage PingMessage(ZK_NET_DATA_SCALE destination, ZK_NET_DATA_SCALE source)
{
    return MakeMessage(gStack->mId, destination, source, PARAMETER_BASE + 1, kPayload);
}

void BM_FullStackRoundTrip(benchmark::State &state)
{
    if (!gStack->mReady) {
        state.SkipWithError("no connection");
        return;
    }
    const cZKNetMessage ping = PingMessage(gStack->mEcho->GetHandle(), gStack->mPong->GetHandle());
    long expected = gStack->mPong->Count();
    for (auto _ : state) {
        NetworkSendMessageTCP(ping);
        gStack->mPong->WaitFor(++expected);
    }
}

void BM_FullStackFramesPerSecond(benchmark::State &state)
{
    if (!gStack->mReady) {
        state.SkipWithError("no connection");
        return;
    }
    const long frames = state.range(0);
    const cZKNetMessage frame = PingMessage(gStack->mSink->GetHandle(), 1);
    long expected = gStack->mSink->Count();
    for (auto _ : state) {
        for (long i = 0; i < frames; ++i)
            NetworkSendMessageTCP(frame);
        expected += frames;
        gStack->mSink->WaitFor(expected);
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

// A connected pair of loopback TCP sockets with low delay on both ends.
struct sBarePair
{
    int mA = -1;
    int mB = -1;
    sBarePair()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof where;
        ::bind(listener, reinterpret_cast<sockaddr *>(&where), sizeof where);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&where), &length);
        mA = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(mA, reinterpret_cast<sockaddr *>(&where), sizeof where);
        mB = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        const int yes = 1;
        ::setsockopt(mA, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ::setsockopt(mB, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    ~sBarePair()
    {
        ::close(mA);
        ::close(mB);
    }
};

bool ReadExactly(int fd, char *buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, buffer + done, count - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void BM_BareTcpPingPong(benchmark::State &state)
{
    const QByteArray bytes = FrameV2(PingMessage(1, 2));
    sBarePair pair;
    std::thread echo([&pair, size = bytes.size()] {
        std::vector<char> buffer(static_cast<size_t>(size));
        while (ReadExactly(pair.mB, buffer.data(), buffer.size()))
            if (::write(pair.mB, buffer.data(), buffer.size()) != ssize_t(buffer.size()))
                return;
    });
    std::vector<char> answer(size_t(bytes.size()));
    for (auto _ : state) {
        if (::write(pair.mA, bytes.constData(), size_t(bytes.size())) != bytes.size()
            || !ReadExactly(pair.mA, answer.data(), answer.size())) {
            state.SkipWithError("bare socket failed");
            break;
        }
    }
    ::shutdown(pair.mA, SHUT_RDWR);
    echo.join();
}

void BM_BareTcpStream(benchmark::State &state)
{
    const long frames = state.range(0);
    const QByteArray one = FrameV2(PingMessage(1, 2));
    QByteArray all;
    for (long i = 0; i < frames; ++i)
        all += one;
    sBarePair pair;
    std::atomic<long> received {0};
    std::mutex mutex;
    std::condition_variable condition;
    std::thread reader([&] {
        std::vector<char> buffer(65536);
        for (;;) {
            const ssize_t n = ::read(pair.mB, buffer.data(), buffer.size());
            if (n <= 0)
                return;
            std::lock_guard<std::mutex> lock(mutex);
            received += n;
            condition.notify_all();
        }
    });
    long expected = 0;
    for (auto _ : state) {
        // All frames in one write: the most a stream can do with these bytes.
        qint64 written = 0;
        while (written < all.size()) {
            const ssize_t n
                = ::write(pair.mA, all.constData() + written, size_t(all.size() - written));
            if (n <= 0) {
                state.SkipWithError("bare socket failed");
                break;
            }
            written += n;
        }
        expected += all.size();
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [&] { return received >= expected; });
    }
    state.SetItemsProcessed(state.iterations() * frames);
    ::shutdown(pair.mA, SHUT_RDWR);
    reader.join();
}

} // namespace

BENCHMARK(BM_FullStackRoundTrip)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareTcpPingPong)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FullStackFramesPerSecond)->Arg(1000)->UseRealTime();
BENCHMARK(BM_BareTcpStream)->Arg(1000)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The goal: the whole stack within three times a bare ping-pong.
    SurfexBench::AddRatio("BM_FullStackRoundTrip/min_time:1.000/real_time",
                          "BM_BareTcpPingPong/min_time:1.000/real_time", 3.0);
    // Shown for scale; the stack frames, queues and dispatches every message.
    SurfexBench::AddRatio("BM_FullStackFramesPerSecond/1000/real_time",
                          "BM_BareTcpStream/1000/real_time", 10.0,
                          SurfexBench::eCompare::Throughput);
    gStack = new sStack;
    if (!gStack->mReady)
        std::fprintf(stderr,
                     "bench_zknet_transport: no connection to %s; run it inside the "
                     "private network namespace\n",
                     kUnitAddress);
    const int result = SurfexBench::Main(argc, argv);
    delete gStack;
    return result;
}
