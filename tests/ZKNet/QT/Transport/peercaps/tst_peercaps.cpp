#include "NetworkTestKit.h"
#include "TraceCapture.h"
#include "ZKNetConnectionBaseQt.h"
#include "ZKNetLimits.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTCPConnection.h"
#include "ZKNetUtilityMessages.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>
#include <string>

// A hostile peer against the system's accepting side: it says hello, then
// asks for more than a connection may hold and never reads what this side
// sends back. Its connection must be closed as lost (no farewell), with one
// error line, and what it held must not outgrow the cap. A peer that only
// sends without end is held back by TCP, losing nothing.
namespace {

QHostAddress Address(int n)
{
    return QHostAddress(QStringLiteral("127.0.68.%1").arg(n));
}

// A net object with one parameter that notes, when a connection closes, how
// many subscriptions and delete-list entries that connection held on it.
class cCappedTarget : public cNetObject
{
public:
    explicit cCappedTarget(cEventLog &log)
        : cNetObject("target", 1, false, false)
        , mLog(log)
    { }
    ~cCappedTarget() override { Unregister(); }
    void ConnectionClosed(UWORD connectionId, bool flag) override
    {
        ULONG subscriptions = 0;
        for (const sInformListEntry *entry = GetInformList(0); entry; entry = entry->mNext)
            subscriptions += entry->mConnectionId == connectionId ? 1 : 0;
        ULONG entries = 0;
        for (const sDeleteListEntry *entry = GetDeleteList(); entry; entry = entry->mNext)
            entries += entry->mConnectionId == connectionId ? 1 : 0;
        mLog.Add(QStringLiteral("closed %1 %2 held %3 %4")
                     .arg(connectionId)
                     .arg(flag ? QStringLiteral("lost") : QStringLiteral("requested"))
                     .arg(subscriptions)
                     .arg(entries));
        cNetObject::ConnectionClosed(connectionId, flag);
    }

private:
    cEventLog &mLog;
};

} // namespace

class tst_PeerCaps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void peerOverACapIsClosedAsLost_data();
    void peerOverACapIsClosedAsLost();
    void endlessSenderWaitsInTcp();
};

void tst_PeerCaps::peerOverACapIsClosedAsLost_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("method");
    QTest::addColumn<ULONG>("cap");
    QTest::addColumn<QString>("errorText");
    QTest::newRow("subscriptions")
        << 1 << int(M_OBJECT_ADD_TO_INFORM_LIST) << ZKNET_MAX_PEER_SUBSCRIPTIONS
        << QStringLiteral("subscriptions");
    QTest::newRow("delete-list entries")
        << 2 << int(M_OBJECT_ADD_TO_DELETE_LIST) << ZKNET_MAX_PEER_DELETE_ENTRIES
        << QStringLiteral("delete-list entries");
}

void tst_PeerCaps::peerOverACapIsClosedAsLost()
{
    QFETCH(int, address);
    QFETCH(int, method);
    QFETCH(ULONG, cap);
    QFETCH(QString, errorText);
    cTestKernel kernel {cTestKernel::Bare()};
    cEventLog log;
    cCappedTarget target(log);
    QVERIFY(target.GetHandle() <= 0xFFFF);
    cManagerScope manager(ZKNET_LOST_COMMS_TICK_MS, false);
    cServerThread server(Address(address));
    QVERIFY(server.IsListening());

    QTcpSocket peer;
    peer.setReadBufferSize(1); // reads nothing more than it must
    peer.connectToHost(Address(address), ZKNET_TCP_PORT);
    QVERIFY(peer.waitForConnected(5000));
    peer.write(UtilityFrame(QByteArray::fromHex("01030000")));
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(1));

    // One message more than the cap, each from another handle of the peer.
    QByteArray stream;
    for (ULONG i = 0; i <= cap; ++i) {
        const UWORD handle = UWORD(i + 1);
        QByteArray payload;
        if (method == M_OBJECT_ADD_TO_INFORM_LIST) {
            // Connection id (filled in by the receiver), subscriber handle, its
            // method, the parameter's method, datagram and sync flags.
            payload = QByteArray::fromHex("0000");
            payload.append(char(handle >> 8)).append(char(handle & 0xFF));
            payload.append(QByteArray::fromHex("1000"
                                               "1000"
                                               "0000"));
        }
        stream.append(FrameV1(
            MakeMessage(0, target.GetHandle(), handle, ZK_NET_DATA_SCALE(method), payload)));
    }
    QStringList lines;
    lines = CaptureTraceMessages([&] {
        peer.write(stream);
        WaitFor(
            [&] {
                PumpRouter();
                return log.Has(QStringLiteral("closed 1 lost held %1 0").arg(cap))
                    || log.Has(QStringLiteral("closed 1 lost held 0 %1").arg(cap));
            },
            60000);
    });
    const QStringList events = log.Names();
    const QString expected = method == M_OBJECT_ADD_TO_INFORM_LIST
        ? QStringLiteral("closed 1 lost held %1 0").arg(cap)
        : QStringLiteral("closed 1 lost held 0 %1").arg(cap);
    QVERIFY2(events.contains(expected), qPrintable(events.join(QLatin1Char(' '))));
    QCOMPARE(int(lines.filter(errorText).size()), 1);
    QCOMPARE(int(lines.filter(QStringLiteral("closed as lost")).size()), 1);
    // Torn down without a farewell: the peer sees its connection end.
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
    peer.setReadBufferSize(0);
    QByteArray received;
    QVERIFY(WaitFor(
        [&] {
            received.append(peer.readAll());
            return peer.state() == QAbstractSocket::UnconnectedState;
        },
        10000));
    received.append(peer.readAll());
    QVERIFY(!received.endsWith(MakeByeFrame()));
}

namespace {

// The largest buffer the system may give one TCP socket for the direction
// (the third field of tcp_rmem or tcp_wmem); -1 when it cannot be read.
qint64 LargestTcpBuffer(const char *file)
{
    QFile limits {QString::fromLatin1(file)};
    if (!limits.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = limits.readAll().simplified().split(' ');
    bool ok = false;
    const qint64 largest = fields.size() == 3 ? fields.at(2).toLongLong(&ok) : -1;
    return ok ? largest : -1;
}

} // namespace

// A peer that sends without pause while nothing is delivered: the router's
// pools reach their hold level and the connection stops reading. What the
// peer gets off its hands then stays within the two sockets' system buffers,
// the connection's read buffer and the pools, however long it goes on. Once
// the router delivers again, every message arrives.
void tst_PeerCaps::endlessSenderWaitsInTcp()
{
    const qint64 receiveBuffer = LargestTcpBuffer("/proc/sys/net/ipv4/tcp_rmem");
    const qint64 sendBuffer = LargestTcpBuffer("/proc/sys/net/ipv4/tcp_wmem");
    if (receiveBuffer < 0 || sendBuffer < 0)
        QSKIP("the system's TCP buffer limits cannot be read");
    cTestKernel::sOptions options = cTestKernel::Bare();
    options.mPools.mLargeByteCap = 256 * 1024;
    cTestKernel kernel {options};
    cMessageRecorder recorder("Recorder");
    QVERIFY(recorder.GetHandle() <= 0xFFFF);
    cManagerScope manager(ZKNET_LOST_COMMS_TICK_MS, false);
    cServerThread server(Address(3));
    QVERIFY(server.IsListening());

    QTcpSocket peer;
    peer.setReadBufferSize(1);
    peer.connectToHost(Address(3), ZKNET_TCP_PORT);
    QVERIFY(peer.waitForConnected(5000));
    peer.write(UtilityFrame(QByteArray::fromHex("01030000")));
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(1));

    // Blocks of 32 messages of 30,000 bytes (each goes to the large pool).
    constexpr int kPerBlock = 32;
    QByteArray block;
    for (int i = 0; i < kPerBlock; ++i)
        block.append(FrameV1(MakeMessage(0, recorder.GetHandle(), 1, 0x1234,
                                         QByteArray(30000, char('a' + i % 26)))));
    const qint64 bound = receiveBuffer + sendBuffer + ZKNET_TCP_READ_BUFFER_SIZE
        + options.mPools.mLargeByteCap + block.size();
    // Far past the bound if nothing held the peer back.
    const qint64 most = 3 * bound;
    qint64 queued = 0;
    qint64 taken = 0;
    qint64 lastTaken = -1;
    QElapsedTimer sinceProgress;
    QElapsedTimer clock;
    clock.start();
    // The trace is captured while the peer sends and while the router
    // delivers, and let go before the checks (whose failures it would hide).
    auto capture = std::make_unique<cTraceCapture>();
    while (clock.elapsed() < 60000 && queued < most) {
        if (peer.bytesToWrite() < block.size()) {
            peer.write(block);
            queued += block.size();
        }
        peer.waitForBytesWritten(20);
        taken = queued - peer.bytesToWrite();
        if (taken != lastTaken) {
            lastTaken = taken;
            sinceProgress.start();
        } else if (sinceProgress.elapsed() > 1500 && kernel.Router().IsReceiveHeld()) {
            break; // held, the peer waits in TCP
        }
    }
    const bool held = kernel.Router().IsReceiveHeld();
    const unsigned long long droppedWhileHeld
        = kernel.Router().GetDroppedMessageCount(recorder.GetHandle());
    const UBYTE connectionsWhileHeld = NetworkGetNumberOfConnections();

    // Delivered again, the connection reads on: nothing it was sent is lost.
    const int sent = int(queued / block.size()) * kPerBlock;
    const bool arrived = WaitFor(
        [&] {
            peer.waitForBytesWritten(5);
            return recorder.Count() >= sent;
        },
        60000);
    const QByteArray trace = capture->Text();
    capture.reset();

    qInfo("the peer got %lld bytes off its hands while held (at most %lld)", taken, bound);
    QVERIFY2(taken <= bound,
             qPrintable(QStringLiteral("the peer got %1 bytes off its hands, more than %2")
                            .arg(taken)
                            .arg(bound)));
    QVERIFY(held);
    QCOMPARE(droppedWhileHeld, 0ull);
    QCOMPARE(connectionsWhileHeld, UBYTE(1));
    QVERIFY2(arrived,
             qPrintable(QStringLiteral("%1 of %2 messages").arg(recorder.Count()).arg(sent)));
    QCOMPARE(recorder.Count(), sent);
    QCOMPARE(kernel.Router().GetDroppedMessageCount(recorder.GetHandle()), 0ull);
    QVERIFY2(!trace.contains("Pools Full"), trace.left(2000).constData());
}

QTEST_GUILESS_MAIN(tst_PeerCaps)
#include "tst_peercaps.moc"
