// The parameter drivers against their floors, measured in the same run:
//  - a value set on the GUI thread (here: the benchmark thread) to its publish
//    reaching a subscriber on the dispatch thread, against one bare hand-off of
//    the value's message to a thread that waits as the dispatch thread does;
//  - 1000 meter drivers updated at 50 Hz from the dispatch thread's delivery
//    (each iteration is one 20 ms round of 1000 level messages through the
//    router), against the same updates into a plain array. The counter
//    "core_pct" is the share of one core that the round costs at 50 Hz.

#include "BareDispatchThread.h"
#include "BenchKernel.h"
#include "BenchSupport.h"
#include "ZKNetMeterDriver.h"
#include "ZKNetNetObject.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetUWORDDriver.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using SurfexBench::cBenchKernel;

namespace {

using tClock = std::chrono::steady_clock;

inline long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(tClock::now().time_since_epoch())
        .count();
}

// The time stamp of the value being set, read by the subscriber.
std::atomic<long long> gSetAt {0};

// A console-side subscriber of a driver: notes when each value arrives.
class cSubscriber : public cNetObject
{
public:
    cSubscriber()
        : cNetObject("bench subscriber", 1, false, false)
    { }
    ~cSubscriber() override { Unregister(); }
    void EntrypointMessage(cZKNetMessage &message) override
    {
        if (message.mMethod != PARAMETER_BASE)
            return cNetObject::EntrypointMessage(message);
        mLast.store(NowNs() - gSetAt.load(std::memory_order_relaxed), std::memory_order_relaxed);
        mDelivered.store(mDelivered.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    std::atomic<long long> mLast {0};
    std::atomic<unsigned long> mDelivered {0};
};

void BM_SetValueToSubscriber(benchmark::State &state)
{
    cBenchKernel kernel(true);
    cSubscriber subscriber;
    cZKNetUWORDDriver driver(nullptr, "bench word driver");
    LockRegistryRouter();
    driver.AddObjectToInformList(0, subscriber.GetHandle(), PARAMETER_BASE, PARAMETER_BASE, 0, 0,
                                 false);
    UnlockRegistryRouter();
    unsigned long expected = 0;
    UWORD value = 0;
    for (auto _ : state) {
        gSetAt.store(NowNs(), std::memory_order_relaxed);
        driver.SetValue(++value == 0xFFFF ? ++value : value);
        ++expected;
        while (subscriber.mDelivered.load(std::memory_order_acquire) != expected) { }
        state.SetIterationTime(double(subscriber.mLast.load(std::memory_order_relaxed)) * 1e-9);
    }
}

// The floor: the value's message handed once to a bare thread that waits as
// the dispatch thread does (see BareDispatchThread.h).
class cBareSubscriber : public SurfexBench::cBareReceiver
{
public:
    void Take(const SurfexBench::sBareMessage &message) override
    {
        long long sent = 0;
        std::memcpy(&sent, message.mData, sizeof sent);
        mLast.store(NowNs() - sent, std::memory_order_relaxed);
        mDelivered.store(mDelivered.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    std::atomic<long long> mLast {0};
    std::atomic<unsigned long> mDelivered {0};
};

void BM_BareHandOff(benchmark::State &state)
{
    cBareSubscriber subscriber;
    SurfexBench::sBareMessage message {2, 0, 1, 2, PARAMETER_BASE, {}};
    unsigned long expected = 0;
    SurfexBench::cBareDispatchThread dispatch(subscriber);
    for (auto _ : state) {
        const long long now = NowNs();
        std::memcpy(message.mData, &now, sizeof now);
        dispatch.Post(message);
        ++expected;
        while (subscriber.mDelivered.load(std::memory_order_acquire) != expected) { }
        state.SetIterationTime(double(subscriber.mLast.load(std::memory_order_relaxed)) * 1e-9);
    }
}

constexpr int kMeters = 1000;
constexpr double kRoundSeconds = 0.020; // 50 Hz

void SetCorePercent(benchmark::State &state, tClock::duration busy)
{
    const double perRound
        = std::chrono::duration<double>(busy).count() / double(state.iterations());
    state.counters["core_pct"] = perRound / kRoundSeconds * 100.0;
}

// One round: every meter's level message posted and delivered through the
// router, as the dispatch thread delivers the console's datagrams.
void BM_MeterRound(benchmark::State &state)
{
    cBenchKernel kernel(false);
    std::vector<std::unique_ptr<cZKNetMeterDriver>> meters;
    meters.reserve(kMeters);
    for (int i = 0; i < kMeters; ++i) {
        const std::string name = "bench meter " + std::to_string(i);
        meters.emplace_back(new cZKNetMeterDriver(nullptr, name.c_str()));
    }
    cRegistryRouter *router = GetRegistryRouter();
    cZKNetMessage message;
    message.SetLength(2);
    message.mConnectionId = 0;
    message.mSource = ZK_NET_NO_HANDLE;
    message.mMethod = PARAMETER_BASE;
    SWORD raw = 0;
    tClock::duration busy {};
    for (auto _ : state) {
        const auto start = tClock::now();
        raw = SWORD(raw + 37);
        for (int i = 0; i < kMeters; ++i) {
            message.mDestination = meters[size_t(i)]->GetHandle();
            message.PutSWORD(SWORD(raw + i), 0);
            SendNetMessage(message);
        }
        router->ProcessMessageBuffer();
        busy += tClock::now() - start;
    }
    benchmark::DoNotOptimize(meters.front()->GetValue());
    SetCorePercent(state, busy);
    state.SetItemsProcessed(state.iterations() * kMeters);
}

// The floor: the same level computations stored into a plain array.
void BM_MeterRoundIntoArray(benchmark::State &state)
{
    std::vector<float> levels(kMeters, 0.0f);
    SWORD raw = 0;
    tClock::duration busy {};
    for (auto _ : state) {
        const auto start = tClock::now();
        raw = SWORD(raw + 37);
        for (int i = 0; i < kMeters; ++i)
            levels[size_t(i)] = cZKNetMeterDriver::LevelOfRaw(SWORD(raw + i));
        benchmark::ClobberMemory();
        busy += tClock::now() - start;
    }
    benchmark::DoNotOptimize(levels.data());
    SetCorePercent(state, busy);
    state.SetItemsProcessed(state.iterations() * kMeters);
}

} // namespace

BENCHMARK(BM_SetValueToSubscriber)->UseManualTime();
BENCHMARK(BM_BareHandOff)->UseManualTime();
BENCHMARK(BM_MeterRound);
BENCHMARK(BM_MeterRoundIntoArray);

namespace {
const bool kRatios = [] {
    // A set value is published through the router and the dispatch thread's
    // wake-up: at most three bare hand-offs.
    SurfexBench::AddRatio("BM_SetValueToSubscriber/manual_time", "BM_BareHandOff/manual_time", 3.0);
    // A posted message, its delivery, a value mutex and a signal per update,
    // against a store the compiler vectorises: within 500 of those, which keeps
    // 1000 meters at 50 Hz below 1 % of a core (the "core_pct" counter).
    SurfexBench::AddRatio("BM_MeterRound", "BM_MeterRoundIntoArray", 500.0);
    return true;
}();
} // namespace

SURFEX_BENCHMARK_MAIN()
