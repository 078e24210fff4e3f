/*
 * Encodes outgoing messages on the caller's thread into a locked frame queue, wakes the
 * connection's thread to write them, and gathers decoded incoming messages for a batched
 * hand-over. Append commits a frame under mSendQueueMutex and, once the lock is released, emits
 * Send and posts a cTransmitEvent if no transmit was due. event() then runs Transmit, which must
 * call TakeQueuedFrames until it returns false; that clears mTransmitDue, and the next frame posts
 * a request again. The collected messages have no lock and belong to the connection's thread.
 */
#include "ZKNetConnectionBaseQt.h"

#include "ZKNetLimits.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetReceivedMessages.h"
#include "ZKNetTrace.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Received payloads up to this size are copied into the collected messages;
// larger ones hand their buffer over.
constexpr ULONG kSwapAbove = 4096;

// Start byte, two-byte big-endian payload length, payload, end byte. out needs length + 4 bytes: a
// payload of 3 puts the end byte at out[6]. With length 0, data is not read and may be null.
void WriteUtilityFrame(const UBYTE *data, UWORD length, UBYTE *out)
{
    out[0] = ZKNET_FRAME_UTIL_START;
    qToBigEndian<UWORD>(length, out + 1);
    if (length)
        std::memcpy(out + 3, data, length);
    out[3 + length] = ZKNET_FRAME_UTIL_END;
}

} // namespace

// ---- cFrameBuffer ------------------------------------------------------------

cFrameBuffer::~cFrameBuffer()
{
    delete[] mBytes;
}

// The pointer holds until the next Reserve or Swap, since either may replace the array. mSize does
// not move here, so a frame that is never committed is simply overwritten by the next one.
UBYTE *cFrameBuffer::Reserve(int length)
{
    const size_t needed = mSize + size_t(length);
    if (needed > mCapacity) {
        // At least doubling keeps repeated growth cheap. With 4000 of 4096 bytes used, a 200-byte
        // frame needs 4200 and gets 8192; a 10000-byte frame needs 14000 and gets exactly that.
        const size_t capacity = std::max<size_t>({needed, mCapacity * 2, 4096});
        auto *bytes = new UBYTE[capacity];
        if (mSize)
            std::memcpy(bytes, mBytes, mSize);
        delete[] mBytes;
        mBytes = bytes;
        mCapacity = capacity;
    }
    return mBytes + mSize;
}

void cFrameBuffer::Commit(int length)
{
    mSize += size_t(length);
    mLengths.push_back(length);
}

void cFrameBuffer::Clear()
{
    mSize = 0;
    mLengths.clear();
}

// Exchanges ownership of the two arrays without copying a frame.
void cFrameBuffer::Swap(cFrameBuffer &other)
{
    std::swap(mBytes, other.mBytes);
    std::swap(mSize, other.mSize);
    std::swap(mCapacity, other.mCapacity);
    mLengths.swap(other.mLengths);
}

// ---- the transmit request -----------------------------------------------------

namespace {

// Tells a connection's thread to run Transmit. Posted events are deleted by
// Qt once delivered; their blocks go back to a small free list, so that a
// steady flow of requests allocates nothing.
class cTransmitEvent : public QEvent
{
public:
    static QEvent::Type Type()
    {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    cTransmitEvent()
        : QEvent(Type())
    { }

    static void *operator new(std::size_t size)
    {
        {
            sFreeBlocks &free = FreeBlocks();
            std::lock_guard<std::mutex> lock(free.mMutex);
            // The size test keeps a class derived from this one from getting a block that is too
            // small; such a request, or an empty list, falls through to the global heap.
            if (size == sizeof(cTransmitEvent) && !free.mBlocks.empty()) {
                void *block = free.mBlocks.back();
                free.mBlocks.pop_back();
                return block;
            }
        }
        return ::operator new(size);
    }

    static void operator delete(void *block, std::size_t size)
    {
        if (!block)
            return;
        if (size == sizeof(cTransmitEvent)) {
            sFreeBlocks &free = FreeBlocks();
            std::lock_guard<std::mutex> lock(free.mMutex);
            if (free.mBlocks.size() < kKeptBlocks) {
                free.mBlocks.push_back(block);
                return;
            }
        }
        ::operator delete(block);
    }

private:
    // One request per connection can be on its way at a time.
    static constexpr size_t kKeptBlocks = 256;
    struct sFreeBlocks
    {
        std::mutex mMutex;
        std::vector<void *> mBlocks;
    };
    // Never destroyed: events may be deleted during static destruction.
    static sFreeBlocks &FreeBlocks()
    {
        static sFreeBlocks *blocks = [] {
            auto *made = new sFreeBlocks;
            // Reserved up front so that the push_back in operator delete never has to allocate.
            made->mBlocks.reserve(kKeptBlocks);
            return made;
        }();
        return *blocks;
    }
};

} // namespace

// ---- cConnectionBaseQt --------------------------------------------------------

cConnectionBaseQt::cConnectionBaseQt()
    : QObject(nullptr)
{ }

bool cConnectionBaseQt::event(QEvent *event)
{
    // These loads pair with the release increments made before each post, so what the posting
    // thread wrote into the event is visible here. The second value is dropped on purpose: only
    // its ordering matters.
    const unsigned posted = mTransmitsPosted.load(std::memory_order_acquire);
    mOwnEventsPosted.load(std::memory_order_acquire);
    if (event->type() != cTransmitEvent::Type())
        return QObject::event(event);
    // Set before Transmit runs, so that a request posted in the meantime still shows in
    // TransmitRequestWaiting.
    mTransmitsTaken = posted;
    Transmit();
    return true;
}

cConnectionBaseQt::~cConnectionBaseQt() = default;

void cConnectionBaseQt::PostOwnEvent(QEvent *event)
{
    // Counted after the event was made and before it is posted: the
    // connection's thread reads the count before it looks at any event.
    mOwnEventsPosted.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(this, event);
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
    // Compared by subtraction, because adding the overhead to a huge length could wrap; afterwards
    // the sum fits an int.
    if (message.mLength > ULONG(INT_MAX) - overhead) {
        ZKNET_ERROR("Message of %u payload bytes is too long to send, mConnectionId = %d",
                    message.mLength, message.mConnectionId);
        return false;
    }
    const int length = int(message.mLength + overhead);
    if (useV2Frame) {
        return Append(length, [&message](UBYTE *frame) {
            BuildZKNetMessageV2(message, frame);
            return true;
        });
    }
    // The codec says why a message does not fit.
    return Append(length, [&message](UBYTE *frame) { return BuildZKNetMessageV1(message, frame); });
}

bool cConnectionBaseQt::QueueBytes(const UBYTE *data, UWORD length)
{
    return Append(int(length) + int(ZKNET_FRAME_UTIL_OVERHEAD), [data, length](UBYTE *frame) {
        WriteUtilityFrame(data, length, frame);
        return true;
    });
}

template<typename tWrite>
bool cConnectionBaseQt::Append(int length, tWrite write)
{
    // Decided under the lock and acted on after it, because Send may run receivers directly and
    // ReportOverflow closes the connection; neither may happen while the mutex is held.
    enum { eQueued, eTell, eRefused, eOverflowing } outcome;
    {
        std::lock_guard<std::mutex> lock(mSendQueueMutex);
        if (mOverflowed || mSendQueue.ByteCount() + size_t(length) > ZKNET_MAX_QUEUED_BYTES) {
            // Only the first frame over the limit yields eOverflowing, so the error and the close
            // happen once; later frames are refused silently. A frame that fills the queue exactly
            // to the limit is still accepted.
            outcome = mOverflowed ? eRefused : eOverflowing;
            mOverflowed = true;
        } else if (!write(mSendQueue.Reserve(length))) {
            outcome = eRefused;
        } else {
            mSendQueue.Commit(length);
            // A Transmit that is due (or running) takes this frame too.
            outcome = mTransmitDue ? eQueued : eTell;
            // Changed under the same lock as the queue, so a frame cannot slip in unannounced
            // while TakeQueuedFrames finds the queue empty. Three frames queued before the thread
            // runs give eTell, eQueued, eQueued: one request for all.
            mTransmitDue = true;
        }
    }
    switch (outcome) {
    case eTell:
        Q_EMIT Send();
        {
            auto *request = new cTransmitEvent;
            mTransmitsPosted.fetch_add(1, std::memory_order_release);
            QCoreApplication::postEvent(this, request);
        }
        return true;
    case eQueued:
        return true;
    case eOverflowing:
        ReportOverflow();
        return false;
    case eRefused:
        break;
    }
    return false;
}

void cConnectionBaseQt::ReportOverflow()
{
    ZKNET_ERROR("Send queue of connection %d is over %u bytes: the peer does not read, "
                "closed as lost",
                mConnectionId, ZKNET_MAX_QUEUED_BYTES);
    NetworkCloseConnectionAsLost(mConnectionId);
}

bool cConnectionBaseQt::TakeQueuedFrames(cFrameBuffer &frames)
{
    // Cleared before the swap, or frames already taken would go back into the queue and be taken
    // again.
    frames.Clear();
    if (mSendQueue.Empty()) {
        mTransmitDue = false;
        return false;
    }
    mSendQueue.Swap(frames);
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
    return ULONG(mSendQueue.ByteCount());
}

int cConnectionBaseQt::QueuedFrameCount()
{
    std::lock_guard<std::mutex> lock(mSendQueueMutex);
    return int(mSendQueue.FrameCount());
}

void cConnectionBaseQt::CollectReceivedMessage(cZKNetMessage &message)
{
    // Slots are reused: mCollectedCount marks how many are in use, and the vector grows only when
    // all of them are.
    if (mCollectedCount == mCollected.size()) {
        if (mCollected.empty())
            mCollected.reserve(256);
        mCollected.emplace_back();
    }
    // Taken after the growth above, which may move the elements.
    cZKNetMessage &kept = mCollected[mCollectedCount++];
    // 1000 bytes are copied into a slot with capacity 2000, but swapped if its capacity is 500;
    // 5000 bytes are swapped whatever the slot holds.
    if (message.mLength <= kSwapAbove && message.mLength <= kept.mCapacity) {
        kept = message; // a small copy into a buffer that fits
        return;
    }
    // Large payloads change hands instead of being copied.
    std::swap(kept.mLength, message.mLength);
    // Length, capacity and data pointer must change hands together, so that each message still
    // describes the buffer it owns.
    std::swap(kept.mCapacity, message.mCapacity);
    std::swap(kept.mData, message.mData);
    kept.mConnectionId = message.mConnectionId;
    kept.mDestination = message.mDestination;
    kept.mSource = message.mSource;
    kept.mMethod = message.mMethod;
}

void cConnectionBaseQt::PostCollectedMessages()
{
    if (mCollectedCount == mPostedCount) {
        mCollectedCount = mPostedCount = 0;
        return;
    }
    const size_t from = mPostedCount;
    const size_t count = mCollectedCount - from;
    // Reset before the call: the batch counts as finished whatever the router refuses. The slots
    // themselves stay in place, so the pointer passed on remains valid.
    mCollectedCount = mPostedCount = 0;
    PostReceivedMessages(mCollected.data() + from, count);
}

// With 10 messages collected and 6 taken, mPostedCount becomes 6 and the result is false; the next
// call starts at index 6, and once the last is taken both counts return to 0.
bool cConnectionBaseQt::PostCollectedMessagesUntilRefused()
{
    if (mCollectedCount != mPostedCount)
        mPostedCount += PostReceivedMessagesUntilRefused(mCollected.data() + mPostedCount,
                                                         mCollectedCount - mPostedCount);
    if (mCollectedCount != mPostedCount)
        return false;
    mCollectedCount = mPostedCount = 0;
    return true;
}

QByteArray MakeByeFrame()
{
    // A char array built from single values has no terminating zero, so sizeof gives exactly the 7
    // bytes of the frame.
    static const char kBye[]
        = {char(ZKNET_FRAME_UTIL_START), 0x00, 0x03, 'B', 'Y', 'E', char(ZKNET_FRAME_UTIL_END)};
    return QByteArray(kBye, sizeof kBye);
}

// The caller owns the returned array and must free it with delete[]; sSendBuffer has no destructor
// that would.
sSendBuffer MakeUtilityFrame(const UBYTE *data, UWORD length)
{
    sSendBuffer buffer;
    buffer.mFrameLength = int(length) + int(ZKNET_FRAME_UTIL_OVERHEAD);
    buffer.mFrame = new UBYTE[buffer.mFrameLength];
    WriteUtilityFrame(data, length, buffer.mFrame);
    return buffer;
}
