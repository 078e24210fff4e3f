#pragma once

#include "ZKNetConnectionBase.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>

#include <atomic>
#include <mutex>
#include <vector>

// One encoded frame as a separate buffer. mFrame is an array owned by whoever
// holds it (free with delete[]).
struct sSendBuffer
{
    UBYTE *mFrame = nullptr;
    int mFrameLength = 0;
};

// Encoded frames back to back in one buffer, with the length of each in order.
// Clearing keeps the memory, so a buffer that is reused allocates nothing once
// it has grown to the usual size.
class cFrameBuffer
{
public:
    cFrameBuffer() = default;
    ~cFrameBuffer();
    cFrameBuffer(const cFrameBuffer &) = delete;
    cFrameBuffer &operator=(const cFrameBuffer &) = delete;

    // Room for one more frame of length bytes at the end; the frame counts once
    // Commit is called (until then the buffer is as before).
    UBYTE *Reserve(int length);
    void Commit(int length);
    void Clear();
    void Swap(cFrameBuffer &other);

    const UBYTE *Bytes() const { return mBytes; }
    size_t ByteCount() const { return mSize; }
    size_t FrameCount() const { return mLengths.size(); }
    int FrameLength(size_t index) const { return mLengths[index]; }
    bool Empty() const { return mLengths.empty(); }

private:
    UBYTE *mBytes = nullptr;
    size_t mSize = 0;
    size_t mCapacity = 0;
    std::vector<int> mLengths;
};

// The Qt side of one ZKNet connection: the frame codec joined with a queue of
// ready-encoded frames. Any thread may queue; frames are encoded on the
// caller's thread straight into the queue's buffer under the queue's mutex.
// The connection's own thread is told to write them (Send is emitted and an
// event posted to the connection that runs Transmit there) once: no further
// request is made until its Transmit has found the queue empty, so a thread
// that has work waiting is never woken again for more. Writing belongs to the concrete connections
// (TCP and UDP).
//
// Received messages are collected while a read is decoded and handed to the
// registry router together when it is over (PostCollectedMessages, or, where
// the router's pools may refuse them for a while, PostCollectedMessagesUntilRefused).
//
// mSendQueueMutex is the innermost lock of the connection chain: nothing else
// is taken while it is held, except the trace printer's.
//
// A queue holds at most ZKNET_MAX_QUEUED_BYTES: a frame beyond it is refused
// with one error line, and the connection is closed as lost (its peer does not
// read), so that nothing more is queued for it.
class cConnectionBaseQt : public QObject, public cConnectionBase
{
    Q_OBJECT

public:
    cConnectionBaseQt();
    ~cConnectionBaseQt() override;

    // Encodes message as one version-2 (useV2Frame) or version-1 frame and
    // queues it; whether it was queued. A message that the chosen frame cannot
    // carry (a version-2 payload above ZKNET_FRAME_V2_MAX_PAYLOAD, which every
    // peer drops, or a version-1 field that does not fit) is refused with an
    // error line and queues nothing. Callable from any thread.
    bool QueueMessage(const cZKNetMessage &message, bool useV2Frame);
    // Wraps a utility payload into a utility frame and queues it. Any thread.
    bool QueueBytes(const UBYTE *data, UWORD length);

    // Moves every queued frame, oldest first, into frames (whose contents are
    // dropped first); the queue keeps frames' memory for reuse. False, frames
    // emptied, when the queue was empty: the next frame queued emits Send
    // again. A Transmit takes until it gets false, unless it pauses and is
    // sure to run again (e.g. on the socket's bytesWritten). The caller holds
    // the send queue's lock.
    bool TakeQueuedFrames(cFrameBuffer &frames);
    void LockSendQueue();
    void UnlockSendQueue();
    // Number of frames waiting (takes the lock).
    int QueuedFrameCount();
    // Bytes of the frames waiting (takes the lock).
    ULONG QueuedByteCount();

    bool event(QEvent *event) override;

    // Whether a request to transmit has been posted to this connection that
    // its thread has not yet taken (connection thread; no lock).
    bool TransmitRequestWaiting() const
    {
        return mTransmitsPosted.load(std::memory_order_acquire) != mTransmitsTaken;
    }
    // The descriptor of the socket this connection reads, to look whether
    // bytes wait without reading them; -1 while there is none (connection
    // thread).
    virtual qintptr ReadDescriptor() const { return -1; }

Q_SIGNALS:
    // The queue has frames and its connection's thread is being told.
    void Send();

public Q_SLOTS:
    // Writes every queued frame to the connection's socket.
    virtual void Transmit() = 0;

protected:
    // From ZKNetMessageReceived: keeps the message (taking over its buffer;
    // message is left with another) for PostCollectedMessages.
    void CollectReceivedMessage(cZKNetMessage &message);
    // Posts an event (made by the caller) to this connection, to be handled by
    // customEvent on its thread (any thread). As with the transmit requests,
    // the hand-over is visible to tools that cannot see inside Qt's event queue.
    void PostOwnEvent(QEvent *event);

    // Hands every collected message to the registry router in one go; what
    // its pools refuse is dropped.
    void PostCollectedMessages();
    // Hands the collected messages to the registry router in their order as
    // far as its pools take them; the rest stay collected, before any
    // collected later. Whether none is left.
    bool PostCollectedMessagesUntilRefused();
    bool HasCollectedMessages() const { return mCollectedCount != mPostedCount; }

private:
    // Reserves, under the lock, room for a frame of length bytes and lets
    // write fill it; write returns false to queue nothing.
    template<typename tWrite>
    bool Append(int length, tWrite write);
    void ReportOverflow();

    cFrameBuffer mSendQueue;
    std::mutex mSendQueueMutex;
    // Guarded by the mutex: whether the queue went over ZKNET_MAX_QUEUED_BYTES
    // (it refuses everything from then on), and whether Send was emitted and
    // its Transmit has not yet found the queue empty.
    bool mOverflowed = false;
    bool mTransmitDue = false;
    // The hand-over of a transmit request, made visible also to tools that
    // cannot see inside Qt's event queue: the posting thread adds one after it
    // has made the event (in a block another thread may have used before), and
    // the connection's thread reads it before it looks at any event.
    std::atomic<unsigned> mTransmitsPosted {0};
    unsigned mTransmitsTaken = 0; // connection thread: the count at the last request run
    std::atomic<unsigned> mOwnEventsPosted {0}; // the same hand-over for PostOwnEvent

    // Connection thread only: messages decoded from the current read.
    std::vector<cZKNetMessage> mCollected;
    size_t mCollectedCount = 0;
    size_t mPostedCount = 0; // the first ones, already handed on
};

// The farewell frame: E0 00 03 42 59 45 E7.
QByteArray MakeByeFrame();
// A new buffer holding the utility frame of the payload, as QueueBytes builds it.
sSendBuffer MakeUtilityFrame(const UBYTE *data, UWORD length);
