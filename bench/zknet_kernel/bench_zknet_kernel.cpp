// The kernel's message paths against their physical floors, measured in the
// same run:
//  - cross-thread post -> delivery latency through the dispatch thread, against
//    a bare dispatch thread: a message record through a mutex-guarded queue to
//    a thread that waits as the dispatch thread does (it looks for work for
//    up to 100 us, then sleeps on a condition variable; the poster wakes it
//    only when it sleeps) and delivers through a virtual call;
//  - same-thread message throughput through the router, against a bare
//    mutex-guarded deque;
//  - publishing to 1, 10 and 100 local subscribers, against the same number of
//    copies through a bare mutex-guarded deque.

#include "BareDispatchThread.h"
#include "BenchKernel.h"
#include "BenchSupport.h"
#include "ZKNetNetObject.h"
#include "ZKNetRegistryRouter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

using SurfexBench::cBenchKernel;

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

// The delays from the time stamps in delivered payloads to their delivery.
struct sLatencyLog
{
    sLatencyLog() { mLatencies.reserve(1 << 20); }
    void Record(const void *payload)
    {
        long long sent = 0;
        std::memcpy(&sent, payload, sizeof sent);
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

// Records the delay from the time stamp in the payload to its delivery.
class cLatencyProbe : public cNetObject, public sLatencyLog
{
public:
    cLatencyProbe()
        : cNetObject("latency probe", 0, false, false)
    { }
    ~cLatencyProbe() override { Unregister(); }
    void EntrypointMessage(cZKNetMessage &message) override { Record(message.mData); }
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

constexpr auto kSleepPause = std::chrono::microseconds(300);

void PauseUntilAsleep()
{
    const auto until = tClock::now() + kSleepPause;
    while (tClock::now() < until) { }
}

// The p50 of each measured run (each repetition) of each latency benchmark;
// the closing lines compare their medians. The short runs that find the
// iteration count are left out: only the runs of the most iterations count.
struct sP50Runs
{
    benchmark::IterationCount iterations = 0;
    std::vector<double> p50s;

    void Add(benchmark::IterationCount runIterations, double p50)
    {
        if (runIterations < iterations)
            return;
        if (runIterations > iterations)
            p50s.clear();
        iterations = runIterations;
        p50s.push_back(p50);
    }
    double Median() const
    {
        if (p50s.empty())
            return 0;
        std::vector<double> values = p50s;
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }
};
sP50Runs gP50[2][2];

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
    gP50[0][sleeping].Add(state.iterations(), SetPercentiles(state, probe.mLatencies));
}

// The floor: the same message handed to a bare thread that waits as the
// dispatch thread does (see BareDispatchThread.h).
using SurfexBench::cBareDispatchThread;
using SurfexBench::cBareReceiver;
using SurfexBench::sBareMessage;

class cBareLatencyProbe : public cBareReceiver, public sLatencyLog
{
public:
    void Take(const sBareMessage &message) override { Record(message.mData); }
};

void BM_BareDispatchHandOff(benchmark::State &state)
{
    const bool sleeping = state.range(0) != 0;
    cBareLatencyProbe probe;
    sBareMessage message {8, 0, 1, ZK_NET_NO_HANDLE, 300, {}};
    unsigned long expected = 0;
    {
        cBareDispatchThread dispatch(probe);
        for (auto _ : state) {
            if (sleeping)
                PauseUntilAsleep();
            const long long now = NowNs(); // the post starts here, as above
            std::memcpy(message.mData, &now, sizeof now);
            dispatch.Post(message);
            ++expected;
            while (probe.mDelivered.load(std::memory_order_acquire) != expected) { }
            state.SetIterationTime(double(probe.mLast.load(std::memory_order_relaxed)) * 1e-9);
        }
    }
    gP50[1][sleeping].Add(state.iterations(), SetPercentiles(state, probe.mLatencies));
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
BENCHMARK(BM_BareDispatchHandOff)->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(BM_RouterLocalThroughput);
BENCHMARK(BM_MutexDequeThroughput);
BENCHMARK(BM_PublishFanOut)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_FanOutFloor)->Arg(1)->Arg(10)->Arg(100);

namespace {
const bool kRatios = [] {
    for (const char *n : {"0", "1"})
        SurfexBench::AddRatio(std::string("BM_PostToDeliveryLatency/") + n + "/manual_time",
                              std::string("BM_BareDispatchHandOff/") + n + "/manual_time", 2.0);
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
    // The latency goal is on the median latency.
    const char *names[2] = {"back to back", "receiver asleep"};
    for (int sleeping = 0; sleeping < 2; ++sleeping) {
        const double kernel = gP50[0][sleeping].Median();
        const double floor = gP50[1][sleeping].Median();
        if (kernel <= 0 || floor <= 0)
            continue;
        const double ratio = kernel / floor;
        std::printf("  p50 post -> delivery latency, %-15s: %7.2f us / %7.2f us = %5.2fx (goal "
                    "<= 2.00x) %s\n",
                    names[sleeping], kernel, floor, ratio, ratio <= 2.0 ? "met" : "NOT MET");
    }
    return result;
}
