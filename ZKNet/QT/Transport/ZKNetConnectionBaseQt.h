#pragma once

#include "ZKNetConnectionBase.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>

#include <deque>
#include <mutex>

// One encoded frame waiting in a send queue. mFrame is an array owned by the
// queue until it is taken out, then by whoever took it (free with delete[]).
struct sSendBuffer
{
    UBYTE *mFrame = nullptr;
    int mFrameLength = 0;
};

// The Qt side of one ZKNet connection: the frame codec joined with a queue of
// ready-encoded frames. Any thread may queue; frames are encoded at once on the
// caller's thread, appended under the queue's mutex, and the connection's own
// thread is told through the queued Send -> Transmit connection to write them.
// Writing belongs to the concrete connections (TCP and UDP).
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

    // Removes the oldest queued frame into buffer (ownership passes to the
    // caller); false, and buffer untouched, when the queue is empty. The caller
    // holds the send queue's lock.
    bool TakeQueuedBuffer(sSendBuffer &buffer);
    void LockSendQueue();
    void UnlockSendQueue();
    // Number of frames waiting (takes the lock).
    int QueuedFrameCount();
    // Bytes of the frames waiting (takes the lock).
    ULONG QueuedByteCount();

Q_SIGNALS:
    // The queue has gone from empty to one frame.
    void Send();

public Q_SLOTS:
    // Writes every queued frame to the connection's socket.
    virtual void Transmit() = 0;

private:
    bool Append(UBYTE *frame, int length);

    std::deque<sSendBuffer> mSendQueue;
    std::mutex mSendQueueMutex;
    // Guarded by the mutex: the bytes of mSendQueue, and whether the queue
    // went over ZKNET_MAX_QUEUED_BYTES (it refuses everything from then on).
    ULONG mQueuedBytes = 0;
    bool mOverflowed = false;
};

// The farewell frame: E0 00 03 42 59 45 E7.
QByteArray MakeByeFrame();
// A new buffer holding the utility frame of the payload, as QueueBytes builds it.
sSendBuffer MakeUtilityFrame(const UBYTE *data, UWORD length);
