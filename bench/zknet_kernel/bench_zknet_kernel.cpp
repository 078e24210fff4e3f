// The kernel's message paths against their physical floors, measured in the
// same run:
//  - cross-thread post -> delivery latency through the dispatch thread, against
//    a bare condition-variable hand-off between two threads;
//  - same-thread message throughput through the router, against a bare
//    mutex-guarded deque;
//  - publishing to 1, 10 and 100 local subscribers, against the same number of
//    copies through a bare mutex-guarded deque.

#include "BenchSupport.h"
#include "ZKNetNetObject.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSyscallThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using tClock = std::chrono::steady_clock;

inline long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(tClock::now().time_since_epoch())
        .count();
}

// Sets the p50 and p99 counters (microseconds) and returns the p50.
double SetPercentiles(benchmark::State &state, std::vector<long long> &latencies)
{
    if (latencies.empty())
        return 0;
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return double(latencies[size_t(q * double(latencies.size() - 1))]) / 1000.0;
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    return at(0.50);
}

// One kernel for one benchmark, optionally with a dispatch thread.
class cBenchKernel
{
public:
    explicit cBenchKernel(bool dispatch)
    {
        CreateRegistryRouter();
        if (dispatch) {
            mDispatch.reset(new cSyscallThread);
            mDispatch->Start();
        }
    }
    ~cBenchKernel()
    {
        if (mDispatch)
            mDispatch->Stop();
        mDispatch.reset();
        DestroyRegistryRouter();
    }

private:
    std::unique_ptr<cSyscallThread> mDispatch;
};

// Records the delay from the time stamp in the payload to its delivery.
class cLatencyProbe : public cNetObject
{
public:
    cLatencyProbe()
        : cNetObject("latency probe", 0, false, false)
    {
        mLatencies.reserve(1 << 20);
    }
    ~cLatencyProbe() override { Unregister(); }
    void EntrypointMessage(cZKNetMessage &message) override
    {
        long long sent = 0;
        std::memcpy(&sent, message.mData, sizeof sent);
        const long long latency = NowNs() - sent;
        if (mLatencies.size() < mLatencies.capacity())
            mLatencies.push_back(latency);
        mLast.store(latency, std::memory_order_relaxed);
        mDelivered.store(mDelivered.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    std::vector<long long> mLatencies;
    std::atomic<long long> mLast {0};
    std::atomic<unsigned long> mDelivered {0};
};

class cCounter : public cNetObject
{
public:
    explicit cCounter(const char *name, ZK_NET_DATA_SCALE parameters = 0)
        : cNetObject(name, parameters, false, false)
    { }
    ~cCounter() override { Unregister(); }
    void EntrypointMessage(cZKNetMessage &message) override { mSum += message.mLength + 1; }
    unsigned long mSum = 0;
};

// --- latency --------------------------------------------------------------------
//
// Each iteration posts one time-stamped message and waits until it has been
// delivered; the iteration's (manual) time is that message's post -> delivery
// latency. Argument 0: the next post follows at once (the receiver may still be
// awake); argument 1: the next post waits until the receiver has surely gone
// to sleep, so every post has to wake it.

constexpr auto kSleepPause = std::chrono::microseconds(200);

void PauseUntilAsleep()
{
    const auto until = tClock::now() + kSleepPause;
    while (tClock::now() < until) { }
}

// p50 of the last run of each latency benchmark, for the closing ratio lines.
double gP50[2][2] = {};

void BM_PostToDeliveryLatency(benchmark::State &state)
{
    const bool sleeping = state.range(0) != 0;
    cBenchKernel kernel(true);
    cLatencyProbe probe;
    cZKNetMessage message;
    message.SetLength(8);
    message.mConnectionId = 0;
    message.mDestination = probe.GetHandle();
    message.mSource = ZK_NET_NO_HANDLE;
    message.mMethod = 300;
    unsigned long expected = 0;
    for (auto _ : state) {
        if (sleeping)
            PauseUntilAsleep();
        const long long now = NowNs();
        std::memcpy(message.mData, &now, sizeof now);
        SendNetMessage(message);
        ++expected;
        while (probe.mDelivered.load(std::memory_order_acquire) != expected) { }
        state.SetIterationTime(double(probe.mLast.load(std::memory_order_relaxed)) * 1e-9);
    }
    gP50[0][sleeping] = SetPercentiles(state, probe.mLatencies);
}

// The floor: the same hand-off with nothing but a mutex, a condition variable
// and a flag between the two threads.
void BM_ConditionVariableHandOff(benchmark::State &state)
{
    const bool sleeping = state.range(0) != 0;
    std::mutex mutex;
    std::condition_variable condition;
    bool ready = false;
    bool stop = false;
    long long stamp = 0;
    std::atomic<long long> last {0};
    std::atomic<unsigned long> delivered {0};
    std::vector<long long> latencies;
    latencies.reserve(1 << 20);
    std::thread consumer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            condition.wait(lock, [&] { return ready || stop; });
            if (stop)
                return;
            ready = false;
            const long long latency = NowNs() - stamp;
            if (latencies.size() < latencies.capacity())
                latencies.push_back(latency);
            last.store(latency, std::memory_order_relaxed);
            delivered.store(delivered.load(std::memory_order_relaxed) + 1,
                            std::memory_order_release);
        }
    });
    unsigned long expected = 0;
    for (auto _ : state) {
        if (sleeping)
            PauseUntilAsleep();
        const long long now = NowNs(); // the post starts here, as above
        {
            std::lock_guard<std::mutex> lock(mutex);
            stamp = now;
            ready = true;
        }
        condition.notify_one();
        ++expected;
        while (delivered.load(std::memory_order_acquire) != expected) { }
        state.SetIterationTime(double(last.load(std::memory_order_relaxed)) * 1e-9);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    condition.notify_one();
    consumer.join();
    gP50[1][sleeping] = SetPercentiles(state, latencies);
}

// --- same-thread throughput -----------------------------------------------------------

constexpr int kBatch = 1000;

void BM_RouterLocalThroughput(benchmark::State &state)
{
    cBenchKernel kernel(false);
    cCounter counter("counter");
    cRegistryRouter *router = GetRegistryRouter();
    cZKNetMessage message;
    message.SetLength(8);
    std::memset(message.mData, 0, 8);
    message.mConnectionId = 0;
    message.mDestination = counter.GetHandle();
    message.mSource = ZK_NET_NO_HANDLE;
    message.mMethod = 4096;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            SendNetMessage(message);
        router->ProcessMessageBuffer();
    }
    benchmark::DoNotOptimize(counter.mSum);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The floor: a message-sized record through a mutex-guarded deque to a virtual call.
struct sBareMessage
{
    ULONG mLength;
    UWORD mConnectionId;
    ZK_NET_DATA_SCALE mDestination, mSource, mMethod;
    UBYTE mData[8];
};

class cBareSink
{
public:
    virtual ~cBareSink() = default;
    virtual void Take(const sBareMessage &message) { mSum += message.mLength + 1; }
    unsigned long mSum = 0;
};

void RunBareQueue(std::mutex &mutex, std::deque<sBareMessage> &queue, cBareSink &sink)
{
    for (;;) {
        sBareMessage message;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (queue.empty())
                return;
            message = queue.front();
            queue.pop_front();
        }
        sink.Take(message);
    }
}

void BM_MutexDequeThroughput(benchmark::State &state)
{
    std::mutex mutex;
    std::deque<sBareMessage> queue;
    std::unique_ptr<cBareSink> sink(new cBareSink);
    const sBareMessage message {8, 0, 1, ZK_NET_NO_HANDLE, 4096, {}};
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(message);
        }
        RunBareQueue(mutex, queue, *sink);
    }
    benchmark::DoNotOptimize(sink->mSum);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// --- publish fan-out ------------------------------------------------------------------

void BM_PublishFanOut(benchmark::State &state)
{
    const int subscribers = int(state.range(0));
    cBenchKernel kernel(false);
    cCounter publisher("publisher", 1);
    std::vector<std::unique_ptr<cCounter>> receivers;
    for (int i = 0; i < subscribers; ++i) {
        receivers.emplace_back(new cCounter(("receiver " + std::to_string(i)).c_str()));
        publisher.AddObjectToInformList(0, receivers.back()->GetHandle(), 4096, 4096, 0, 0, false);
    }
    cRegistryRouter *router = GetRegistryRouter();
    cZKNetMessage value;
    value.SetLength(4);
    value.PutULONG(0x01020304, 0);
    value.mConnectionId = 0;
    value.mDestination = 0;
    value.mSource = publisher.GetHandle();
    value.mMethod = 4096;
    for (auto _ : state) {
        LockRegistryRouter();
        publisher.SendToInformList(value);
        UnlockRegistryRouter();
        router->ProcessMessageBuffer();
    }
    state.SetItemsProcessed(state.iterations() * subscribers);
}

void BM_FanOutFloor(benchmark::State &state)
{
    const int subscribers = int(state.range(0));
    std::mutex mutex;
    std::deque<sBareMessage> queue;
    std::vector<std::unique_ptr<cBareSink>> sinks;
    for (int i = 0; i < subscribers; ++i)
        sinks.emplace_back(new cBareSink);
    sBareMessage message {4, 0, 0, 1, 4096, {1, 2, 3, 4}};
    for (auto _ : state) {
        for (int i = 0; i < subscribers; ++i) {
            message.mDestination = ZK_NET_DATA_SCALE(i);
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(message);
        }
        for (;;) {
            sBareMessage next;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (queue.empty())
                    break;
                next = queue.front();
                queue.pop_front();
            }
            sinks[next.mDestination]->Take(next);
        }
    }
    state.SetItemsProcessed(state.iterations() * subscribers);
}

} // namespace

BENCHMARK(BM_PostToDeliveryLatency)->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(BM_ConditionVariableHandOff)->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(BM_RouterLocalThroughput);
BENCHMARK(BM_MutexDequeThroughput);
BENCHMARK(BM_PublishFanOut)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_FanOutFloor)->Arg(1)->Arg(10)->Arg(100);

namespace {
const bool kRatios = [] {
    for (const char *n : {"0", "1"})
        SurfexBench::AddRatio(std::string("BM_PostToDeliveryLatency/") + n + "/manual_time",
                              std::string("BM_ConditionVariableHandOff/") + n + "/manual_time",
                              2.0);
    SurfexBench::AddRatio("BM_RouterLocalThroughput", "BM_MutexDequeThroughput", 4.0,
                          SurfexBench::eCompare::Throughput);
    for (const char *n : {"1", "10", "100"})
        SurfexBench::AddRatio(std::string("BM_PublishFanOut/") + n,
                              std::string("BM_FanOutFloor/") + n, 4.0,
                              SurfexBench::eCompare::Throughput);
    return true;
}();
} // namespace

int main(int argc, char **argv)
{
    const int result = SurfexBench::Main(argc, argv);
    // The latency goal is on the median.
    const char *names[2] = {"back to back", "receiver asleep"};
    for (int sleeping = 0; sleeping < 2; ++sleeping) {
        const double kernel = gP50[0][sleeping];
        const double floor = gP50[1][sleeping];
        if (kernel <= 0 || floor <= 0)
            continue;
        const double ratio = kernel / floor;
        std::printf("  p50 post -> delivery latency, %-15s: %7.2f us / %7.2f us = %5.2fx (goal "
                    "<= 2.00x) %s\n",
                    names[sleeping], kernel, floor, ratio, ratio <= 2.0 ? "met" : "NOT MET");
    }
    return result;
}
