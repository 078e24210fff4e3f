// Linking parameters by path through the system builder, on a running kernel
// (dispatch thread), each beside its floor measured in the same run.
//
// Local links: links between objects of this process per second, beside the
// same number of bare deliveries through the router that one local link needs
// at the least (two find requests, two answers, the subscribe message and its
// confirmation: six), posted one after the other as the builder works. Per
// link the builder also looks both ends up in its 40-entry cache, copies the
// command and keeps its books; goal: within 3x of the bare deliveries.
//
// Remote links: 2000 links from the parameters of 250 channel objects on a
// fake unit (8 parameters each) to 250 local strips, the unit answering every
// message after a round trip of 0.5 ms. A link waits only for the seeks that
// the seek cache cannot answer, so the floor is those remote misses times the
// round trip: slept in one piece (BM_RemoteSleepFloor), and as the fake unit
// can give them, one find after the other without the builder
// (BM_RemoteRoundTripFloor: each one is also a timed wait of the unit and a
// hand-over to the dispatch thread). As the builder does, the floor sends each
// next find from the dispatch thread when the answer to the last one arrives;
// only the burst's start and end cross to the benchmark's thread. Goal:
// within 1.5x.

#include "BenchSupport.h"
#include "FakeUnit.h"
#include "RecordingNetworkHook.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSeekObject.h"
#include "ZKNetSyscallThread.h"
#include "ZKNetSystem.h"
#include "ZKNetSystemBuilder.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UWORD kUnitConnection = 7;
constexpr int kLocalPairs = 100;
constexpr int kLocalLinksPerBatch = 1000;
constexpr int kDeliveriesPerLocalLink = 6;
constexpr int kChannels = 250;
constexpr int kParametersPerChannel = 8;
constexpr int kRemoteLinks = kChannels * kParametersPerChannel;
constexpr auto kRoundTrip = std::chrono::microseconds(500);
constexpr UWORD kCacheSize = 40;
constexpr double kRemoteGoal = 1.5;
constexpr double kLocalGoal = 3.0;

class cPlainObject : public cNetObject
{
public:
    cPlainObject(const char *name, ZK_NET_DATA_SCALE parameters)
        : cNetObject(name, parameters, false, false)
    { }
    ~cPlainObject() override { Unregister(); }
    void UpdateNewObject(UWORD, ZK_NET_DATA_SCALE, ZK_NET_DATA_SCALE, ZK_NET_DATA_SCALE) override {
    }
};

// Posts the next message to itself on every delivery until told how many.
class cChainObject : public cNetObject
{
public:
    cChainObject()
        : cNetObject("chain", 0, false, false)
    { }
    ~cChainObject() override { Unregister(); }

    void Run(int deliveries)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mLeft = deliveries;
        }
        Next();
        std::unique_lock<std::mutex> lock(mMutex);
        mDone.wait(lock, [this] { return mLeft == 0; });
    }
    void EntrypointMessage(cZKNetMessage &) override
    {
        bool more = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            more = --mLeft > 0;
            if (!more)
                mDone.notify_all();
        }
        if (more)
            Next();
    }

private:
    void Next()
    {
        mMessage.SetLength(0);
        mMessage.mConnectionId = ZK_NET_LOCAL_CONNECTION;
        mMessage.mDestination = GetHandle();
        mMessage.mSource = GetHandle();
        mMessage.mMethod = NON_PARAMETER_BASE;
        SendNetMessage(mMessage);
    }
    cZKNetMessage mMessage;
    std::mutex mMutex;
    std::condition_variable mDone;
    int mLeft = 0;
};

// Asks the router for one path after the other: the next request leaves from
// the dispatch thread as soon as the answer to the last one is delivered, as
// the builder's next seek does. The caller waits for the whole run only.
class cFindChain : public cNetObject
{
public:
    cFindChain()
        : cNetObject("asker", 0, false, false)
    { }
    ~cFindChain() override { Unregister(); }

    void Run(const std::vector<std::string> &paths)
    {
        if (paths.empty())
            return;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mPaths = &paths;
            mNext = 0;
            mDoneFlag = false;
        }
        Send(paths[0]);
        std::unique_lock<std::mutex> lock(mMutex);
        mDone.wait(lock, [this] { return mDoneFlag; });
        mPaths = nullptr;
    }
    void EntrypointMessage(cZKNetMessage &) override
    {
        const std::string *next = nullptr;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!mPaths)
                return;
            if (++mNext < mPaths->size()) {
                next = &(*mPaths)[mNext];
            } else {
                mDoneFlag = true;
                mDone.notify_all();
            }
        }
        if (next)
            Send(*next);
    }

private:
    void Send(const std::string &path)
    {
        mRequest.SetLength(ULONG(path.size() + 1));
        mRequest.PutString(path.c_str(), 0);
        mRequest.mConnectionId = ZK_NET_LOCAL_CONNECTION;
        mRequest.mDestination = ZK_NET_REGISTRY_ROUTER_HANDLE;
        mRequest.mSource = GetHandle();
        mRequest.mMethod = M_REG_FIND_OBJECT;
        SendNetMessage(mRequest);
    }

    cZKNetMessage mRequest; // sent by one thread at a time: the chain is serial
    std::mutex mMutex;
    std::condition_variable mDone;
    const std::vector<std::string> *mPaths = nullptr;
    size_t mNext = 0;
    bool mDoneFlag = false;
};

// One kernel for the whole run: router, builder, a fake unit behind a
// recording hook, the objects, a dispatch thread.
struct sKernel
{
    sKernel()
        : unit(kUnitConnection, true)
    {
        CreateZKNetSystem(1, true);
        hook.Install();
        hook.AddConnection(kUnitConnection, "console", true);
        hook.AttachUnit(kUnitConnection, &unit);
        unit.SetReplyDelay(kRoundTrip);
        for (int i = 0; i < kLocalPairs; ++i) {
            objects.emplace_back(new cPlainObject(("Source " + std::to_string(i)).c_str(), 1));
            objects.emplace_back(new cPlainObject(("Target " + std::to_string(i)).c_str(), 1));
        }
        for (int c = 0; c < kChannels; ++c) {
            unit.AddObject("Channel " + std::to_string(c), kParametersPerChannel);
            objects.emplace_back(
                new cPlainObject(("Strip " + std::to_string(c)).c_str(), kParametersPerChannel));
        }
        chain.reset(new cChainObject);
        asker.reset(new cFindChain);
        dispatch.reset(new cSyscallThread);
        dispatch->Start();
    }
    ~sKernel()
    {
        dispatch->Stop();
        dispatch.reset();
        asker.reset();
        chain.reset();
        objects.clear();
        hook.AttachUnit(kUnitConnection, nullptr);
        hook.Uninstall();
        DestroyZKNetSystem();
    }

    // Queues every command in one burst and waits until the builder is done.
    bool LinkAll(const std::vector<sParameterLinkingCommand> &commands)
    {
        cSystemBuilder *builder = GetSystemBuilder();
        const ULONG made = builder->GetLinksMade();
        const ULONG ended = made + builder->GetLinksFailed() + ULONG(commands.size());
        // Nothing is delivered while the registry is held: one burst.
        LockRegistryRouter();
        for (const sParameterLinkingCommand &command : commands)
            builder->AddLinkCommandToList(command, false);
        UnlockRegistryRouter();
        // Watched through the counters alone: the builder's lock stays the
        // dispatch thread's.
        while (builder->GetLinksMade() + builder->GetLinksFailed() < ended)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        return builder->GetLinksMade() - made == commands.size();
    }

    cRecordingNetworkHook hook;
    cFakeUnit unit;
    std::vector<std::unique_ptr<cPlainObject>> objects;
    std::unique_ptr<cChainObject> chain;
    std::unique_ptr<cFindChain> asker;
    std::unique_ptr<cSyscallThread> dispatch;
};

sKernel *gKernel = nullptr;

sKernel &Kernel()
{
    if (!gKernel)
        gKernel = new sKernel;
    return *gKernel;
}

sParameterLinkingCommand Command(const std::string &source, ZK_NET_DATA_SCALE sourceParam,
                                 const std::string &destination, ZK_NET_DATA_SCALE destParam,
                                 bool remove)
{
    sParameterLinkingCommand command;
    command.SetSourcePath(source.c_str());
    command.SetDestinationPath(destination.c_str());
    command.mSourceParam = sourceParam;
    command.mDestParam = destParam;
    command.mRemove = remove ? 1 : 0;
    return command;
}

std::vector<sParameterLinkingCommand> RemoteCommands()
{
    std::vector<sParameterLinkingCommand> commands;
    for (int c = 0; c < kChannels; ++c)
        for (int p = 0; p < kParametersPerChannel; ++p)
            commands.push_back(Command(
                "console/Channel " + std::to_string(c), PARAMETER_BASE + ZK_NET_DATA_SCALE(p),
                "Strip " + std::to_string(c), PARAMETER_BASE + ZK_NET_DATA_SCALE(p), false));
    return commands;
}

// The seeks of the remote burst that a 40-entry cache cannot answer: the
// builder seeks source then destination, remembers every answer it had to
// ask for, and starts the burst with an empty cache.
int RemoteMisses()
{
    cSeekCache cache(kCacheSize);
    int misses = 0;
    for (const sParameterLinkingCommand &command : RemoteCommands()) {
        for (const char *path : {command.mSourcePath, command.mDestinationPath}) {
            if (cache.LookUp(path, nullptr, nullptr))
                continue;
            cache.Add(path, 0, 1);
            if (std::strchr(path, '/'))
                ++misses;
        }
    }
    return misses;
}

void BM_LocalLinks(benchmark::State &state)
{
    sKernel &kernel = Kernel();
    std::vector<sParameterLinkingCommand> link;
    std::vector<sParameterLinkingCommand> unlink;
    for (int i = 0; i < kLocalLinksPerBatch; ++i) {
        const std::string source = "Source " + std::to_string(i % kLocalPairs);
        const std::string target = "Target " + std::to_string((i * 7) % kLocalPairs);
        link.push_back(Command(source, PARAMETER_BASE, target, PARAMETER_BASE, false));
        unlink.push_back(Command(source, PARAMETER_BASE, target, PARAMETER_BASE, true));
    }
    bool remove = false;
    for (auto _ : state) {
        if (!kernel.LinkAll(remove ? unlink : link)) {
            state.SkipWithError("links were not made");
            return;
        }
        remove = !remove;
    }
    state.SetItemsProcessed(state.iterations() * kLocalLinksPerBatch);
}
BENCHMARK(BM_LocalLinks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalDeliveryFloor(benchmark::State &state)
{
    sKernel &kernel = Kernel();
    for (auto _ : state)
        kernel.chain->Run(kLocalLinksPerBatch * kDeliveriesPerLocalLink);
    state.SetItemsProcessed(state.iterations() * kLocalLinksPerBatch);
}
BENCHMARK(BM_LocalDeliveryFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t FindsReceived(cFakeUnit &unit)
{
    size_t finds = 0;
    for (const auto &received : unit.Received())
        finds += received.mMessage.mMethod == M_REG_FIND_OBJECT ? 1 : 0;
    return finds;
}

void BM_RemoteLinks2000(benchmark::State &state)
{
    sKernel &kernel = Kernel();
    const std::vector<sParameterLinkingCommand> commands = RemoteCommands();
    const int misses = RemoteMisses();
    // Counted over this run alone: the round-trip floor asks the unit too.
    const size_t findsBefore = FindsReceived(kernel.unit);
    size_t bursts = 0;
    for (auto _ : state) {
        if (!kernel.LinkAll(commands)) {
            state.SkipWithError("links were not made");
            return;
        }
        ++bursts;
    }
    // Every seek the unit was asked for came through the cache's misses.
    if (FindsReceived(kernel.unit) - findsBefore != bursts * size_t(misses))
        state.SkipWithError("the unit was asked more often than the cache allows");
    state.counters["remote_seeks"] = misses;
    state.SetItemsProcessed(state.iterations() * kRemoteLinks);
}
BENCHMARK(BM_RemoteLinks2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemoteSleepFloor(benchmark::State &state)
{
    const auto floor = RemoteMisses() * kRoundTrip;
    for (auto _ : state)
        std::this_thread::sleep_for(floor);
    state.counters["remote_seeks"] = RemoteMisses();
}
BENCHMARK(BM_RemoteSleepFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemoteRoundTripFloor(benchmark::State &state)
{
    sKernel &kernel = Kernel();
    const int misses = RemoteMisses();
    std::vector<std::string> paths;
    for (int i = 0; i < misses; ++i)
        paths.push_back("console/Channel " + std::to_string(i % kChannels));
    for (auto _ : state)
        kernel.asker->Run(paths);
    state.counters["remote_seeks"] = misses;
}
BENCHMARK(BM_RemoteRoundTripFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    SurfexBench::AddRatio("BM_LocalLinks/real_time", "BM_LocalDeliveryFloor/real_time", kLocalGoal);
    SurfexBench::AddRatio("BM_RemoteLinks2000/real_time", "BM_RemoteSleepFloor/real_time",
                          kRemoteGoal);
    SurfexBench::AddRatio("BM_RemoteLinks2000/real_time", "BM_RemoteRoundTripFloor/real_time",
                          kRemoteGoal);
    const int result = SurfexBench::Main(argc, argv);
    delete gKernel;
    gKernel = nullptr;
    return result;
}
