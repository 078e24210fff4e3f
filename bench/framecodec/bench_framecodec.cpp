// Frame decode and encode throughput, each beside its floor: the least work
// the same frames need, measured in the same run.
// - Encoding, any size: each message's header fields written big-endian, its
//   payload copied from the message's buffer, start and end bytes stored (and
//   for version 1 the check that the fields fit), into the same target buffer.
// - Decoding a 64 KiB frame: start byte, header fields and length bound checked
//   and read, the payload copied into a message buffer, the end byte checked
//   and the message counted.
// - Decoding small frames: a plain memcpy of the same bytes (the whole stream,
//   or each frame on its own); the small-frame goal is expressed against it.
//   The frame floor above runs for small frames too, to show how far the
//   decoders are from the least work of the same frames.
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
// The large-frame goal: decoding and encoding within 2x of the least work the
// same frame needs (its payload copy, nearly all of it).
constexpr double kLargeGoal = 2.0;
// For small frames the goal is the rate; the ratio bounds below are what that
// rate comes to against the floors measured on the development machine (a copy
// of one small frame takes about 6.5 ns, a copy of the whole 4096-frame stream
// about 0.6 ns per frame; 10 M frames/s leave 100 ns per frame). The encoder's
// bound is the same 15x, against its own floor (which costs less than a copy of
// the frame, so the bound is the stricter of the two).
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
    // Where the encoder and its floor write: one buffer for both, so that
    // neither gains from where its target happens to lie.
    mutable std::vector<UBYTE> target;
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
    frames.target.resize(frames.stream.size());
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
    std::vector<UBYTE> &target = frames.target;
    std::memset(target.data(), 0, target.size());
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

// The floor of the one-frame-per-call decoder: each frame's bytes copied on
// their own.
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

// ---- Floors of a frame's own work

// What writing one frame cannot avoid: the start byte, the header fields read
// from the message and stored big-endian, the payload copied from the
// message's buffer, the end byte. A version-1 frame also needs the check that
// the message fits it.
template<int tVersion>
inline bool BuildFrame(const cZKNetMessage &message, UBYTE *out)
{
    if constexpr (tVersion == 1) {
        const auto fits
            = [](ZK_NET_DATA_SCALE value) { return value <= 0xFFFF || value == ZK_NET_NO_HANDLE; };
        if (message.mLength > ZKNET_FRAME_V1_MAX_PAYLOAD || !fits(message.mDestination)
            || !fits(message.mSource) || message.mMethod > 0xFFFF)
            return false;
        out[0] = ZKNET_FRAME_V1_START;
        qToBigEndian<UWORD>(message.mConnectionId, out + 1);
        qToBigEndian<UWORD>(UWORD(message.mDestination), out + 3);
        qToBigEndian<UWORD>(UWORD(message.mSource), out + 5);
        qToBigEndian<UWORD>(UWORD(message.mMethod), out + 7);
        qToBigEndian<UWORD>(UWORD(message.mLength), out + 9);
        if (message.mLength) // an empty payload needs no copy
            std::memcpy(out + ZKNET_FRAME_V1_HEADER_SIZE, message.mData, message.mLength);
        out[ZKNET_FRAME_V1_HEADER_SIZE + message.mLength] = ZKNET_FRAME_V1_END;
    } else {
        out[0] = ZKNET_FRAME_V2_START;
        qToBigEndian<UWORD>(message.mConnectionId, out + 1);
        qToBigEndian<ULONG>(message.mDestination, out + 3);
        qToBigEndian<ULONG>(message.mSource, out + 7);
        qToBigEndian<ULONG>(message.mMethod, out + 11);
        qToBigEndian<ULONG>(message.mLength, out + 15);
        if (message.mLength) // an empty payload needs no copy
            std::memcpy(out + ZKNET_FRAME_V2_HEADER_SIZE, message.mData, message.mLength);
        out[ZKNET_FRAME_V2_HEADER_SIZE + message.mLength] = ZKNET_FRAME_V2_END;
    }
    return true;
}

template<int tVersion>
void BuildFrames(benchmark::State &state, const sFrames &frames)
{
    std::vector<UBYTE> &target = frames.target;
    std::memset(target.data(), 0, target.size());
    const size_t count = frames.messages.size();
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i)
            benchmark::DoNotOptimize(
                BuildFrame<tVersion>(frames.messages[i], target.data() + frames.offsets[i]));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    if (std::memcmp(target.data(), frames.stream.data(), target.size()) != 0)
        state.SkipWithError("wrong frames");
}

// The floor of the encoder.
void BM_BuildFrameFloor(benchmark::State &state)
{
    const int version = int(state.range(0));
    const sFrames &frames = state.range(1) ? LargeFrame(version) : SmallFrames(version);
    if (version == 1)
        BuildFrames<1>(state, frames);
    else
        BuildFrames<2>(state, frames);
    SetCounters(state, frames);
}

// What reading one whole frame from the start of data cannot avoid: the start
// byte checked, the header fields read (version 1 widens "no handle"), the
// length checked against the limit, the payload copied into the message's
// buffer and the end byte checked. Returns the frame's size, 0 for a bad frame.
template<int tVersion>
inline size_t ParseFrame(const UBYTE *data, size_t count, cZKNetMessage &message)
{
    constexpr size_t header
        = tVersion == 1 ? ZKNET_FRAME_V1_HEADER_SIZE : ZKNET_FRAME_V2_HEADER_SIZE;
    if (count < header + 1)
        return 0;
    ULONG length = 0;
    if constexpr (tVersion == 1) {
        if (data[0] != ZKNET_FRAME_V1_START)
            return 0;
        const auto widen = [](UWORD handle) {
            return handle == ZK_NET_NO_HANDLE_16 ? ZK_NET_NO_HANDLE : ZK_NET_DATA_SCALE(handle);
        };
        message.mConnectionId = qFromBigEndian<UWORD>(data + 1);
        message.mDestination = widen(qFromBigEndian<UWORD>(data + 3));
        message.mSource = widen(qFromBigEndian<UWORD>(data + 5));
        message.mMethod = qFromBigEndian<UWORD>(data + 7);
        length = qFromBigEndian<UWORD>(data + 9);
    } else {
        if (data[0] != ZKNET_FRAME_V2_START)
            return 0;
        message.mConnectionId = qFromBigEndian<UWORD>(data + 1);
        message.mDestination = qFromBigEndian<ULONG>(data + 3);
        message.mSource = qFromBigEndian<ULONG>(data + 7);
        message.mMethod = qFromBigEndian<ULONG>(data + 11);
        length = qFromBigEndian<ULONG>(data + 15);
        if (length > ZKNET_FRAME_V2_MAX_PAYLOAD)
            return 0;
    }
    if (count < header + length + 1)
        return 0;
    const UBYTE end = tVersion == 1 ? ZKNET_FRAME_V1_END : ZKNET_FRAME_V2_END;
    if (data[header + length] != end)
        return 0;
    message.SetLength(length);
    if (length) // an empty payload needs no copy
        std::memcpy(message.mData, data + header, length);
    return header + length + 1;
}

template<int tVersion>
void ParseFrames(benchmark::State &state, const sFrames &frames)
{
    // A message buffer as the decoder's own: allocated the same way, grown once.
    cZKNetMessage message;
    uint64_t messages = 0;
    const UBYTE *stream = frames.stream.data();
    const size_t size = frames.stream.size();
    for (auto _ : state) {
        for (size_t at = 0; at < size;) {
            const size_t used = ParseFrame<tVersion>(stream + at, size - at, message);
            if (used == 0)
                break;
            at += used;
            ++messages;
            benchmark::DoNotOptimize(message.mData);
            benchmark::ClobberMemory();
        }
    }
    if (messages != uint64_t(state.iterations()) * frames.messages.size())
        state.SkipWithError("frames lost");
}

// The floor of the decoder for a large frame.
void BM_ParseFrameFloor(benchmark::State &state)
{
    const int version = int(state.range(0));
    const sFrames &frames = state.range(1) ? LargeFrame(version) : SmallFrames(version);
    if (version == 1)
        ParseFrames<1>(state, frames);
    else
        ParseFrames<2>(state, frames);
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
BENCHMARK(BM_BuildFrameFloor)->Apply(SmallArgs);
// Shown beside the small-frame decoders: the least work their frames need (no
// ratio: their goal is the rate, expressed against the copies above).
BENCHMARK(BM_ParseFrameFloor)->Apply(SmallArgs);
BENCHMARK(BM_Decode)->Apply(LargeArgs);
BENCHMARK(BM_ParseFrameFloor)->Apply(LargeArgs);
BENCHMARK(BM_Encode)->Apply(LargeArgs);
BENCHMARK(BM_BuildFrameFloor)->Apply(LargeArgs);

const bool kRatios = [] {
    // The frames exist before the first run, so the decoder's message buffer
    // and its floor's are allocated from the same heap state (and get the same
    // memory) rather than around the frames' own allocations.
    for (int version : {1, 2}) {
        SmallFrames(version);
        LargeFrame(version);
    }
    for (const char *version : {"v:1", "v:2"}) {
        const std::string small = std::string("/") + version + "/large:0";
        const std::string large = std::string("/") + version + "/large:1";
        SurfexBench::AddRatio("BM_Decode" + large, "BM_ParseFrameFloor" + large, kLargeGoal);
        SurfexBench::AddRatio("BM_Encode" + large, "BM_BuildFrameFloor" + large, kLargeGoal);
        SurfexBench::AddRatio("BM_Decode" + small, "BM_CopyStream" + small, kSmallStreamGoal);
        SurfexBench::AddRatio("BM_DecodeOnePerCall" + small, "BM_CopyEachFrame" + small,
                              kSmallFrameGoal);
        SurfexBench::AddRatio("BM_Encode" + small, "BM_BuildFrameFloor" + small, kSmallFrameGoal);
    }
    return true;
}();

} // namespace

SURFEX_BENCHMARK_MAIN()
