/*
 * Drives one end of a loopback TCP pair as a cTCPConnection while the test plays the other end
 * with hand-made bytes, then compares bytes on the wire, recorded messages, signals and trace
 * lines. Connection and test share a thread, so queued frames leave and arriving bytes are
 * processed when a test waits, not when it sends; several tests depend on that. Arrival is proved
 * with marker messages placed after the bytes under test, and silence on the wire with a probe
 * hello queued behind whatever else was written. The last test instead joins two connections and
 * lets them negotiate the frame version between themselves.
 */
#include "TraceCapture.h"
#include "TransportTestKit.h"
#include "ZKNetLimits.h"
#include "ZKNetTCPConnection.h"
#include "ZKNetTrace.h"
#include "ZKNetUtilityMessages.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QtTest>

#include <memory>
#include <thread>

namespace {

// This value is also written out in expectations below: as "mConnectionId = 12" in the error texts
// and as the bytes 000C at the start of rewritten subscriptions. Changing it means changing those
// too.
constexpr UWORD kConnectionId = 12;

// A cTCPConnection on one end of a loopback pair; the test speaks raw bytes on
// the other end. Received messages reach the recorder through the router.
struct sFixture
{
    // A constructor cannot fail a test, so an unconnected pair leaves connection null. Tests
    // therefore check f.connection before using it.
    sFixture()
        : recorder("Recorder")
    {
        // A new connection under the id: its own allowance of error lines.
        ResetPeerErrorLines(kConnectionId);
        if (pair.IsConnected())
            connection = std::make_unique<cTCPConnection>(pair.mLocal, kConnectionId);
    }

    // Dereferences the peer socket without a check, so call it after f.connection has been
    // verified.
    QTcpSocket &Peer() { return *pair.mPeer; }
    void PeerWrites(const QByteArray &bytes) { Peer().write(bytes); }

    // A version-1 frame that the recorder receives: sent after the bytes under
    // test, its arrival shows that everything before it has been processed.
    QByteArray Marker(char tag = 'M')
    {
        // The recorder's handle is the target, 99 an arbitrary connection id and 7 the source. The
        // payload is the tag alone, which is what MarkerArrived looks for. Version 1 works here
        // even after the connection has switched, because both versions are accepted on receipt.
        return FrameV1(
            MakeMessage(99, recorder.GetHandle(), 7, PARAMETER_BASE, QByteArray(1, tag)));
    }
    bool MarkerArrived(char tag = 'M')
    {
        // Searches everything recorded so far, so a marker is found whatever came before or after
        // it. A one-byte message under test must not carry the tag of a marker in use, or it would
        // count as that marker.
        for (const cZKNetMessage &message : recorder.Messages()) {
            // The length is tested first because an empty message has no mData[0] to read.
            if (message.mLength == 1 && char(message.mData[0]) == tag)
                return true;
        }
        return false;
    }

    // What the connection writes up to (without) a hello with port 1 that is
    // queued now: everything queued before it.
    QByteArray WrittenBeforeProbe()
    {
        // The probe leaves through the same queue as the frames before it, so once it shows up
        // nothing older can still be on its way. An empty result then means that nothing was
        // written, without waiting out a fixed time.
        connection->SendHello(1);
        const QByteArray probe = UtilityFrame(QByteArray::fromHex("01030001"));
        QByteArray written;
        // Bytes are collected across calls, since a reply and the probe may arrive in separate
        // pieces.
        WaitFor([&] {
            written += Peer().readAll();
            return written.endsWith(probe);
        });
        // Without a probe the text prefix keeps the result from being empty, so a test that
        // expects silence fails instead of passing on a timeout.
        return written.endsWith(probe) ? written.chopped(probe.size()) : "(no probe) " + written;
    }

    // Members are destroyed in reverse order: the connection goes first, while its socket pair,
    // the recorder and the kernel still exist. Keep connection last.
    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder recorder;
    cLoopbackPair pair;
    std::unique_ptr<cTCPConnection> connection;
};

// Counts error lines and skips other trace output. Tests that compare the whole list instead also
// fail on an unexpected line of another kind.
int ErrorLines(const QStringList &lines)
{
    int count = 0;
    for (const QString &line : lines)
        count += line.startsWith(QLatin1String("ERROR: "));
    return count;
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name plus
// _data, calling the test once for each row. Tests build their own objects, so connection state
// does not carry over from one row to the next.
class tst_TCPConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendsUtilityMessages_data();
    void sendsUtilityMessages();
    void receivedUtilityMessages_data();
    void receivedUtilityMessages();
    void framesFollowTheNegotiatedVersion();
    void receivesBothVersionsAtAnyTime_data();
    void receivesBothVersionsAtAnyTime();
    void subscriptionsReferBackToTheConnection_data();
    void subscriptionsReferBackToTheConnection();
    void farewellFromThePeer();
    void requestedDisconnectDrainsTheQueueFirst();
    void requestedDisconnectIsBounded();
    void immediateDisconnect();
    void drainResumesWhenTheSocketCanWrite();
    void queueOverItsCapRefusesFrames();
    void hostileStreamCostsFewErrorLines();
    void hostileInputLeavesTheConnectionWorking_data();
    void hostileInputLeavesTheConnectionWorking();
    void twoConnectionsNegotiateVersion2();
};

// The kind is the utility type, the first payload byte in the expected frame. A frame is E0, a
// two-byte payload length, the payload and E7. For port 51321 = 0xC879 the payload is 01 03 C8 79,
// so the length is 0004. Kinds 3, 4 and 5 carry no port and ignore that column.
void tst_TCPConnection::sendsUtilityMessages_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("hello 51321") << 1 << 51321 << QByteArray::fromHex("E000040103C879E7");
    QTest::newRow("hello 0") << 1 << 0
                             << QByteArray::fromHex("E00004010300"
                                                    "00E7");
    QTest::newRow("hello acknowledge 51327")
        << 2 << 51327 << QByteArray::fromHex("E000040203C87FE7");
    QTest::newRow("hello acknowledge 65535")
        << 2 << 65535 << QByteArray::fromHex("E000040203FFFFE7");
    QTest::newRow("version-2 request") << 4 << 0 << QByteArray::fromHex("E000020403E7");
    QTest::newRow("version-2 acknowledge") << 5 << 0 << QByteArray::fromHex("E000020503E7");
    QTest::newRow("keep-alive") << 3 << 0 << QByteArray::fromHex("E0000103E7");
}

void tst_TCPConnection::sendsUtilityMessages()
{
    QFETCH(int, kind);
    QFETCH(int, port);
    QFETCH(QByteArray, frame);
    sFixture f;
    QVERIFY(f.connection);
    switch (kind) {
    case 1:
        f.connection->SendHello(UWORD(port));
        break;
    case 2:
        f.connection->SendHelloAck(UWORD(port));
        break;
    case 4:
        f.connection->SendType4();
        break;
    case 5:
        f.connection->SendType5();
        break;
    // Kind 3, the keep-alive, goes through the general SendUtilityMessage with a ready-made
    // payload, so this branch also covers that call.
    default: {
        const auto keepAlive = MakeKeepAlivePayload();
        f.connection->SendUtilityMessage(keepAlive.data(), UWORD(keepAlive.size()));
    }
    }
    QCOMPARE(ReadBytes(f.Peer(), int(frame.size())).toHex(), frame.toHex());
}

// Payloads are listed without their frame. Ports use -1 for "no signal" because 0 is a valid port
// that has to be reported. The reply is what the connection writes back by itself.
void tst_TCPConnection::receivedUtilityMessages_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("helloPort"); // -1: no HelloReceived
    QTest::addColumn<int>("ackPort"); // -1: no HelloAckReceived
    QTest::addColumn<bool>("usesV2");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error"); // the error line, empty for none

    QTest::newRow("hello") << QByteArray::fromHex("0103C879") << 51321 << -1 << false
                           << QByteArray() << QString();
    QTest::newRow("hello, other version")
        << QByteArray::fromHex("0102C879") << -1 << -1 << false << QByteArray() << QString();
    QTest::newRow("hello acknowledge, port 0")
        << QByteArray::fromHex("02030000") << -1 << 0 << false << QByteArray() << QString();
    // A foreign version costs an error line in an acknowledge, while the same mismatch in a hello
    // or a version-2 request is dropped silently.
    QTest::newRow("hello acknowledge, other version")
        << QByteArray::fromHex("0202C879") << -1 << -1 << false << QByteArray()
        << QStringLiteral("ERROR: CONNECTION HELLO received with version: 2");
    // The request has two effects: the connection switches its own sending to version 2 and
    // answers with the acknowledge. The acknowledge, tested further down, switches without an
    // answer, so the exchange ends there.
    QTest::newRow("version-2 request") << QByteArray::fromHex("0403") << -1 << -1 << true
                                       << QByteArray::fromHex("E000020503E7") << QString();
    QTest::newRow("version-2 request, other version")
        << QByteArray::fromHex("0402") << -1 << -1 << false << QByteArray() << QString();
    QTest::newRow("version-2 acknowledge, any version byte")
        << QByteArray::fromHex("0500") << -1 << -1 << true << QByteArray() << QString();
    QTest::newRow("keep-alive") << QByteArray::fromHex("03") << -1 << -1 << false << QByteArray()
                                << QString();
    QTest::newRow("BYE and a NUL is no farewell")
        << QByteArray::fromHex("42594500") << -1 << -1 << false << QByteArray() << QString();
    QTest::newRow("unknown type") << QByteArray::fromHex("7F0102") << -1 << -1 << false
                                  << QByteArray() << QString();
    QTest::newRow("empty") << QByteArray() << -1 << -1 << false << QByteArray()
                           << QStringLiteral("ERROR: Empty utility message ignored, "
                                             "mConnectionId = 12");
    // Hello and acknowledge need four bytes: type, version and a two-byte port. The version-2
    // request needs two, type and version. Shorter ones must be dropped before the absent bytes
    // are read.
    QTest::newRow("one-byte hello")
        << QByteArray::fromHex("01") << -1 << -1 << false << QByteArray()
        << QStringLiteral("ERROR: Utility message of type 1 ignored: 1 bytes, needs 4, "
                          "mConnectionId = 12");
    QTest::newRow("three-byte hello acknowledge")
        << QByteArray::fromHex("0203C8") << -1 << -1 << false << QByteArray()
        << QStringLiteral("ERROR: Utility message of type 2 ignored: 3 bytes, needs 4, "
                          "mConnectionId = 12");
    QTest::newRow("one-byte version-2 request")
        << QByteArray::fromHex("04") << -1 << -1 << false << QByteArray()
        << QStringLiteral("ERROR: Utility message of type 4 ignored: 1 bytes, needs 2, "
                          "mConnectionId = 12");
}

// The spies must exist before the peer writes, or an early signal would be missed. The marker
// follows the message in the same stream, so once it is recorded the message has been dealt with,
// and the checks that something did not happen are meaningful.
void tst_TCPConnection::receivedUtilityMessages()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, helloPort);
    QFETCH(int, ackPort);
    QFETCH(bool, usesV2);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    sFixture f;
    QVERIFY(f.connection);
    QSignalSpy hellos(f.connection.get(), &cTCPConnection::HelloReceived);
    QSignalSpy acks(f.connection.get(), &cTCPConnection::HelloAckReceived);

    bool arrived = false;
    const QStringList lines = CaptureTraceMessages([&] {
        f.PeerWrites(UtilityFrame(payload) + f.Marker());
        arrived = WaitFor([&] { return f.MarkerArrived(); });
    });
    QVERIFY(arrived);
    // Compares the complete trace, so a row without an error also requires that nothing at all was
    // traced.
    QCOMPARE(lines, error.isEmpty() ? QStringList() : QStringList {error});
    QCOMPARE(hellos.count(), helloPort < 0 ? 0 : 1);
    if (helloPort >= 0)
        QCOMPARE(hellos.first().first().value<ushort>(), ushort(helloPort));
    QCOMPARE(acks.count(), ackPort < 0 ? 0 : 1);
    if (ackPort >= 0)
        QCOMPARE(acks.first().first().value<ushort>(), ushort(ackPort));
    QCOMPARE(f.connection->mUsesV2Messages.load(), usesV2);
    // This queues a hello of its own towards the peer, which does not touch the hellos spy: that
    // one counts hellos received by the connection.
    QCOMPARE(f.WrittenBeforeProbe().toHex(), reply.toHex());
    // Whatever it was, the connection still reads and writes.
    QVERIFY(!f.connection->mClosing);
}

// The same message goes out before and after the switch. Its three payload bytes make 12 + 3 = 15
// bytes in version 1 and 20 + 3 = 23 in version 2, where target, source, method and length take
// four bytes instead of two.
void tst_TCPConnection::framesFollowTheNegotiatedVersion()
{
    sFixture f;
    QVERIFY(f.connection);
    const cZKNetMessage message
        = MakeMessage(3, 5, 6, PARAMETER_BASE + 1, QByteArray::fromHex("010203"));
    f.connection->SendZKNetMessage(message);
    QCOMPARE(ReadBytes(f.Peer(), 15).toHex(), FrameV1(message).toHex());

    // An acknowledge is used rather than a request, because a request would make the connection
    // write a reply ahead of the frame that is read next.
    f.PeerWrites(UtilityFrame(QByteArray::fromHex("0503")));
    QTRY_VERIFY(f.connection->mUsesV2Messages);
    f.connection->SendZKNetMessage(message);
    QCOMPARE(ReadBytes(f.Peer(), 23).toHex(), FrameV2(message).toHex());
}

void tst_TCPConnection::receivesBothVersionsAtAnyTime_data()
{
    QTest::addColumn<bool>("v2Frame");
    QTest::addColumn<bool>("usesV2");
    QTest::newRow("v1 frame on a v1 connection") << false << false;
    QTest::newRow("v2 frame on a v1 connection") << true << false;
    QTest::newRow("v1 frame on a v2 connection") << false << true;
    QTest::newRow("v2 frame on a v2 connection") << true << true;
}

void tst_TCPConnection::receivesBothVersionsAtAnyTime()
{
    QFETCH(bool, v2Frame);
    QFETCH(bool, usesV2);
    sFixture f;
    QVERIFY(f.connection);
    // Set directly instead of negotiated, so that the four combinations of frame and connection
    // version differ in nothing else.
    f.connection->mUsesV2Messages = usesV2;
    // The frame's own connection id (55) is replaced by the connection's.
    const cZKNetMessage sent = MakeMessage(55, f.recorder.GetHandle(), 0x4321, PARAMETER_BASE + 2,
                                           QByteArray::fromHex("AABB"));
    f.PeerWrites(v2Frame ? FrameV2(sent) : FrameV1(sent));
    QTRY_COMPARE(f.recorder.Count(), 1);
    const cZKNetMessage received = f.recorder.Messages().front();
    QCOMPARE(received.mConnectionId, kConnectionId);
    QCOMPARE(received.mSource, ZK_NET_DATA_SCALE(0x4321));
    QCOMPARE(received.mMethod, ZK_NET_DATA_SCALE(PARAMETER_BASE + 2));
    QCOMPARE(Payload(received).toHex(), QByteArray("aabb"));
}

// A subscription starts with a two-byte connection id, here 5, which is replaced by 12 (000C) so
// that it points back to this connection. The rest passes unchanged. With 16-bit fields a
// subscribe takes 2 + 3 * 2 + 2 = 10 bytes, with 32-bit fields 2 + 3 * 4 + 2 = 16. An unsubscribe
// lacks the last two single bytes: 8 or 14.
void tst_TCPConnection::subscriptionsReferBackToTheConnection_data()
{
    QTest::addColumn<bool>("usesV2");
    QTest::addColumn<uint>("method");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("posted"); // empty: dropped with an error line

    const QByteArray subscribe16 = QByteArray::fromHex("0005"
                                                       "0009"
                                                       "1001"
                                                       "1002"
                                                       "00"
                                                       "01");
    const QByteArray subscribe32 = QByteArray::fromHex("0005"
                                                       "00000009"
                                                       "00001001"
                                                       "00001002"
                                                       "00"
                                                       "01");
    QTest::newRow("subscribe, 16-bit") << false << uint(M_OBJECT_ADD_TO_INFORM_LIST) << subscribe16
                                       << QByteArray::fromHex("000C") + subscribe16.mid(2);
    QTest::newRow("subscribe, 32-bit") << true << uint(M_OBJECT_ADD_TO_INFORM_LIST) << subscribe32
                                       << QByteArray::fromHex("000C") + subscribe32.mid(2);
    QTest::newRow("unsubscribe, 16-bit")
        << false << uint(M_OBJECT_REMOVE_FROM_INFORM_LIST) << subscribe16.left(8)
        << QByteArray::fromHex("000C") + subscribe16.mid(2, 6);
    QTest::newRow("unsubscribe, 32-bit")
        << true << uint(M_OBJECT_REMOVE_FROM_INFORM_LIST) << subscribe32.left(14)
        << QByteArray::fromHex("000C") + subscribe32.mid(2, 12);
    QTest::newRow("short subscribe, 16-bit")
        << false << uint(M_OBJECT_ADD_TO_INFORM_LIST) << subscribe16.left(9) << QByteArray();
    // The field width follows the connection's version, so these 10 bytes fall short of the 16
    // needed and the message is dropped.
    QTest::newRow("16-bit subscribe on a 32-bit connection")
        << true << uint(M_OBJECT_ADD_TO_INFORM_LIST) << subscribe16 << QByteArray();
    QTest::newRow("one-byte unsubscribe")
        << false << uint(M_OBJECT_REMOVE_FROM_INFORM_LIST) << QByteArray(1, '\x05') << QByteArray();
    QTest::newRow("empty subscribe")
        << false << uint(M_OBJECT_ADD_TO_INFORM_LIST) << QByteArray() << QByteArray();
    // The length check and the id rewrite apply to the two subscription methods alone; another
    // method may carry a single byte and keeps it.
    QTest::newRow("other method, one byte")
        << false << uint(PARAMETER_BASE) << QByteArray(1, '\x05') << QByteArray(1, '\x05');
}

void tst_TCPConnection::subscriptionsReferBackToTheConnection()
{
    QFETCH(bool, usesV2);
    QFETCH(uint, method);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, posted);
    sFixture f;
    QVERIFY(f.connection);
    f.connection->mUsesV2Messages = usesV2;

    bool arrived = false;
    const QStringList lines = CaptureTraceMessages([&] {
        // The frame is version 1 even in the 32-bit rows, which shows that the payload layout
        // depends on mUsesV2Messages and not on the frame that carried it.
        f.PeerWrites(FrameV1(MakeMessage(1, f.recorder.GetHandle(), 3, method, payload))
                     + f.Marker());
        arrived = WaitFor([&] { return f.MarkerArrived(); });
    });
    QVERIFY(arrived);
    const std::vector<cZKNetMessage> messages = f.recorder.Messages();
    if (posted.isEmpty()) {
        QCOMPARE(messages.size(), size_t(1)); // the marker only
        QCOMPARE(ErrorLines(lines), 1);
        QVERIFY(lines.first().startsWith(QLatin1String("ERROR: Subscription message")));
    } else {
        // Both messages came over one stream, so the subscription is recorded ahead of the marker.
        QCOMPARE(messages.size(), size_t(2));
        QCOMPARE(messages.front().mConnectionId, kConnectionId);
        QCOMPARE(Payload(messages.front()).toHex(), posted.toHex());
        QCOMPARE(lines, QStringList());
    }
}

// The connection answers a farewell with its own, once, and signals the disconnect once. A second
// farewell in the same chunk must cause neither again.
void tst_TCPConnection::farewellFromThePeer()
{
    sFixture f;
    QVERIFY(f.connection);
    QSignalSpy disconnected(f.connection.get(), &cTCPConnection::TCPConnectionDisconnected);
    const QByteArray bye = MakeByeFrame();
    // A frame before the farewell counts; nothing after it is processed, in the
    // same chunk or later.
    f.PeerWrites(f.Marker('A') + bye + f.Marker('B') + bye);
    // Waiting for the answer also gives the connection the chance to process the chunk, so the
    // flags and the signal count can be checked right after it.
    QCOMPARE(ReadBytes(f.Peer(), bye.size()).toHex(), bye.toHex());
    QVERIFY(f.connection->mByeReceived);
    QVERIFY(f.connection->mByeSent);
    QCOMPARE(disconnected.count(), 1);
    f.PeerWrites(f.Marker('C'));
    QCOMPARE(ReadFor(f.Peer(), 100), QByteArray()); // exactly one farewell
    QVERIFY(f.MarkerArrived('A'));
    QVERIFY(!f.MarkerArrived('B'));
    QVERIFY(!f.MarkerArrived('C'));
    QCOMPARE(disconnected.count(), 1);

    // Nothing is queued after the farewell.
    f.connection->SendZKNetMessage(MakeMessage(1, 2, 3, PARAMETER_BASE, QByteArray(1, 'x')));
    f.connection->SendHello(5);
    f.connection->SendType4();
    // The three sends above are refused rather than parked: a frame left in the queue could follow
    // the farewell onto the wire.
    QCOMPARE(f.connection->QueuedFrameCount(), 0);
}

// Disconnect(false) writes out the queue, then the farewell, and signals before it returns, so the
// count is checked without waiting. The order on the wire must be a, b, c, farewell.
void tst_TCPConnection::requestedDisconnectDrainsTheQueueFirst()
{
    sFixture f;
    QVERIFY(f.connection);
    QSignalSpy disconnected(f.connection.get(), &cTCPConnection::TCPConnectionDisconnected);
    QByteArray expected;
    for (char tag = 'a'; tag <= 'c'; ++tag) {
        const cZKNetMessage message = MakeMessage(1, 2, 3, PARAMETER_BASE, QByteArray(1, tag));
        f.connection->SendZKNetMessage(message);
        expected += FrameV1(message);
    }
    // Nothing has been written yet: the queue's Transmit has not run.
    f.connection->Disconnect(false);
    expected += MakeByeFrame();
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(f.connection->mByeSent);

    f.connection->SendZKNetMessage(MakeMessage(1, 2, 3, PARAMETER_BASE, QByteArray(1, 'z')));
    QCOMPARE(f.connection->QueuedFrameCount(), 0);
    QCOMPARE(ReadBytes(f.Peer(), int(expected.size())).toHex(), expected.toHex());
    QCOMPARE(ReadFor(f.Peer(), 100), QByteArray()); // nothing after the farewell

    // Once closed, a further Disconnect of either kind does nothing, so callers need not track
    // whether one has already happened.
    f.connection->Disconnect(false);
    f.connection->Disconnect(true);
    QCOMPARE(disconnected.count(), 1);
}

void tst_TCPConnection::requestedDisconnectIsBounded()
{
    sFixture f;
    QVERIFY(f.connection);
    // Far more than the socket buffers hold, with a peer that does not read.
    const cZKNetMessage big = MakeMessage(1, 2, 3, PARAMETER_BASE, QByteArray(60000, 'x'));
    // Offers 600 * 60012 = 36007200 bytes. The results are ignored because the queue refuses
    // frames beyond its cap; it is enough that plenty remains to be written.
    for (int i = 0; i < 600; ++i)
        f.connection->SendZKNetMessage(big);
    QElapsedTimer elapsed;
    elapsed.start();
    f.connection->Disconnect(false);
    // The bound is one second; this only tells it from waiting half a minute
    // (an unbounded wait: the toolkit's default, or for ever), and leaves a
    // busy machine all the rest.
    QVERIFY2(elapsed.elapsed() < 20000, qPrintable(QString::number(elapsed.elapsed())));
    // The farewell counts as sent once Disconnect returns, whether or not the peer has read what
    // came before it.
    QVERIFY(f.connection->mByeSent);
    QVERIFY(f.connection->mClosing);
}

// Disconnect(true) closes the socket at once and sends no farewell. A later polite Disconnect must
// not add one, nor signal again.
void tst_TCPConnection::immediateDisconnect()
{
    sFixture f;
    QVERIFY(f.connection);
    QSignalSpy disconnected(f.connection.get(), &cTCPConnection::TCPConnectionDisconnected);
    f.connection->SendHello(1);
    f.connection->Disconnect(true);
    QVERIFY(!f.connection->mByeSent);
    QVERIFY(!f.pair.mLocal->isOpen());
    // The number of signals is left open here; what matters is that it stays the same afterwards.
    // The hello queued first may or may not reach the peer, so the last check looks for a farewell
    // alone.
    QVERIFY(disconnected.count() >= 1);
    const int signalled = disconnected.count();
    f.connection->Disconnect(false);
    QCOMPARE(disconnected.count(), signalled);
    QVERIFY(!f.connection->mByeSent);
    QVERIFY(!ReadFor(f.Peer(), 100).contains(MakeByeFrame()));
}

void tst_TCPConnection::drainResumesWhenTheSocketCanWrite()
{
    sFixture f;
    QVERIFY(f.connection);
    // Queued from another thread in one burst: one Send, and a drain that has to
    // pause at the write buffer's limit several times.
    const int frames = 64;
    const cZKNetMessage big = MakeMessage(1, 2, 3, PARAMETER_BASE, QByteArray(60000, 'y'));
    int queued = 0;
    std::thread sender([&] {
        for (int i = 0; i < frames; ++i)
            queued += f.connection->SendZKNetMessage(big) ? 1 : 0;
    });
    // Joining before any wait means that nothing drains while the frames are queued, so all 64
    // must fit at once. It also makes the plain counter safe to read here.
    sender.join();
    QCOMPARE(queued, frames);
    // Each version-1 frame adds 12 bytes to its payload: 64 * 60012 = 3840768. The next two checks
    // guard the test's own premises: enough bytes to hit the write limit repeatedly, but within
    // the queue's cap. If either limit changes, they fail first.
    const int total = frames * (60000 + 12);
    QVERIFY(qint64(total) > 3 * ZKNET_TCP_WRITE_HIGH_WATER);
    QVERIFY(ULONG(total) <= ZKNET_MAX_QUEUED_BYTES);
    QCOMPARE(ReadBytes(f.Peer(), total, 30000).size(), total);
    QCOMPARE(f.connection->QueuedFrameCount(), 0);
    QCOMPARE(f.connection->mFramesTransmitted, ULONG(frames));
}

void tst_TCPConnection::queueOverItsCapRefusesFrames()
{
    sFixture f;
    QVERIFY(f.connection);
    // Queued faster than the connection thread (this one) can drain: the
    // queue fills to its cap, then refuses, with one error line.
    const cZKNetMessage big = MakeMessage(1, 2, 3, PARAMETER_BASE, QByteArray(60000, 'y'));
    int queued = 0;
    int refused = 0;
    const QStringList lines = CaptureTraceMessages([&] {
        for (int i = 0; i < 200; ++i) {
            if (f.connection->SendZKNetMessage(big))
                ++queued;
            else
                ++refused;
        }
    });
    // The cap counts whole frames, overhead included, so the number accepted is the cap divided by
    // 60012, rounded down. This is exact because no event loop runs between the sends and nothing
    // leaves the queue.
    QCOMPARE(queued, int(ZKNET_MAX_QUEUED_BYTES / (60000 + 12)));
    QCOMPARE(refused, 200 - queued);
    QVERIFY(f.connection->QueuedByteCount() <= ZKNET_MAX_QUEUED_BYTES);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().contains(QStringLiteral("closed as lost")));
    // Nothing more, not even a small frame, once over.
    QVERIFY(!f.connection->SendZKNetMessage(MakeMessage(1, 2, 3, PARAMETER_BASE, "x")));
}

// The bytes are placed between two valid markers. An error line is expected where a recognisable
// frame is damaged; stray bytes between frames are skipped silently.
void tst_TCPConnection::hostileInputLeavesTheConnectionWorking_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("errorLine");
    // Waiting for the announced 4294967295 payload bytes would swallow all that follows. The
    // header has to be rejected as it stands, so that the next marker is still recognised.
    QTest::newRow("version-2 header with a 4 GiB length") << QByteArray::fromHex("F10001"
                                                                                 "00000005"
                                                                                 "00000002"
                                                                                 "00001000"
                                                                                 "FFFFFFFF")
                                                          << true;
    QTest::newRow("version-2 header with a 4 GiB length and some payload")
        << QByteArray::fromHex("F10001"
                               "00000005"
                               "00000002"
                               "00001000"
                               "FFFFFFFF"
                               "0102030405")
        << true;
    QTest::newRow("garbage between frames") << QByteArray::fromHex("123456789A00FF") << false;
    QTest::newRow("damaged version-1 terminator") << QByteArray::fromHex("F00001000500021000"
                                                                         "0001AA00")
                                                  << true;
    // Three frames with payloads of 0, 1 and 2 bytes. They are framed correctly, so the fault is
    // found in the message and not in the frame.
    QTest::newRow("utility frames too short to read") << QByteArray::fromHex("E00000E7"
                                                                             "E0000101E7"
                                                                             "E000020203E7")
                                                      << true;
    QTest::newRow("lone start bytes") << QByteArray::fromHex("E7F7F8") << false;
}

// Marker A shows that the connection worked before the bytes, B that it found its way back to a
// frame start, and the hello that utility messages are read again too.
void tst_TCPConnection::hostileInputLeavesTheConnectionWorking()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, errorLine);
    sFixture f;
    QVERIFY(f.connection);
    QSignalSpy hellos(f.connection.get(), &cTCPConnection::HelloReceived);
    bool arrived = false;
    const QStringList lines = CaptureTraceMessages([&] {
        f.PeerWrites(f.Marker('A') + bytes + f.Marker('B')
                     + UtilityFrame(QByteArray::fromHex("0103C879")));
        arrived = WaitFor([&] { return f.MarkerArrived('B'); });
    });
    QVERIFY(arrived);
    QVERIFY(f.MarkerArrived('A'));
    QCOMPARE(ErrorLines(lines) > 0, errorLine);
    // The hello comes after marker B in the stream, so it may still be unprocessed when B has
    // arrived; hence another wait.
    QTRY_COMPARE(hellos.count(), 1);
    QVERIFY(!f.connection->mClosing);
}

void tst_TCPConnection::hostileStreamCostsFewErrorLines()
{
    // A stream of damaged frames, each one an error: a handful of lines, and
    // the connection still works behind them.
    sFixture f;
    QVERIFY(f.connection);
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes += QByteArray::fromHex("F00001000500021000"
                                     "0001AA00");
    bool arrived = false;
    const QStringList lines = CaptureTraceMessages([&] {
        f.PeerWrites(bytes + f.Marker('B'));
        arrived = WaitFor([&] { return f.MarkerArrived('B'); });
    });
    QVERIFY(arrived);
    // The lower bound relies on the fixture having reset the allowance for this id; otherwise
    // lines used up by earlier tests would be missing here. The upper bound leaves room for a few
    // lines beyond the burst, far below the 300 errors sent.
    QVERIFY(ErrorLines(lines) >= ZKNET_PEER_ERROR_BURST);
    QVERIFY2(ErrorLines(lines) <= ZKNET_PEER_ERROR_BURST + 5,
             qPrintable(lines.join(QLatin1Char('\n'))));
}

void tst_TCPConnection::twoConnectionsNegotiateVersion2()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder recorder("Recorder");
    cLoopbackPair pair;
    QVERIFY(pair.IsConnected());
    cTCPConnection a(pair.mLocal, 1);
    cTCPConnection b(pair.mPeer.get(), 2);

    // A source handle above 16 bits needs a version-2 frame.
    const cZKNetMessage wide
        = MakeMessage(0, recorder.GetHandle(), 0x12345, PARAMETER_BASE, QByteArray(1, 'w'));
    const cZKNetMessage narrow
        = MakeMessage(0, recorder.GetHandle(), 0x123, PARAMETER_BASE, QByteArray(1, 'n'));
    a.SendZKNetMessage(narrow);
    b.SendZKNetMessage(narrow);
    QTRY_COMPARE(recorder.Count(), 2);
    // Before the switch the wide message is refused with an error line and never queued, instead
    // of going out with a shortened source.
    const QStringList refused = CaptureTraceMessages([&] { a.SendZKNetMessage(wide); });
    QCOMPARE(ErrorLines(refused), 1);
    QCOMPARE(a.QueuedFrameCount(), 0);

    a.SendType4();
    // The order follows the handshake: b switches on receiving the request, a on receiving the
    // answer. Both must have switched before either sends the wide message.
    QTRY_VERIFY(b.mUsesV2Messages);
    QTRY_VERIFY(a.mUsesV2Messages);
    a.SendZKNetMessage(wide);
    b.SendZKNetMessage(wide);
    QTRY_COMPARE(recorder.Count(), 4);
    const std::vector<cZKNetMessage> messages = recorder.Messages();
    QList<UWORD> connections;
    // Starts at 2 to pass over the two narrow messages. Messages carry the id of the connection
    // that received them, so the one sent by a shows 2. The two arrive in no fixed order, hence
    // the sort.
    for (size_t i = 2; i < 4; ++i) {
        QCOMPARE(messages[i].mSource, ZK_NET_DATA_SCALE(0x12345));
        connections.append(messages[i].mConnectionId);
    }
    std::sort(connections.begin(), connections.end());
    QCOMPARE(connections, (QList<UWORD> {1, 2}));
}

// Provides a main without a GUI: the sockets need an event loop but no display. The .moc include
// below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_TCPConnection)
#include "tst_tcpconnection.moc"
