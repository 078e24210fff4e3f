// Frame decode and encode throughput, each beside a plain memcpy of the same
// bytes (the floor: no codec can move the bytes faster).
//
// Small frames: version-1 frames of 13 to 20 bytes (1 to 8 payload bytes) and
// empty version-2 frames (20 bytes), 4096 of them, decoded from one chunk or
// one frame per call, encoded one after the other. The goal for small frames is
// a rate: 10 million frames per second on one core; the frames_x10M counter
// (printed as N/s: N times 10 M frames/s) is the measured rate divided by
// it (1 or more: met).
// Large frames: one frame with a 64 KiB payload per call.

#include "BenchSupport.h"
#include "ZKNetConnectionBase.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kSmallFrames = 4096;
constexpr double kSmallFrameRateGoal = 10e6;
// The large-frame goal: decoding within 2x of copying the same bytes.
constexpr double kLargeGoal = 2.0;
// For small frames the goal is the rate; the ratio bounds below are what that
// rate comes to against the floors measured on the development machine (a copy
// of one small frame takes about 6.5 ns, a copy of the whole 4096-frame stream
// about 0.6 ns per frame; 10 M frames/s leave 100 ns per frame).
constexpr double kSmallFrameGoal = 15.0;
constexpr double kSmallStreamGoal = 170.0;

class cCountingConnection : public cConnectionBase
{
public:
    uint64_t mMessages = 0;
    uint64_t mPayloadBytes = 0;

protected:
    void ZKNetMessageReceived(cZKNetMessage &message) override
    {
        ++mMessages;
        mPayloadBytes += message.mLength;
        benchmark::DoNotOptimize(message.mData);
    }
    void UtilMessageReceived(UBYTE *, UWORD) override { }
    void UtilMessageStored(UBYTE *, UWORD) override { }
};

cZKNetMessage MakeMessage(int index, ULONG payloadSize)
{
    cZKNetMessage message(payloadSize);
    for (ULONG i = 0; i < payloadSize; ++i)
        message.mData[i] = UBYTE(index * 31 + i);
    message.mConnectionId = UWORD(index & 0x7FFF);
    message.mDestination = ZK_NET_DATA_SCALE(index & 0x3FFF);
    message.mSource = ZK_NET_DATA_SCALE((index * 7) & 0x3FFF);
    message.mMethod = PARAMETER_BASE + ZK_NET_DATA_SCALE(index & 0xFF);
    return message;
}

// A set of messages and their frames, back to back in one stream.
struct sFrames
{
    std::vector<cZKNetMessage> messages;
    std::vector<UBYTE> stream;
    std::vector<size_t> offsets; // where each frame starts, plus the end
};

sFrames MakeFrames(int version, int count, ULONG fixedPayload, bool smallPayloads)
{
    sFrames frames;
    frames.messages.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const ULONG payload = smallPayloads ? ULONG(1 + i % 8) : fixedPayload;
        frames.messages.push_back(MakeMessage(i, payload));
        const ULONG overhead = version == 1 ? ZKNET_FRAME_V1_OVERHEAD : ZKNET_FRAME_V2_OVERHEAD;
        const size_t at = frames.stream.size();
        frames.offsets.push_back(at);
        frames.stream.resize(at + payload + overhead);
        if (version == 1)
            cConnectionBase::BuildZKNetMessageV1(frames.messages.back(), &frames.stream[at]);
        else
            cConnectionBase::BuildZKNetMessageV2(frames.messages.back(), &frames.stream[at]);
    }
    frames.offsets.push_back(frames.stream.size());
    return frames;
}

const sFrames &SmallFrames(int version)
{
    static const sFrames v1 = MakeFrames(1, kSmallFrames, 0, true);
    static const sFrames v2 = MakeFrames(2, kSmallFrames, 0, false);
    return version == 1 ? v1 : v2;
}

const sFrames &LargeFrame(int version)
{
    static const sFrames v1 = MakeFrames(1, 1, ZKNET_FRAME_V1_MAX_PAYLOAD, false);
    static const sFrames v2 = MakeFrames(2, 1, 64 * 1024, false);
    return version == 1 ? v1 : v2;
}

void SetCounters(benchmark::State &state, const sFrames &frames)
{
    const int64_t count = int64_t(frames.messages.size());
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * int64_t(frames.stream.size()));
    if (count > 1)
        state.counters["frames_x10M"] = benchmark::Counter(
            double(state.iterations() * count) / kSmallFrameRateGoal, benchmark::Counter::kIsRate);
}

// ---- Decoding

void BM_Decode(benchmark::State &state)
{
    const sFrames &frames
        = state.range(1) ? LargeFrame(int(state.range(0))) : SmallFrames(int(state.range(0)));
    cCountingConnection connection;
    for (auto _ : state)
        connection.MessageReceived(frames.stream.data(), ULONG(frames.stream.size()));
    if (connection.mMessages != uint64_t(state.iterations()) * frames.messages.size())
        state.SkipWithError("frames lost");
    SetCounters(state, frames);
}

void BM_DecodeOnePerCall(benchmark::State &state)
{
    const sFrames &frames = SmallFrames(int(state.range(0)));
    cCountingConnection connection;
    const UBYTE *stream = frames.stream.data();
    const size_t count = frames.messages.size();
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i)
            connection.MessageReceived(stream + frames.offsets[i],
                                       ULONG(frames.offsets[i + 1] - frames.offsets[i]));
    }
    if (connection.mMessages != uint64_t(state.iterations()) * count)
        state.SkipWithError("frames lost");
    SetCounters(state, frames);
}

// The floor of both decoders: the same bytes copied in one go.
void BM_CopyStream(benchmark::State &state)
{
    const sFrames &frames
        = state.range(1) ? LargeFrame(int(state.range(0))) : SmallFrames(int(state.range(0)));
    std::vector<UBYTE> target(frames.stream.size());
    for (auto _ : state) {
        std::memcpy(target.data(), frames.stream.data(), frames.stream.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, frames);
}

// ---- Encoding

void BM_Encode(benchmark::State &state)
{
    const int version = int(state.range(0));
    const sFrames &frames = state.range(1) ? LargeFrame(version) : SmallFrames(version);
    std::vector<UBYTE> target(frames.stream.size());
    const size_t count = frames.messages.size();
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            UBYTE *out = target.data() + frames.offsets[i];
            if (version == 1)
                benchmark::DoNotOptimize(
                    cConnectionBase::BuildZKNetMessageV1(frames.messages[i], out));
            else
                cConnectionBase::BuildZKNetMessageV2(frames.messages[i], out);
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    if (std::memcmp(target.data(), frames.stream.data(), target.size()) != 0)
        state.SkipWithError("wrong frames");
    SetCounters(state, frames);
}

// The floor of the encoder and of the one-frame-per-call decoder: each frame's
// bytes copied on their own.
void BM_CopyEachFrame(benchmark::State &state)
{
    const sFrames &frames
        = state.range(1) ? LargeFrame(int(state.range(0))) : SmallFrames(int(state.range(0)));
    std::vector<UBYTE> target(frames.stream.size());
    const size_t count = frames.messages.size();
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            const size_t at = frames.offsets[i];
            std::memcpy(target.data() + at, frames.stream.data() + at, frames.offsets[i + 1] - at);
            benchmark::DoNotOptimize(target.data());
        }
        benchmark::ClobberMemory();
    }
    SetCounters(state, frames);
}

// The floor of the encoder: what it cannot avoid, each message's payload
// copied from the message's own buffer to where the frame carries it. (A copy
// of the whole frame from a ready stream is no floor: it reads other memory.)
void BM_CopyPayloads(benchmark::State &state)
{
    const int version = int(state.range(0));
    const sFrames &frames = state.range(1) ? LargeFrame(version) : SmallFrames(version);
    std::vector<UBYTE> target(frames.stream.size());
    const size_t count = frames.messages.size();
    const size_t header = version == 1 ? ZKNET_FRAME_V1_HEADER_SIZE : ZKNET_FRAME_V2_HEADER_SIZE;
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            const cZKNetMessage &message = frames.messages[i];
            std::memcpy(target.data() + frames.offsets[i] + header, message.mData, message.mLength);
            benchmark::DoNotOptimize(target.data());
        }
        benchmark::ClobberMemory();
    }
    SetCounters(state, frames);
}

void SmallArgs(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"v", "large"})->Args({1, 0})->Args({2, 0});
}

void LargeArgs(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"v", "large"})->Args({1, 1})->Args({2, 1});
}

// Small frames first, then large ones (they print different counters).
BENCHMARK(BM_Decode)->Apply(SmallArgs);
BENCHMARK(BM_CopyStream)->Apply(SmallArgs);
BENCHMARK(BM_DecodeOnePerCall)->Apply(SmallArgs);
BENCHMARK(BM_Encode)->Apply(SmallArgs);
BENCHMARK(BM_CopyEachFrame)->Apply(SmallArgs);
BENCHMARK(BM_CopyPayloads)->Apply(SmallArgs);
BENCHMARK(BM_Decode)->Apply(LargeArgs);
BENCHMARK(BM_CopyStream)->Apply(LargeArgs);
BENCHMARK(BM_Encode)->Apply(LargeArgs);
BENCHMARK(BM_CopyPayloads)->Apply(LargeArgs);

const bool kRatios = [] {
    for (const char *version : {"v:1", "v:2"}) {
        const std::string small = std::string("/") + version + "/large:0";
        const std::string large = std::string("/") + version + "/large:1";
        SurfexBench::AddRatio("BM_Decode" + large, "BM_CopyStream" + large, kLargeGoal);
        SurfexBench::AddRatio("BM_Encode" + large, "BM_CopyPayloads" + large, kLargeGoal);
        SurfexBench::AddRatio("BM_Decode" + small, "BM_CopyStream" + small, kSmallStreamGoal);
        SurfexBench::AddRatio("BM_DecodeOnePerCall" + small, "BM_CopyEachFrame" + small,
                              kSmallFrameGoal);
        SurfexBench::AddRatio("BM_Encode" + small, "BM_CopyEachFrame" + small, kSmallFrameGoal);
    }
    return true;
}();

} // namespace

SURFEX_BENCHMARK_MAIN()
