/*
 * Checks the UDP companion of a connection, cUDPConnection, with real datagrams on loopback. A
 * plain socket plays the peer: what it sends must come out at a recorder as messages or at the
 * test manager as utility payloads, and what the companion sends is read back from that socket and
 * compared byte by byte. The companion is built without knowing its peer's port, so most tests
 * call Connect() before traffic can flow. Where a test expects something to be dropped, it often
 * sends a good marker afterwards and waits for that, since absence alone proves nothing.
 */
#include "TraceCapture.h"
#include "TransportTestKit.h"
#include "ZKNetUDPConnection.h"
#include "ZKNetUtilityMessages.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Marker() builds its messages with id 1, so a delivered message that carries 7 got that id from
// the companion.
constexpr UWORD kConnectionId = 7;

// A UDP companion on 127.0.0.1 whose peer is a plain UDP socket of the test.
struct sFixture
{
    sFixture()
        : recorder("Recorder")
        , manager(60, 5)
    {
        // Port 0 lets the system choose, so tests running side by side do not collide. The
        // companion is not told the peer's port here; Connect() does that.
        peer.bind(QHostAddress::LocalHost, 0);
        connection
            = std::make_unique<cUDPConnection>(kConnectionId, QHostAddress(QHostAddress::LocalHost),
                                               quint16(0), QHostAddress(QHostAddress::LocalHost));
    }

    // Sends a datagram from socket to the companion. On loopback it is in the
    // companion's socket when this returns.
    void SendFrom(QUdpSocket &socket, const QByteArray &datagram)
    {
        socket.writeDatagram(datagram, QHostAddress::LocalHost, connection->GetLocalPort());
    }
    void PeerSends(const QByteArray &datagram) { SendFrom(peer, datagram); }

    // A complete V1 frame addressed to the recorder, with the tag as its only payload byte, so
    // that a test can tell by one letter which frames arrived and in what order.
    QByteArray Marker(char tag)
    {
        return FrameV1(MakeMessage(1, recorder.GetHandle(), 2, PARAMETER_BASE, QByteArray(1, tag)));
    }
    // Joins the tags of the delivered markers in order of arrival: A and then B give "AB". Reading
    // the recorder also pumps the router, so polling this is enough to get messages delivered.
    QByteArray Tags()
    {
        QByteArray tags;
        for (const cZKNetMessage &message : recorder.Messages()) {
            if (message.mLength == 1)
                tags.append(char(message.mData[0]));
        }
        return tags;
    }
    // Sets the port without notifying, so the manager's list of new UDP connections stays empty.
    void Connect() { connection->SetRemotePort(peer.localPort(), false); }

    // Reads what the companion sent, one datagram each.
    QList<QByteArray> PeerReceives(int count)
    {
        QList<QByteArray> datagrams;
        // The condition does the reading itself: each pass empties the socket into the list. The
        // result can hold more than count datagrams, or fewer if the wait times out, so callers
        // compare the whole list or its size.
        WaitFor([&] {
            while (peer.hasPendingDatagrams())
                datagrams.append(peer.receiveDatagram().data());
            return datagrams.size() >= count;
        });
        return datagrams;
    }

    // The order of these members matters: the kernel is built first and destroyed last, so the
    // others live entirely within its lifetime. The companion goes first, while the manager and
    // the recorder it reports to still exist.
    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder recorder;
    cTestNetworkManager manager;
    QUdpSocket peer;
    std::unique_ptr<cUDPConnection> connection;
};

} // namespace

// The tests share no state: each one builds its own kernel, through sFixture or directly.
class tst_UDPConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingFlowsBeforeThePeerPortIsKnown();
    void settingThePeerPort_data();
    void settingThePeerPort();
    void onlyThePeerIsHeard_data();
    void onlyThePeerIsHeard();
    void framesInDatagrams_data();
    void framesInDatagrams();
    void utilityDatagramsGoToTheManager();
    void sendsOneFramePerDatagram();
    void sendErrorsAreReportedPerFrame();
    void portInUseFallsBackToAFreePort();
    void disconnect();
};

// Before the peer's port is set, outgoing frames are discarded and not queued for later, and
// incoming datagrams are read but not delivered.
void tst_UDPConnection::nothingFlowsBeforeThePeerPortIsKnown()
{
    sFixture f;
    QVERIFY(f.connection->GetLocalPort() != 0);
    const auto keepAlive = MakeKeepAlivePayload();
    f.connection->SendUtilityMessage(keepAlive.data(), UWORD(keepAlive.size()));
    f.connection->SendZKNetMessage(MakeMessage(kConnectionId, 1, 2, PARAMETER_BASE, "x"));
    QCOMPARE(f.connection->QueuedFrameCount(), 0);

    f.PeerSends(f.Marker('A'));
    // The explicit read is needed: if A were still in the socket when the port is set, it would be
    // read afterwards and count as the peer's.
    f.connection->ReadPendingDatagrams(); // read and dropped
    f.Connect();
    f.PeerSends(f.Marker('B'));
    QTRY_COMPARE(f.Tags(), QByteArray("B"));
}

void tst_UDPConnection::settingThePeerPort_data()
{
    QTest::addColumn<bool>("notify");
    QTest::newRow("notify") << true;
    QTest::newRow("quiet") << false;
}

void tst_UDPConnection::settingThePeerPort()
{
    QFETCH(bool, notify);
    sFixture f;
    f.connection->SetRemotePort(f.peer.localPort(), notify);
    QCOMPARE(f.connection->GetRemotePort(), UWORD(f.peer.localPort()));
    // Compared without waiting: the notification has to be made before SetRemotePort returns.
    QCOMPARE(f.manager.NewUDPConnections(), notify ? QList<UWORD> {kConnectionId} : QList<UWORD>());
}

// Each row gets one half of the peer's identity right and the other wrong, so a companion that
// checked only the address or only the port would fail one of them.
void tst_UDPConnection::onlyThePeerIsHeard_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("samePort");
    QTest::newRow("peer's address, other port") << QStringLiteral("127.0.0.1") << false;
    QTest::newRow("other address, peer's port") << QStringLiteral("127.0.0.2") << true;
}

void tst_UDPConnection::onlyThePeerIsHeard()
{
    QFETCH(QString, address);
    QFETCH(bool, samePort);
    sFixture f;
    QUdpSocket stranger;
    if (samePort) {
        // The peer's port number on another address: only the address differs.
        QVERIFY(stranger.bind(QHostAddress(address), f.peer.localPort()));
    } else {
        QVERIFY(stranger.bind(QHostAddress(address), 0));
    }
    f.Connect();
    // The stranger sends first. If its marker were accepted, the tags would start with S and could
    // never become just "P".
    f.SendFrom(stranger, f.Marker('S'));
    f.PeerSends(f.Marker('P'));
    QTRY_COMPARE(f.Tags(), QByteArray("P"));
}

void tst_UDPConnection::framesInDatagrams_data()
{
    // Datagrams separated by "|", each a list of pieces separated by spaces:
    // "a" or "b" (a whole frame for the recorder, tagged so), "a<n" (its first
    // n bytes), "a>n" (the rest after n bytes), "junk" (bytes outside any frame).
    QTest::addColumn<QString>("datagrams");
    QTest::addColumn<QByteArray>("tags");
    QTest::newRow("two frames in one datagram") << QStringLiteral("a b") << QByteArray("ab");
    // A partial frame is never continued by the next datagram.
    QTest::newRow("frame split over two datagrams") << QStringLiteral("a<5|a>5") << QByteArray();
    // The 7 leftover bytes must be discarded with their datagram; if they were kept, the start of
    // b would be taken for the rest of a.
    QTest::newRow("partial frame, then a whole one") << QStringLiteral("a<7|b") << QByteArray("b");
    // The b in the result comes from the second datagram; the 3 bytes of the first b are lost.
    QTest::newRow("whole frame and a partial one, then a whole one")
        << QStringLiteral("a b<3|b") << QByteArray("ab");
    QTest::newRow("junk around a frame") << QStringLiteral("junk a junk") << QByteArray("a");
}

void tst_UDPConnection::framesInDatagrams()
{
    QFETCH(QString, datagrams);
    QFETCH(QByteArray, tags);
    sFixture f;
    f.Connect();
    // Turns one piece of a row into bytes: the first character is the tag, the second the side of
    // the cut, the rest its position. "a<5" gives the first 5 bytes of the frame tagged a, "a>5"
    // everything after them, and "a" the whole frame. "junk" has to be tested first, or it would
    // be read as a frame tagged j.
    const auto piece = [&](const QString &text) {
        if (text == QLatin1String("junk"))
            return QByteArray::fromHex("0102FF");
        const QByteArray frame = f.Marker(text.at(0).toLatin1());
        const int split = text.size() > 2 ? text.mid(2).toInt() : 0;
        if (text.size() > 1 && text.at(1) == QLatin1Char('<'))
            return frame.left(split);
        if (text.size() > 1 && text.at(1) == QLatin1Char('>'))
            return frame.mid(split);
        return frame;
    };
    CaptureTraceMessages([&] {
        for (const QString &pieces : datagrams.split(QLatin1Char('|'))) {
            QByteArray datagram;
            for (const QString &text : pieces.split(QLatin1Char(' ')))
                datagram += piece(text);
            f.PeerSends(datagram);
            // Read after every send, so each datagram is handled on its own before the next one
            // exists.
            f.connection->ReadPendingDatagrams();
        }
    });
    // The closing marker shows that everything before it has been dealt with. Without it, the row
    // that expects no tags would pass before anything was read. It also proves that leftovers do
    // not spoil the next good frame.
    f.PeerSends(f.Marker('z'));
    QTRY_VERIFY(f.Tags().endsWith('z'));
    QCOMPARE(f.Tags(), tags + 'z');
    for (const cZKNetMessage &message : f.recorder.Messages())
        QCOMPARE(message.mConnectionId, kConnectionId);
}

void tst_UDPConnection::utilityDatagramsGoToTheManager()
{
    sFixture f;
    f.Connect();
    QStringList lines = CaptureTraceMessages([&] {
        f.PeerSends(UtilityFrame(QByteArray::fromHex("03")));
        f.PeerSends(UtilityFrame("BYE"));
        f.PeerSends(UtilityFrame(QByteArray()));
        f.PeerSends(f.Marker('m'));
        // The marker is sent last, so once it has arrived the utility datagrams before it have
        // been handled and the manager's records can be compared.
        WaitFor([&] { return f.Tags() == "m"; });
    });
    QCOMPARE(f.Tags(), QByteArray("m")); // a farewell closes nothing here
    QCOMPARE(f.manager.UtilityMessages(kConnectionId),
             (QList<QByteArray> {QByteArray::fromHex("03"), QByteArray("BYE")}));
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: Empty utility datagram ignored, "
                                         "mConnectionId = 7")});
    QVERIFY(!f.connection->mClosing);
}

// The three sends must arrive as three datagrams in the same order. Switching to V2 affects only
// messages sent after it: the same message goes out in V1 form before the switch and in V2 form
// after it.
void tst_UDPConnection::sendsOneFramePerDatagram()
{
    sFixture f;
    f.Connect();
    const cZKNetMessage message
        = MakeMessage(kConnectionId, 0x10, 0x20, PARAMETER_BASE + 3, QByteArray::fromHex("0A0B"));
    const auto keepAlive = MakeKeepAlivePayload();
    f.connection->SendZKNetMessage(message);
    f.connection->SendUtilityMessage(keepAlive.data(), UWORD(keepAlive.size()));
    f.connection->SetUsesV2Messages(true);
    f.connection->SendZKNetMessage(message);
    const QList<QByteArray> datagrams = f.PeerReceives(3);
    QCOMPARE(datagrams.size(), 3);
    QCOMPARE(datagrams.at(0).toHex(), FrameV1(message).toHex());
    // Start byte e0, length 00 01, the single keep-alive byte 03, end byte e7.
    QCOMPARE(datagrams.at(1).toHex(), QByteArray("e0000103e7"));
    QCOMPARE(datagrams.at(2).toHex(), FrameV2(message).toHex());
}

// A frame that cannot be written must not block the queue: two oversized frames each leave one
// error line, and the small one behind them still gets through.
void tst_UDPConnection::sendErrorsAreReportedPerFrame()
{
    sFixture f;
    f.Connect();
    f.connection->SetUsesV2Messages(true);
    // Too large for one datagram: the write fails, the frame is dropped.
    const cZKNetMessage tooLarge
        = MakeMessage(kConnectionId, 1, 2, PARAMETER_BASE, QByteArray(70000, 'x'));
    const cZKNetMessage small = MakeMessage(kConnectionId, 1, 2, PARAMETER_BASE, "s");
    QList<QByteArray> received;
    const QStringList lines = CaptureTraceMessages([&] {
        f.connection->SendZKNetMessage(tooLarge);
        f.connection->SendZKNetMessage(tooLarge);
        f.connection->SendZKNetMessage(small);
        received = f.PeerReceives(1);
    });
    QCOMPARE(received, QList<QByteArray> {FrameV2(small)});
    // The -1 is the result of the failed write and 70020 the size of the frame: 70000 bytes of
    // payload plus 20 of V2 framing. An IPv4 datagram carries at most 65507 bytes.
    const QString line = QStringLiteral("ERROR: Error writing datagram -1 70020 %1")
                             .arg(int(QAbstractSocket::DatagramTooLargeError));
    QCOMPARE(lines, (QStringList {line, line}));
    QCOMPARE(f.connection->QueuedFrameCount(), 0);
    // Counts the frames taken from the queue, including the two whose write failed.
    QCOMPARE(f.connection->mFramesTransmitted, ULONG(3));
}

void tst_UDPConnection::portInUseFallsBackToAFreePort()
{
    cTestKernel kernel {cTestKernel::Bare()};
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::LocalHost, 0));
    // The holder keeps this port bound for the whole test, so the companion asks for one it cannot
    // have and must end up with another that is not 0.
    const quint16 taken = holder.localPort();
    cUDPConnection connection(kConnectionId, QHostAddress(QHostAddress::LocalHost), taken,
                              QHostAddress(QHostAddress::LocalHost));
    QVERIFY(connection.GetLocalPort() != 0);
    QVERIFY(connection.GetLocalPort() != taken);

    // The free port is really this companion's: a datagram to it arrives.
    cMessageRecorder recorder("Recorder");
    // The holder now plays the peer as well, since the companion only listens to the port it was
    // given here.
    connection.SetRemotePort(holder.localPort(), false);
    holder.writeDatagram(FrameV1(MakeMessage(1, recorder.GetHandle(), 2, PARAMETER_BASE, "p")),
                         QHostAddress::LocalHost, connection.GetLocalPort());
    QTRY_COMPARE(recorder.Count(), 1);
}

// After Disconnect the companion is closed in both directions: a new frame is not queued and a
// datagram from the peer is not delivered. A second call, even with the other argument, changes
// nothing.
void tst_UDPConnection::disconnect()
{
    sFixture f;
    f.Connect();
    f.connection->Disconnect(false);
    QVERIFY(f.connection->mClosing);
    f.connection->Disconnect(true); // does nothing
    const auto keepAlive = MakeKeepAlivePayload();
    f.connection->SendUtilityMessage(keepAlive.data(), UWORD(keepAlive.size()));
    QCOMPARE(f.connection->QueuedFrameCount(), 0);
    f.PeerSends(f.Marker('x'));
    f.connection->ReadPendingDatagrams(); // no longer reads
    // Count() pumps the router first, so a message that had slipped through would show up here.
    QCOMPARE(f.recorder.Count(), 0);
}

QTEST_GUILESS_MAIN(tst_UDPConnection)
#include "tst_udpconnection.moc"
