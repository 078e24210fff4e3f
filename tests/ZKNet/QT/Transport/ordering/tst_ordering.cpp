#include "TransportTestKit.h"
#include "ZKNetTCPConnection.h"

#include <QtTest/QtTest>

#include <atomic>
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

} // namespace

class tst_Ordering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messagesFromSeveralThreadsArriveInOrder_data();
    void messagesFromSeveralThreadsArriveInOrder();
};

void tst_Ordering::messagesFromSeveralThreadsArriveInOrder_data()
{
    QTest::addColumn<bool>("version2");
    QTest::addColumn<bool>("toAcceptingSide");
    QTest::newRow("version 2, to the accepting side") << true << true;
    QTest::newRow("version 2, to the connecting side") << true << false;
    QTest::newRow("version 1, to the accepting side") << false << true;
}

void tst_Ordering::messagesFromSeveralThreadsArriveInOrder()
{
    QFETCH(bool, version2);
    QFETCH(bool, toAcceptingSide);

    cTestKernel kernel {cTestKernel::Bare()};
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
    const bool allArrived
        = WaitFor([&] { return recorder.Count() >= kSenders * kMessagesPerSender; }, 120000);
    for (std::thread &thread : senders)
        thread.join();
    QCOMPARE(refused.load(), 0);
    QVERIFY2(allArrived, qPrintable(QStringLiteral("%1 messages arrived").arg(recorder.Count())));
    const std::vector<cZKNetMessage> messages = recorder.Messages();
    QCOMPARE(int(messages.size()), kSenders * kMessagesPerSender);
    const QString fault = CheckArrivals(messages, to);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(tst_Ordering)
#include "tst_ordering.moc"
