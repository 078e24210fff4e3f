// The network connection manager end to end, each beside its floor:
// - the round trip of a small parameter message through the whole stack (send
//   function, connection thread, loopback TCP, the accepting side, the dispatch
//   thread, an echoing net object and all the way back) against a bare loopback
//   TCP ping-pong of the same frame bytes between two threads;
// - frames per second through one connection against the same bytes streamed
//   over a bare loopback TCP connection.
// Each pair runs twice: on the machine as it is, and "Loaded", while as many
// spinning threads as the machine has cores run at normal priority, so that
// every thread hand-off of the stack has to wait for a core; each ratio is
// taken against the floor measured under the same load. The counter
// allocs_per_message is the number of heap allocations (all threads) per
// message sent during the measured loop.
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {
std::atomic<long long> gAllocations {0};
} // namespace

// Every heap allocation of the process is counted.
void *operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void *memory) noexcept
{
    std::free(memory);
}
void operator delete[](void *memory) noexcept
{
    std::free(memory);
}
void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void *memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

// Threads that keep every core busy while they exist.
class cLoad
{
public:
    cLoad()
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            mThreads.emplace_back([this] {
                unsigned long long spin = 0;
                while (!mStop.load(std::memory_order_relaxed))
                    benchmark::DoNotOptimize(++spin);
            });
    }
    ~cLoad()
    {
        mStop = true;
        for (std::thread &thread : mThreads)
            thread.join();
    }

private:
    std::atomic<bool> mStop {false};
    std::vector<std::thread> mThreads;
};

// The allocations of the measured loop per message.
class cAllocationCount
{
public:
    cAllocationCount()
        : mStart(gAllocations.load())
    { }
    void Report(benchmark::State &state, long long messages) const
    {
        if (messages > 0)
            state.counters["allocs_per_message"]
                = double(gAllocations.load() - mStart) / double(messages);
    }

private:
    long long mStart;
};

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
        mReply = message; // reuses the reply's buffer
        mReply.mDestination = message.mSource;
        mReply.mSource = GetHandle();
        SendNetMessage(mReply);
    }

private:
    cZKNetMessage mReply; // dispatch thread only
};

// Counts what arrives and wakes a waiter once the count it waits for is reached.
class cCounter : public cNetObject
{
public:
    explicit cCounter(const char *name)
        : cNetObject(name, 0, false, false)
    { }
    ~cCounter() override { Unregister(); }
    void EntrypointMessage(cZKNetMessage &) override
    {
        if (mCount.fetch_add(1) + 1 < mTarget.load())
            return;
        // Taking the mutex waits out a waiter between its check and its wait;
        // notifying after releasing it lets the waiter run on at once.
        {
            std::lock_guard<std::mutex> lock(mMutex);
        }
        mCondition.notify_all();
    }
    void WaitFor(long count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mTarget.store(count);
        mCondition.wait(lock, [&] { return mCount.load() >= count; });
    }
    long Count() { return mCount.load(); }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::atomic<long> mCount {0};
    std::atomic<long> mTarget {0};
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
    const cAllocationCount allocations;
    for (auto _ : state) {
        NetworkSendMessageTCP(ping);
        gStack->mPong->WaitFor(++expected);
    }
    allocations.Report(state, 2 * (long long)state.iterations()); // ping and echo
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
    const cAllocationCount allocations;
    for (auto _ : state) {
        for (long i = 0; i < frames; ++i)
            NetworkSendMessageTCP(frame);
        expected += frames;
        gStack->mSink->WaitFor(expected);
    }
    allocations.Report(state, (long long)state.iterations() * frames);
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

void BM_BareTcpPingPong(benchmark::State &state)
{
    const QByteArray bytes = FrameV2(PingMessage(1, 2));
    sBarePair pair;
    std::thread echo([&pair, size = bytes.size()] {
        std::vector<char> buffer(static_cast<size_t>(size));
        while (SurfexBench::ReadExactly(pair.mB, buffer.data(), buffer.size()))
            if (::write(pair.mB, buffer.data(), buffer.size()) != ssize_t(buffer.size()))
                return;
    });
    std::vector<char> answer(size_t(bytes.size()));
    for (auto _ : state) {
        if (::write(pair.mA, bytes.constData(), size_t(bytes.size())) != bytes.size()
            || !SurfexBench::ReadExactly(pair.mA, answer.data(), answer.size())) {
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
    std::atomic<long> expected {0};
    std::mutex mutex;
    std::condition_variable condition;
    std::thread reader([&] {
        std::vector<char> buffer(65536);
        for (;;) {
            const ssize_t n = ::read(pair.mB, buffer.data(), buffer.size());
            if (n <= 0)
                return;
            if (received.fetch_add(n) + n < expected.load())
                continue;
            {
                std::lock_guard<std::mutex> lock(mutex);
            }
            condition.notify_all();
        }
    });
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
        std::unique_lock<std::mutex> lock(mutex);
        expected += all.size();
        condition.wait(lock, [&] { return received.load() >= expected.load(); });
    }
    state.SetItemsProcessed(state.iterations() * frames);
    ::shutdown(pair.mA, SHUT_RDWR);
    reader.join();
}

void BM_FullStackRoundTripLoaded(benchmark::State &state)
{
    const cLoad load;
    BM_FullStackRoundTrip(state);
}

void BM_BareTcpPingPongLoaded(benchmark::State &state)
{
    const cLoad load;
    BM_BareTcpPingPong(state);
}

void BM_FullStackFramesPerSecondLoaded(benchmark::State &state)
{
    const cLoad load;
    BM_FullStackFramesPerSecond(state);
}

void BM_BareTcpStreamLoaded(benchmark::State &state)
{
    const cLoad load;
    BM_BareTcpStream(state);
}

} // namespace

BENCHMARK(BM_FullStackRoundTrip)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareTcpPingPong)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FullStackFramesPerSecond)->Arg(1000)->UseRealTime();
BENCHMARK(BM_BareTcpStream)->Arg(1000)->UseRealTime();
BENCHMARK(BM_FullStackRoundTripLoaded)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareTcpPingPongLoaded)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FullStackFramesPerSecondLoaded)->Arg(1000)->UseRealTime();
BENCHMARK(BM_BareTcpStreamLoaded)->Arg(1000)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The goals: on a quiet machine the whole stack within 2.5 times a bare
    // ping-pong and within 5 times a bare stream; with every core busy within
    // 4 and 20 times the same floors under the same load.
    SurfexBench::AddRatio("BM_FullStackRoundTrip/min_time:1.000/real_time",
                          "BM_BareTcpPingPong/min_time:1.000/real_time", 2.5);
    SurfexBench::AddRatio("BM_FullStackFramesPerSecond/1000/real_time",
                          "BM_BareTcpStream/1000/real_time", 5.0,
                          SurfexBench::eCompare::Throughput);
    SurfexBench::AddRatio("BM_FullStackRoundTripLoaded/min_time:1.000/real_time",
                          "BM_BareTcpPingPongLoaded/min_time:1.000/real_time", 4.0);
    SurfexBench::AddRatio("BM_FullStackFramesPerSecondLoaded/1000/real_time",
                          "BM_BareTcpStreamLoaded/1000/real_time", 20.0,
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
