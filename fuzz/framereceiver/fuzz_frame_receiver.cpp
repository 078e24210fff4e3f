// Feeds arbitrary bytes to the frame receiver, cut into chunks whose sizes come
// from the input, and checks what it delivers.
// Input: one byte k (taken modulo 16), k chunk-size bytes (used in turn; 0 means
// "the rest"), then the received byte stream. With k = 0 the stream arrives at once.
//
// The same stream is also fed whole and one byte per call: all three must
// deliver the same. Every delivered frame must be found in the stream as the
// writers would write it, and delivered frames plus discarded bytes cannot
// account for more bytes than the stream has.

#include "ZKNetConnectionBase.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

struct sEvent
{
    bool utility = false;
    UWORD connectionId = 0;
    ZK_NET_DATA_SCALE destination = 0;
    ZK_NET_DATA_SCALE source = 0;
    ZK_NET_DATA_SCALE method = 0;
    std::vector<UBYTE> payload;

    bool operator==(const sEvent &other) const
    {
        return utility == other.utility && connectionId == other.connectionId
            && destination == other.destination && source == other.source && method == other.method
            && payload == other.payload;
    }
};

bool Contains(const UBYTE *stream, size_t size, const std::vector<UBYTE> &frame)
{
    return std::search(stream, stream + size, frame.begin(), frame.end()) != stream + size;
}

class cCheckingConnection : public cConnectionBase
{
public:
    cCheckingConnection(const UBYTE *stream, size_t size)
        : mStream(stream)
        , mSize(size)
    { }

    void Feed(const UBYTE *data, ULONG count)
    {
        MessageReceived(data, count);
        Check(mReceivingMessageType >= eReceiveHunting && mReceivingMessageType <= eReceiveV2Frame);
        Check(mFramesReceived == mMessages);
        Check(mDiscardedBytes + mFrameBytes <= mSize);
    }

    std::vector<sEvent> mEvents;

protected:
    void ZKNetMessageReceived(cZKNetMessage &message) override
    {
        Check(message.mLength <= ZKNET_FRAME_V2_MAX_PAYLOAD);
        Check(message.mCapacity >= message.mLength);
        Check(message.mCapacity <= ZKNET_FRAME_V2_MAX_PAYLOAD);
        Check(message.mLength == 0 || message.mData != nullptr);

        // As a version-2 frame, or as a version-1 frame, it must be in the stream.
        std::vector<UBYTE> frame(message.mLength + ZKNET_FRAME_V2_OVERHEAD);
        cConnectionBase::BuildZKNetMessageV2(message, frame.data());
        bool found = Contains(mStream, mSize, frame);
        if (!found) {
            // Version-1 frames never deliver 0xFFFF handles: those mean "no handle".
            Check(message.mDestination != ZK_NET_NO_HANDLE_16);
            Check(message.mSource != ZK_NET_NO_HANDLE_16);
            frame.resize(message.mLength + ZKNET_FRAME_V1_OVERHEAD);
            Check(cConnectionBase::BuildZKNetMessageV1(message, frame.data()));
            found = Contains(mStream, mSize, frame);
        }
        Check(found);
        mFrameBytes += frame.size();

        sEvent event;
        event.connectionId = message.mConnectionId;
        event.destination = message.mDestination;
        event.source = message.mSource;
        event.method = message.mMethod;
        event.payload.assign(message.mData, message.mData + message.mLength);
        mEvents.push_back(std::move(event));
        ++mMessages;
    }

    void UtilMessageReceived(UBYTE *, UWORD) override
    {
        Check(false); // the receiver itself never calls it
    }

    void UtilMessageStored(UBYTE *data, UWORD length) override
    {
        Check(length == 0 || data != nullptr);
        std::vector<UBYTE> frame(length + ZKNET_FRAME_UTIL_OVERHEAD);
        frame[0] = ZKNET_FRAME_UTIL_START;
        frame[1] = UBYTE(length >> 8);
        frame[2] = UBYTE(length);
        if (length)
            std::memcpy(frame.data() + 3, data, length);
        frame[3 + length] = ZKNET_FRAME_UTIL_END;
        Check(Contains(mStream, mSize, frame));
        mFrameBytes += frame.size();

        sEvent event;
        event.utility = true;
        event.payload.assign(data, data + length);
        mEvents.push_back(std::move(event));
    }

private:
    const UBYTE *mStream;
    size_t mSize;
    ULONG mMessages = 0;
    size_t mFrameBytes = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t sizeCount = data[0] % 16;
    if (size < 1 + sizeCount)
        return 0;
    const UBYTE *sizes = data + 1;
    const UBYTE *stream = data + 1 + sizeCount;
    const size_t streamSize = size - 1 - sizeCount;

    cCheckingConnection chunked(stream, streamSize);
    size_t at = 0;
    for (size_t turn = 0; at < streamSize; ++turn) {
        const size_t want = sizeCount ? sizes[turn % sizeCount] : 0;
        const size_t take = want ? std::min(want, streamSize - at) : streamSize - at;
        chunked.Feed(stream + at, ULONG(take));
        at += take;
    }

    cCheckingConnection whole(stream, streamSize);
    whole.Feed(stream, ULONG(streamSize));
    Check(whole.mEvents == chunked.mEvents);
    Check(whole.mDiscardedBytes == chunked.mDiscardedBytes);
    Check(whole.mReceivingMessageType == chunked.mReceivingMessageType);

    if (streamSize <= 16384) {
        cCheckingConnection bytewise(stream, streamSize);
        for (size_t i = 0; i < streamSize; ++i)
            bytewise.Feed(stream + i, 1);
        Check(whole.mEvents == bytewise.mEvents);
        Check(whole.mDiscardedBytes == bytewise.mDiscardedBytes);
        Check(whole.mReceivingMessageType == bytewise.mReceivingMessageType);
    }
    return 0;
}
