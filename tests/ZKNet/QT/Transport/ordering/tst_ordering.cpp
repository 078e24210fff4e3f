#include "TraceCapture.h"
#include "TransportTestKit.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTCPConnection.h"
#include "ZKNetTrace.h"

#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr UWORD kFirstId = 30;
constexpr int kSenders = 4;
constexpr int kMessagesPerSender = 2500;
// Payload sizes taken in turn: tiny, small, medium and large messages, so that
// frames of every pool size and frames split over several reads follow each
// other. Even if nothing were delivered until the end, the router's pools
// would hold them all.
constexpr int kSizes[] = {4, 10, 200, 1280, 2500};
// A sender waits while its connection has more than this queued, far below
// the queue's limit.
constexpr ULONG kSenderBacklog = 512 * 1024;

UBYTE Filler(int sender, int sequence, int index)
{
    return UBYTE(sender * 31 + sequence * 7 + index);
}

// Payload: sender, sequence number (16 bits), then filler bytes derived from both.
cZKNetMessage Numbered(UWORD via, ZK_NET_DATA_SCALE destination, int sender, int sequence)
{
    const int size = kSizes[(sequence + sender) % int(std::size(kSizes))];
    QByteArray payload(size, '\0');
    payload[0] = char(sender);
    payload[1] = char(sequence >> 8);
    payload[2] = char(sequence & 0xFF);
    for (int i = 3; i < size; ++i)
        payload[i] = char(Filler(sender, sequence, i));
    return MakeMessage(via, destination, ZK_NET_DATA_SCALE(100 + sender),
                       PARAMETER_BASE + ZK_NET_DATA_SCALE(sequence % 3), payload);
}

// What is wrong with the messages that arrived on connection id: empty when
// every sender's messages are all there, whole, each once and in its order.
QString CheckArrivals(const std::vector<cZKNetMessage> &messages, UWORD id)
{
    std::vector<int> next(kSenders, 0);
    for (const cZKNetMessage &message : messages) {
        if (message.mConnectionId != id)
            continue;
        if (message.mLength < 3)
            return QStringLiteral("a message of %1 bytes").arg(message.mLength);
        const int sender = message.mData[0];
        const int sequence = (message.mData[1] << 8) | message.mData[2];
        if (sender >= kSenders)
            return QStringLiteral("unknown sender %1").arg(sender);
        if (sequence != next[size_t(sender)])
            return QStringLiteral("sender %1: message %2 arrived where %3 was due")
                .arg(sender)
                .arg(sequence)
                .arg(next[size_t(sender)]);
        ++next[size_t(sender)];
        const int size = kSizes[(sequence + sender) % int(std::size(kSizes))];
        if (int(message.mLength) != size
            || message.mMethod != PARAMETER_BASE + ZK_NET_DATA_SCALE(sequence % 3)
            || message.mSource != ZK_NET_DATA_SCALE(100 + sender))
            return QStringLiteral("sender %1, message %2: %3 bytes, method %4")
                .arg(sender)
                .arg(sequence)
                .arg(message.mLength)
                .arg(message.mMethod);
        for (int i = 3; i < size; ++i) {
            if (message.mData[i] != Filler(sender, sequence, i))
                return QStringLiteral("sender %1, message %2: byte %3 damaged")
                    .arg(sender)
                    .arg(sequence)
                    .arg(i);
        }
    }
    for (int sender = 0; sender < kSenders; ++sender) {
        if (next[size_t(sender)] != kMessagesPerSender)
            return QStringLiteral("sender %1: %2 of %3 messages arrived")
                .arg(sender)
                .arg(next[size_t(sender)])
                .arg(kMessagesPerSender);
    }
    return QString();
}

// Pools of a few hundred kilobytes: each holds a small part of what the
// senders send together.
sMessagePoolConfig CappedPools()
{
    sMessagePoolConfig pools = cTestKernel::SmallPools();
    pools.mSmallMaximum = 2048;
    pools.mMediumMaximum = 64;
    pools.mLargeByteCap = 256 * 1024;
    return pools;
}

// The tags (first payload bytes) of the recorder's messages, in arrival order.
QByteArray Tags(cMessageRecorder &recorder)
{
    QByteArray tags;
    for (const cZKNetMessage &message : recorder.Messages()) {
        if (message.mLength >= 1)
            tags.append(char(message.mData[0]));
    }
    return tags;
}

} // namespace

class tst_Ordering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messagesFromSeveralThreadsArriveInOrder_data();
    void messagesFromSeveralThreadsArriveInOrder();
    void badDestinationAmongTheFramesOfOneRead_data();
    void badDestinationAmongTheFramesOfOneRead();
};

void tst_Ordering::messagesFromSeveralThreadsArriveInOrder_data()
{
    QTest::addColumn<bool>("version2");
    QTest::addColumn<bool>("toAcceptingSide");
    QTest::addColumn<bool>("poolsCapped");
    QTest::newRow("version 2, to the accepting side") << true << true << false;
    QTest::newRow("version 2, to the connecting side") << true << false << false;
    QTest::newRow("version 1, to the accepting side") << false << true << false;
    // Pools that hold a small part of what is sent, and nothing delivered
    // until the connection has stopped reading: the senders wait, nothing is
    // dropped.
    QTest::newRow("version 2, pools far smaller") << true << true << true;
    QTest::newRow("version 1, pools far smaller") << false << false << true;
}

void tst_Ordering::messagesFromSeveralThreadsArriveInOrder()
{
    QFETCH(bool, version2);
    QFETCH(bool, toAcceptingSide);
    QFETCH(bool, poolsCapped);

    cTestKernel::sOptions options = cTestKernel::Bare();
    if (poolsCapped)
        options.mPools = CappedPools();
    cTestKernel kernel {options};
    auto capture = std::make_unique<cTraceCapture>();
    cMessageRecorder recorder("Recorder");
    cTCPConnection::SetGrantsV2Requests(version2);
    auto restore = qScopeGuard([] { cTCPConnection::SetGrantsV2Requests(true); });
    cTestNetworkManager manager(kFirstId, 4);
    QVERIFY(manager.Listen());
    const UWORD client = manager.Connect("127.0.0.1", manager.ServerPort());
    QVERIFY(client != ZK_NET_NO_CONNECTION);
    QVERIFY(WaitFor([&] { return manager.AcceptedIds().size() == 1; }));
    const UWORD server = manager.AcceptedIds().first();
    // The hello exchange (and the version-2 answer, when granted) is over.
    QVERIFY(WaitFor([&] {
        const QList<UWORD> udp = manager.NewUDPConnections();
        return udp.contains(client) && udp.contains(server);
    }));
    QVERIFY(WaitFor([&] {
        return !version2
            || (manager.Controller(client)->UsesV2Messages()
                && manager.Controller(server)->UsesV2Messages());
    }));
    QCOMPARE(manager.Controller(client)->UsesV2Messages(), version2);

    const UWORD from = toAcceptingSide ? client : server;
    const UWORD to = toAcceptingSide ? server : client;
    cConnectionThreadControllerBase *sending = manager.Controller(from);
    std::atomic<int> refused {0};
    std::atomic<bool> go {false};
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([&, sender] {
            while (!go)
                std::this_thread::yield();
            for (int sequence = 0; sequence < kMessagesPerSender; ++sequence) {
                while (sending->QueuedTCPBytes() > kSenderBacklog)
                    std::this_thread::yield();
                if (!sending->SendMessageTCP(
                        Numbered(from, recorder.GetHandle(), sender, sequence)))
                    ++refused;
            }
        });
    }
    go = true;
    bool held = true;
    bool stayedHeld = true;
    unsigned long long droppedWhileHeld = 0;
    if (poolsCapped) {
        // Nothing is delivered yet: the pools fill up to the hold level, and
        // stay there however long the senders go on.
        held = WaitFor([&] { return kernel.Router().IsReceiveHeld(); }, 30000);
        QThread::msleep(200);
        stayedHeld = kernel.Router().IsReceiveHeld();
        droppedWhileHeld = kernel.Router().GetDroppedMessageCount(recorder.GetHandle());
    }
    const bool allArrived
        = WaitFor([&] { return recorder.Count() >= kSenders * kMessagesPerSender; }, 120000);
    for (std::thread &thread : senders)
        thread.join();
    const QByteArray trace = capture->Text();
    capture.reset();
    QVERIFY(held);
    QVERIFY(stayedHeld);
    QCOMPARE(droppedWhileHeld, 0ull);
    QCOMPARE(refused.load(), 0);
    QVERIFY2(allArrived, qPrintable(QStringLiteral("%1 messages arrived").arg(recorder.Count())));
    const std::vector<cZKNetMessage> messages = recorder.Messages();
    QCOMPARE(int(messages.size()), kSenders * kMessagesPerSender);
    const QString fault = CheckArrivals(messages, to);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(kernel.Router().GetDroppedMessageCount(recorder.GetHandle()), 0ull);
    QVERIFY(!kernel.Router().IsReceiveHeld());
    QVERIFY2(!trace.contains("Pools Full"), trace.left(2000).constData());
}

void tst_Ordering::badDestinationAmongTheFramesOfOneRead_data()
{
    QTest::addColumn<QByteArray>("tags");
    // 'x' is a frame for a handle beyond the largest, 'L' a long payload that
    // changes hands on its way to the router.
    QTest::newRow("in the middle") << QByteArray("aLxb");
    QTest::newRow("first") << QByteArray("xaLb");
    QTest::newRow("last") << QByteArray("aLbx");
    QTest::newRow("only") << QByteArray("x");
}

void tst_Ordering::badDestinationAmongTheFramesOfOneRead()
{
    QFETCH(QByteArray, tags);
    constexpr UWORD kConnectionId = 13;
    ResetPeerErrorLines(kConnectionId);
    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder recorder("Recorder");
    cLoopbackPair pair;
    QVERIFY(pair.IsConnected());
    cTCPConnection connection(pair.mLocal, kConnectionId);

    QByteArray bytes;
    QByteArray expected;
    for (const char tag : tags) {
        QByteArray payload(tag == 'L' ? 3000 : 1, tag);
        for (int i = 1; i < payload.size(); ++i)
            payload[i] = char(i * 13);
        const ZK_NET_DATA_SCALE destination
            = tag == 'x' ? ZKNET_MAX_HANDLE + 10 : recorder.GetHandle();
        bytes += FrameV2(MakeMessage(99, destination, 7, PARAMETER_BASE, payload));
        if (tag != 'x')
            expected.append(tag);
    }
    // A marker after them all shows that everything before it was handled.
    bytes += FrameV2(MakeMessage(99, recorder.GetHandle(), 7, PARAMETER_BASE, "M"));
    expected.append('M');

    const QStringList lines = CaptureTraceMessages([&] {
        pair.mPeer->write(bytes); // one write: the frames arrive together
        WaitFor([&] { return Tags(recorder).endsWith('M'); });
    });
    QCOMPARE(Tags(recorder), expected);
    for (const cZKNetMessage &message : recorder.Messages()) {
        QCOMPARE(message.mConnectionId, kConnectionId);
        if (message.mData[0] != 'L')
            continue;
        QCOMPARE(message.mLength, ULONG(3000));
        for (int i = 1; i < 3000; ++i)
            QCOMPARE(message.mData[i], UBYTE(i * 13));
    }
    QVERIFY2(lines.filter(QStringLiteral("Invalid Handle")).size() == 1,
             qPrintable(lines.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_Ordering)
#include "tst_ordering.moc"
