#include "ZKNetConnectionBaseQt.h"

#include "ZKNetLimits.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetTrace.h"

#include <QtCore/QtEndian>

#include <climits>
#include <cstring>

namespace {

void WriteUtilityFrame(const UBYTE *data, UWORD length, UBYTE *out)
{
    out[0] = ZKNET_FRAME_UTIL_START;
    qToBigEndian<UWORD>(length, out + 1);
    if (length)
        std::memcpy(out + 3, data, length);
    out[3 + length] = ZKNET_FRAME_UTIL_END;
}

} // namespace

cConnectionBaseQt::cConnectionBaseQt()
    : QObject(nullptr)
{
    connect(this, &cConnectionBaseQt::Send, this, &cConnectionBaseQt::Transmit,
            Qt::QueuedConnection);
}

cConnectionBaseQt::~cConnectionBaseQt()
{
    std::lock_guard<std::mutex> lock(mSendQueueMutex);
    for (sSendBuffer &buffer : mSendQueue)
        delete[] buffer.mFrame;
    mSendQueue.clear();
}

bool cConnectionBaseQt::QueueMessage(const cZKNetMessage &message, bool useV2Frame)
{
    const ULONG overhead = useV2Frame ? ZKNET_FRAME_V2_OVERHEAD : ZKNET_FRAME_V1_OVERHEAD;
    if (useV2Frame && message.mLength > ZKNET_FRAME_V2_MAX_PAYLOAD) {
        // Every version-2 receiver drops such a frame as damaged.
        ZKNET_ERROR("Message of %u payload bytes is longer than a version-2 frame carries (%u), "
                    "not sent, mConnectionId = %d",
                    message.mLength, ZKNET_FRAME_V2_MAX_PAYLOAD, message.mConnectionId);
        return false;
    }
    if (message.mLength > ULONG(INT_MAX) - overhead) {
        ZKNET_ERROR("Message of %u payload bytes is too long to send, mConnectionId = %d",
                    message.mLength, message.mConnectionId);
        return false;
    }
    const int length = int(message.mLength + overhead);
    auto *frame = new UBYTE[length];
    if (useV2Frame) {
        BuildZKNetMessageV2(message, frame);
    } else if (!BuildZKNetMessageV1(message, frame)) {
        delete[] frame; // the codec has said why
        return false;
    }
    return Append(frame, length);
}

bool cConnectionBaseQt::QueueBytes(const UBYTE *data, UWORD length)
{
    const sSendBuffer buffer = MakeUtilityFrame(data, length);
    return Append(buffer.mFrame, buffer.mFrameLength);
}

bool cConnectionBaseQt::Append(UBYTE *frame, int length)
{
    size_t queued;
    bool overflowing = false;
    {
        std::lock_guard<std::mutex> lock(mSendQueueMutex);
        if (mOverflowed || mQueuedBytes + ULONG(length) > ZKNET_MAX_QUEUED_BYTES) {
            overflowing = !mOverflowed;
            mOverflowed = true;
            queued = 0;
        } else {
            mSendQueue.push_back(sSendBuffer {frame, length});
            mQueuedBytes += ULONG(length);
            queued = mSendQueue.size();
        }
    }
    if (queued == 0) {
        delete[] frame;
        if (overflowing) {
            ZKNET_ERROR("Send queue of connection %d is over %u bytes: the peer does not read, "
                        "closed as lost",
                        mConnectionId, ZKNET_MAX_QUEUED_BYTES);
            NetworkCloseConnectionAsLost(mConnectionId);
        }
        return false;
    }
    // A longer queue already has a Transmit due (or running) that writes this frame too.
    if (queued == 1)
        Q_EMIT Send();
    return true;
}

bool cConnectionBaseQt::TakeQueuedBuffer(sSendBuffer &buffer)
{
    if (mSendQueue.empty())
        return false;
    buffer = mSendQueue.front();
    mSendQueue.pop_front();
    mQueuedBytes -= ULONG(buffer.mFrameLength);
    return true;
}

void cConnectionBaseQt::LockSendQueue()
{
    mSendQueueMutex.lock();
}

void cConnectionBaseQt::UnlockSendQueue()
{
    mSendQueueMutex.unlock();
}

ULONG cConnectionBaseQt::QueuedByteCount()
{
    std::lock_guard<std::mutex> lock(mSendQueueMutex);
    return mQueuedBytes;
}

int cConnectionBaseQt::QueuedFrameCount()
{
    std::lock_guard<std::mutex> lock(mSendQueueMutex);
    return int(mSendQueue.size());
}

QByteArray MakeByeFrame()
{
    static const char kBye[]
        = {char(ZKNET_FRAME_UTIL_START), 0x00, 0x03, 'B', 'Y', 'E', char(ZKNET_FRAME_UTIL_END)};
    return QByteArray(kBye, sizeof kBye);
}

sSendBuffer MakeUtilityFrame(const UBYTE *data, UWORD length)
{
    sSendBuffer buffer;
    buffer.mFrameLength = int(length) + int(ZKNET_FRAME_UTIL_OVERHEAD);
    buffer.mFrame = new UBYTE[buffer.mFrameLength];
    WriteUtilityFrame(data, length, buffer.mFrame);
    return buffer;
}
