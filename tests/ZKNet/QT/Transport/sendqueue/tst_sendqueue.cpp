/*
 * Checks the sending half of cConnectionBaseQt without a network: which bytes a queued message
 * becomes, which messages are refused, and how often a send is requested. Queuing puts a finished
 * frame on a locked queue and leads to a Send; the event loop later calls Transmit, which the
 * probe overrides to move the frames into mWritten. A test therefore queues, lets the event loop
 * run (the QTRY macros do so) and then compares mWritten. Until that happens the frames are still
 * counted by QueuedFrameCount.
 */
#include "TraceCapture.h"
#include "ZKNetConnectionBaseQt.h"

#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// A connection whose "socket" is a list of written frames: Transmit drains the
// queue as the contract says, under the queue's lock, oldest first.
class cQueueProbe : public cConnectionBaseQt
{
public:
    // The counter belongs to the caller and must outlive the probe; with null, mTransmits alone
    // counts. An outside counter can still be read once the probe is destroyed.
    explicit cQueueProbe(int *transmitsSeen = nullptr)
        : mTransmitsSeen(transmitsSeen)
    { }

    // The lock is held from before the hook until the queue is empty. A QueueMessage on another
    // thread therefore waits for the whole drain, and its frame needs a Transmit of its own.
    void Transmit() override
    {
        ++mTransmits;
        if (mTransmitsSeen)
            ++*mTransmitsSeen;
        LockSendQueue();
        if (mDuringDrain) {
            // Moved out and then cleared before the call: a moved-from std::function has an
            // unspecified value, so without the reset the hook might run again in the next drain.
            auto hook = std::move(mDuringDrain);
            mDuringDrain = nullptr;
            hook();
        }
        cFrameBuffer frames;
        // One call can hand over several frames, so the loop goes on until the queue reports that
        // nothing is left.
        while (TakeQueuedFrames(frames)) {
            const char *bytes = reinterpret_cast<const char *>(frames.Bytes());
            // The frames lie back to back in one block, and the lengths are what separates them:
            // frames of 12 and 20 bytes start at offsets 0 and 12.
            for (size_t i = 0; i < frames.FrameCount(); ++i) {
                mWritten.append(QByteArray(bytes, frames.FrameLength(i)));
                bytes += frames.FrameLength(i);
                ++mFramesTransmitted;
            }
        }
        UnlockSendQueue();
    }

    int mTransmits = 0;
    // One entry per frame, in the order sent. The entries are deep copies, because the buffer they
    // are cut from ends with Transmit.
    QList<QByteArray> mWritten;
    // Runs once inside the next drain, with the queue locked.
    std::function<void()> mDuringDrain;

private:
    int *mTransmitsSeen;

protected:
    void ZKNetMessageReceived(cZKNetMessage &) override { }
    void UtilMessageReceived(UBYTE *, UWORD) override { }
    void UtilMessageStored(UBYTE *, UWORD) override { }
};

cZKNetMessage Message(UWORD connectionId, ZK_NET_DATA_SCALE destination, ZK_NET_DATA_SCALE source,
                      ZK_NET_DATA_SCALE method, const QByteArray &payload)
{
    cZKNetMessage message(ULONG(payload.size()));
    // An empty payload is not copied: memcpy needs valid pointers even for zero bytes.
    if (!payload.isEmpty())
        std::memcpy(message.mData, payload.constData(), size_t(payload.size()));
    message.mConnectionId = connectionId;
    message.mDestination = destination;
    message.mSource = source;
    message.mMethod = method;
    return message;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row.
class tst_SendQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framesAsQueued_data();
    void framesAsQueued();
    void refusedFrames_data();
    void refusedFrames();
    void utilityFrames_data();
    void utilityFrames();
    void byeFrame();
    void burstFromAnotherThreadIsOneTransmit();
    void queuedDuringDrainGetsItsOwnTransmit();
    void destructionDropsQueuedFrames();
    void takeFromEmptyQueue();
};

// Version 1 is F0, five 16-bit fields (connection id, destination, source, method, payload
// length), the payload and F7: 1 + 10 + 1 = 12 bytes besides the payload. Version 2 starts with
// F1, keeps the 16-bit connection id, widens the other four fields to 32 bits and ends in F8: 1 +
// 2 + 16 + 1 = 20. Numbers are big-endian, so destination 5 is 0005 or 00000005.
void tst_SendQueue::framesAsQueued_data()
{
    QTest::addColumn<bool>("useV2Frame");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("v1 empty") << false << QByteArray()
                              << QByteArray::fromHex("F00001000500021000"
                                                     "0000F7");
    QTest::newRow("v2 empty") << true << QByteArray()
                              << QByteArray::fromHex("F10001"
                                                     "00000005"
                                                     "00000002"
                                                     "00001000"
                                                     "00000000"
                                                     "F8");
    QTest::newRow("v1 three bytes") << false << QByteArray::fromHex("AABBCC")
                                    << QByteArray::fromHex("F00001000500021000"
                                                           "0003AABBCCF7");
    QTest::newRow("v2 three bytes") << true << QByteArray::fromHex("AABBCC")
                                    << QByteArray::fromHex("F10001"
                                                           "00000005"
                                                           "00000002"
                                                           "00001000"
                                                           "00000003AABBCC"
                                                           "F8");
}

void tst_SendQueue::framesAsQueued()
{
    QFETCH(bool, useV2Frame);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    cQueueProbe probe;
    // The spy records Send at the moment it is emitted, while Transmit waits for the event loop.
    // That is why one Send and no Transmit can be observed together below.
    QSignalSpy sends(&probe, &cConnectionBaseQt::Send);
    QVERIFY(probe.QueueMessage(Message(1, 5, 2, PARAMETER_BASE, payload), useV2Frame));
    QCOMPARE(sends.count(), 1);
    QCOMPARE(probe.mTransmits, 0); // never inside the caller
    QTRY_COMPARE(probe.mWritten.size(), 1);
    QCOMPARE(probe.mWritten.first().toHex(), frame.toHex());
    QCOMPARE(probe.mWritten.first().size(), payload.size() + (useV2Frame ? 20 : 12));
    QCOMPARE(probe.mFramesTransmitted, ULONG(1));
}

// The version-1 rows each overflow one 16-bit field: 65536 and 0x10000 are one above the largest
// value that fits, and 0x12345 is 74565. Version 2 has 32 bits for these fields and takes the same
// messages. The version-2 row is refused in both versions.
void tst_SendQueue::refusedFrames_data()
{
    QTest::addColumn<ULONG>("length");
    QTest::addColumn<ZK_NET_DATA_SCALE>("destination");
    QTest::addColumn<ZK_NET_DATA_SCALE>("method");
    QTest::addColumn<bool>("useV2Frame");
    // Whether the frame of the other version takes the same message.
    QTest::addColumn<bool>("otherTakesIt");
    QTest::newRow("v1 payload above 65535") << ULONG(65536) << ZK_NET_DATA_SCALE(5)
                                            << ZK_NET_DATA_SCALE(PARAMETER_BASE) << false << true;
    QTest::newRow("v1 32-bit destination") << ULONG(1) << ZK_NET_DATA_SCALE(0x10000)
                                           << ZK_NET_DATA_SCALE(PARAMETER_BASE) << false << true;
    QTest::newRow("v1 32-bit method")
        << ULONG(1) << ZK_NET_DATA_SCALE(5) << ZK_NET_DATA_SCALE(0x12345) << false << true;
    // Every version-2 receiver drops a longer payload as a damaged frame.
    QTest::newRow("v2 payload above its largest")
        << ULONG(ZKNET_FRAME_V2_MAX_PAYLOAD + 1) << ZK_NET_DATA_SCALE(5)
        << ZK_NET_DATA_SCALE(PARAMETER_BASE) << true << false;
}

void tst_SendQueue::refusedFrames()
{
    QFETCH(ULONG, length);
    QFETCH(ZK_NET_DATA_SCALE, destination);
    QFETCH(ZK_NET_DATA_SCALE, method);
    QFETCH(bool, useV2Frame);
    QFETCH(bool, otherTakesIt);
    cQueueProbe probe;
    cZKNetMessage message(length);
    std::memset(message.mData, 0x11, length);
    message.mConnectionId = 1;
    message.mDestination = destination;
    message.mSource = 2;
    message.mMethod = method;

    // Starts as true, so that only a QueueMessage that really returned false counts as a refusal.
    bool queued = true;
    const QStringList lines
        = CaptureTraceMessages([&] { queued = probe.QueueMessage(message, useV2Frame); });
    QVERIFY(!queued);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(QLatin1String("ERROR: ")));
    // The refusal must come before anything enters the queue; a partial frame left there would go
    // out with the next drain.
    QCOMPARE(probe.QueuedFrameCount(), 0);

    if (otherTakesIt) {
        // The same object is queued again, so a refusal must leave the message usable. In the
        // first row the version-2 frame has 65536 + 20 = 65556 bytes. The overheads are swapped
        // compared with framesAsQueued, because useV2Frame names the version that refused.
        QVERIFY(probe.QueueMessage(message, !useV2Frame));
        QTRY_COMPARE(probe.mWritten.size(), 1);
        QCOMPARE(ULONG(probe.mWritten.first().size()), length + (useV2Frame ? 12 : 20));
    } else {
        QCOMPARE(probe.QueueMessage(message, !useV2Frame), false);
    }
    // One byte less than refused is the largest payload a version-2 frame takes.
    if (useV2Frame) {
        message.SetLength(length - 1);
        QVERIFY(probe.QueueMessage(message, true));
        // The sum holds whether the frame still waits or has been written already.
        QCOMPARE(probe.QueuedFrameCount() + probe.mWritten.size(), 1);
    }
}

// A utility frame is E0, a 16-bit big-endian payload length, the payload and E7, four bytes more
// than its payload. 300 is 0x012C, a length that needs both bytes, which the short rows do not
// exercise.
void tst_SendQueue::utilityFrames_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("keep-alive") << QByteArray::fromHex("03") << QByteArray::fromHex("E0000103E7");
    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("E00000E7");
    QTest::newRow("hello") << QByteArray::fromHex("0103C879")
                           << QByteArray::fromHex("E000040103C879E7");
    const QByteArray big(300, '\x5A');
    QTest::newRow("300 bytes") << big
                               << QByteArray::fromHex("E0012C") + big + QByteArray::fromHex("E7");
}

void tst_SendQueue::utilityFrames()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    const auto *bytes = reinterpret_cast<const UBYTE *>(payload.constData());

    cQueueProbe probe;
    probe.QueueBytes(bytes, UWORD(payload.size()));
    QTRY_COMPARE(probe.mWritten.size(), 1);
    QCOMPARE(probe.mWritten.first().toHex(), frame.toHex());

    // Building the frame directly must give the same bytes as queuing it. The caller owns the
    // returned array, so it is copied for the comparison and then released with delete[].
    const sSendBuffer made = MakeUtilityFrame(bytes, UWORD(payload.size()));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(made.mFrame), made.mFrameLength).toHex(),
             frame.toHex());
    delete[] made.mFrame;
}

// The farewell is a utility frame with payload length 3 and the ASCII letters BYE (42 59 45).
void tst_SendQueue::byeFrame()
{
    QCOMPARE(MakeByeFrame().toHex(), QByteArray("e00003425945e7"));
}

// The thread is joined before the event loop runs, so the second and third message are queued
// while the first Send is still undelivered. One Send is enough for the three, because Transmit
// drains until the queue is empty.
void tst_SendQueue::burstFromAnotherThreadIsOneTransmit()
{
    cQueueProbe probe;
    QSignalSpy sends(&probe, &cConnectionBaseQt::Send);
    std::thread other([&] {
        for (UBYTE i = 1; i <= 3; ++i)
            probe.QueueMessage(Message(1, 5, 2, PARAMETER_BASE, QByteArray(1, char(i))), false);
    });
    other.join();
    QCOMPARE(sends.count(), 1);
    QTRY_COMPARE(probe.mWritten.size(), 3);
    // Gives a surplus Send the chance to arrive; without this the count of one could simply be
    // read too early.
    QCoreApplication::processEvents();
    QCOMPARE(probe.mTransmits, 1);
    // Index 11 is the first payload byte of a version-1 frame, after the start byte and five
    // 16-bit fields. The values 1, 2, 3 prove the order.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(probe.mWritten.at(i).at(11), char(i + 1));
}

void tst_SendQueue::queuedDuringDrainGetsItsOwnTransmit()
{
    cQueueProbe probe;
    std::thread late;
    std::atomic<bool> lateStarted {false};
    probe.mDuringDrain = [&] {
        late = std::thread([&] {
            lateStarted = true;
            // Blocks on the queue's lock until the drain is over.
            probe.QueueMessage(Message(1, 5, 2, PARAMETER_BASE, QByteArray(1, 'L')), false);
        });
        // The drain may go on only once the thread runs. From then on the held lock keeps its
        // frame out of this drain, whether the thread already waits or has yet to reach the lock.
        while (!lateStarted)
            std::this_thread::yield();
    };
    probe.QueueMessage(Message(1, 5, 2, PARAMETER_BASE, QByteArray(1, 'E')), false);
    QTRY_COMPARE(probe.mWritten.size(), 2);
    // The frame can be written before the thread has returned from QueueMessage, so the join is
    // still needed; destroying a joinable std::thread ends the program.
    late.join();
    // The late frame must cause a Send of its own. If the first one were still taken as pending at
    // that point, 'L' would stay in the queue.
    QCOMPARE(probe.mTransmits, 2);
    QCOMPARE(probe.mWritten.at(0).at(11), 'E');
    QCOMPARE(probe.mWritten.at(1).at(11), 'L');
}

// No event loop runs between queuing and reset, so five version-2 frames of 100 + 20 bytes are
// still waiting when the probe is destroyed.
void tst_SendQueue::destructionDropsQueuedFrames()
{
    int transmits = 0;
    auto probe = std::make_unique<cQueueProbe>(&transmits);
    for (int i = 0; i < 5; ++i)
        probe->QueueMessage(Message(1, 5, 2, PARAMETER_BASE, QByteArray(100, 'x')), true);
    QCOMPARE(probe->QueuedFrameCount(), 5);
    probe.reset(); // frees all five (the leak checker watches)
    QCoreApplication::processEvents(); // the pending Send went with the object
    QCOMPARE(transmits, 0);
}

void tst_SendQueue::takeFromEmptyQueue()
{
    cQueueProbe probe;
    cFrameBuffer frames;
    // Reserve gives the room and Commit makes the bytes count, so the buffer is not empty when it
    // is handed to the queue.
    std::memcpy(frames.Reserve(3), "abc", 3);
    frames.Commit(3);
    probe.LockSendQueue();
    QVERIFY(!probe.TakeQueuedFrames(frames));
    probe.UnlockSendQueue();
    // What the buffer held before is dropped, not sent.
    QVERIFY(frames.Empty());
    QCOMPARE(frames.ByteCount(), size_t(0));
}

// The tests need a QCoreApplication for its event loop, but no display.
QTEST_GUILESS_MAIN(tst_SendQueue)
#include "tst_sendqueue.moc"
