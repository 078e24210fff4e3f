/*
 * Tests the accepting side of a connection over loopback sockets: hello exchange, UDP companion,
 * time-out, farewell, socket errors and the listening server. The connection tests build an
 * sFixture, whose TCP client writes raw utility frames and whose UDP socket plays the client's end
 * of the companion. The hello carries that socket's port, the acknowledge returns the server's,
 * and datagrams then pass between the two. Accepted connections work on their own threads, so
 * results are mostly awaited rather than read at once. Other tests drive a worker, a controller or
 * a server directly.
 */
#include "TraceCapture.h"
#include "TransportTestKit.h"
#include "ZKNetConnectionBaseQt.h"
#include "ZKNetLimits.h"
#include "ZKNetServerSide.h"
#include "ZKNetUtilityMessages.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

#include <memory>

namespace {

// An accepting side run by the test network manager, and a client that speaks
// raw bytes to it, with a UDP socket of its own for the companion.
struct sFixture
{
    // Failures are kept in listening and connected instead of being checked here, because the
    // QVERIFY macros only return from the function they stand in; the tests check the flags
    // themselves.
    sFixture(UWORD firstId, UWORD idCount)
        : recorder("Recorder")
        , manager(firstId, idCount)
    {
        listening = manager.Listen();
        udp.bind(QHostAddress::LocalHost, 0);
        client.connectToHost(QHostAddress::LocalHost, manager.ServerPort());
        // waitForConnected can succeed while the connection still sits in the listen backlog, so
        // the manager's list of accepted ids is awaited as well.
        connected = client.waitForConnected(5000)
            && WaitFor([&] { return manager.AcceptedIds().size() == 1; });
    }

    // Gives ZK_NET_NO_CONNECTION as long as nothing has been accepted, instead of reading past the
    // end of the list.
    UWORD Id() const { return manager.AcceptedIds().value(0, ZK_NET_NO_CONNECTION); }
    void ClientSends(const QByteArray &payload) { client.write(UtilityFrame(payload)); }
    // The payload is 01, 03 and the UDP port in big-endian order: port 51321 is 0xC879 and gives
    // 01 03 C8 79. The udp socket must be bound first, or the port would be 0.
    QByteArray Hello() const
    {
        return QByteArray::fromHex("0103") + QByteArray(1, char(udp.localPort() >> 8))
            + QByteArray(1, char(udp.localPort()));
    }
    // What the server wrote before its answer to a version-2 request sent now.
    QByteArray WrittenBeforeV2Ack()
    {
        // The request works as a fence. TCP keeps the order, so once its answer has arrived, what
        // the server wrote for earlier requests has arrived too. This proves that something was
        // not answered without waiting for a fixed time.
        ClientSends(QByteArray::fromHex("0403"));
        const QByteArray ack = UtilityFrame(QByteArray::fromHex("0503"));
        QByteArray written;
        WaitFor([&] {
            written += client.readAll();
            return written.endsWith(ack);
        });
        // If the answer never came, the marker makes the caller's comparison fail and shows the
        // bytes that did arrive; an empty result would look like success.
        return written.endsWith(ack) ? written.chopped(ack.size()) : "(no ack) " + written;
    }

    // Members are built in this order and destroyed in reverse, so the kernel exists before the
    // recorder and the manager and outlives both.
    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder recorder;
    cTestNetworkManager manager;
    QUdpSocket udp;
    QTcpSocket client;
    bool listening = false;
    bool connected = false;
};

// A manager that keeps the accepted descriptor for the test to use.
class cDescriptorKeeper : public cNetworkConnectionInterface
{
public:
    // Registers itself as the process-wide connection interface and withdraws in the destructor.
    // Leaving it registered would leave a dangling pointer and break
    // incomingConnectionWithoutManager, which needs none to be set.
    cDescriptorKeeper() { SetNetworkConnectionInterface(this); }
    ~cDescriptorKeeper() override { SetNetworkConnectionInterface(nullptr); }
    void NotifyNewUDPConnection(UWORD) override { }
    void UtilityMessageReceived(UBYTE *, int, UWORD) override { }
    void IncomingRemoteConnection(qintptr socketDescriptor) override
    {
        // The descriptor is only stored, neither adopted nor closed; whoever reads mDescriptor has
        // to take it over.
        mDescriptor = socketDescriptor;
    }
    qintptr mDescriptor = -1;
};

// The probe gives the port back on return, so the answer holds for that moment only; another
// process may take the port right after.
bool PortIsFree(quint16 port)
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::LocalHost, port);
}

} // namespace

class tst_ServerSide : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void companionPortOfAConnection_data();
    void companionPortOfAConnection();
    void answersTheHelloFromTheConnectionsPort();
    void helloOfAnotherVersionIsNotAnswered();
    void onlyTheFirstHelloIsAnswered();
    void silentPeerIsClosedAfterTheHelloTimeOut();
    void companionClosesWithTheFarewell();
    void connectionName();
    void socketErrors_data();
    void socketErrors();
    void socketErrorBeforeTheConnectionExists();
    void descriptorThatCannotBeAdopted();
    void listenAddressAndFailedListen();
    void incomingConnectionWithoutManager();
};

// The port is 51324 plus the connection id, cut to 16 bits. Id 14211 gives 65535, 14212 gives
// 65536 and so 0, and 65535 gives 116859 - 65536 = 51323.
void tst_ServerSide::companionPortOfAConnection_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("port");
    QTest::newRow("0") << 0 << 51324;
    QTest::newRow("1") << 1 << 51325;
    QTest::newRow("3") << 3 << 51327;
    QTest::newRow("70") << 70 << 51394;
    QTest::newRow("14211 (the last before wrapping)") << 14211 << 65535;
    QTest::newRow("14212 wraps to 0") << 14212 << 0;
    QTest::newRow("65535 wraps") << 65535 << 51323;
}

void tst_ServerSide::companionPortOfAConnection()
{
    QFETCH(int, id);
    QFETCH(int, port);
    QCOMPARE(int(ServerUDPPortForConnection(UWORD(id))), port);
}

void tst_ServerSide::answersTheHelloFromTheConnectionsPort()
{
    if (!PortIsFree(51327))
        QSKIP("UDP port 51327 is held by another process");
    // The first id is 3, which fixes the companion port at 51324 + 3 = 51327, or 0xC87F, the two
    // port bytes expected in the acknowledge.
    sFixture f(3, 1);
    QVERIFY(f.listening);
    QVERIFY(f.connected);
    QCOMPARE(f.Id(), UWORD(3));
    f.ClientSends(f.Hello());
    const QByteArray ack = ReadBytes(f.client, 8);
    // A different acknowledge is excused only while the port is in use. If the port is free, the
    // comparison below reports the difference as a failure.
    if (ack != QByteArray::fromHex("E000040203C87FE7") && !PortIsFree(51327))
        QSKIP("UDP port 51327 was taken meanwhile by another process");
    QCOMPARE(ack.toHex(), QByteArray("e000040203c87fe7"));
    QTRY_COMPARE(f.manager.NewUDPConnections(), QList<UWORD> {3});

    // The companion is bound there and hears the client's UDP socket only.
    f.udp.writeDatagram(FrameV1(MakeMessage(1, f.recorder.GetHandle(), 2, PARAMETER_BASE, "u")),
                        QHostAddress::LocalHost, 51327);
    QTRY_COMPARE(f.recorder.Count(), 1);
    // The message is delivered under the id that the accepting side gave the connection.
    QCOMPARE(f.recorder.Messages().front().mConnectionId, UWORD(3));
    // And it sends to the client's UDP port.
    const auto keepAlive = MakeKeepAlivePayload();
    // The server has learned the client's UDP port from the hello alone, so a datagram arriving
    // here shows that the two port bytes were read correctly.
    f.manager.Controller(3)->SendUtilityMessageUDP(keepAlive.data(), UWORD(keepAlive.size()));
    QTRY_VERIFY(f.udp.hasPendingDatagrams());
    QCOMPARE(f.udp.receiveDatagram().data().toHex(), QByteArray("e0000103e7"));
}

void tst_ServerSide::helloOfAnotherVersionIsNotAnswered()
{
    sFixture f(30, 2);
    QVERIFY(f.connected);
    // The second byte is 02 where Hello() sends 03; the rest is well formed, so the version alone
    // decides.
    f.ClientSends(QByteArray::fromHex("0102C879"));
    QCOMPARE(f.WrittenBeforeV2Ack().toHex(), QByteArray());
    QCOMPARE(f.manager.NewUDPConnections(), QList<UWORD>());
    // The version-2 request sent as the fence still takes effect: a refused hello does not end the
    // connection or stop later utility messages.
    QTRY_VERIFY(f.manager.Controller(f.Id())->UsesV2Messages());
}

void tst_ServerSide::onlyTheFirstHelloIsAnswered()
{
    sFixture f(30, 2);
    QVERIFY(f.connected);
    // For id 30 the derived port is 51354, or 0xC89A, so this frame is E0 0004 0203 C89A E7.
    const QByteArray firstAck = UtilityFrame(
        QByteArray::fromHex("0203") + QByteArray(1, char(ServerUDPPortForConnection(30) >> 8))
        + QByteArray(1, char(ServerUDPPortForConnection(30))));
    QByteArray written;
    const QStringList lines = CaptureTraceMessages([&] {
        f.ClientSends(f.Hello());
        f.ClientSends(f.Hello());
        // The fence stands inside the capture, so both hellos have been handled before the trace
        // lines are collected.
        written = f.WrittenBeforeV2Ack();
    });
    // One acknowledge (from the derived port, or a free one if that was taken).
    QCOMPARE(written.size(), 8);
    QVERIFY(written.startsWith(QByteArray::fromHex("E000040203")));
    if (PortIsFree(ServerUDPPortForConnection(30)))
        QCOMPARE(written.toHex(), firstAck.toHex());
    QCOMPARE(f.manager.NewUDPConnections(), QList<UWORD> {30});
    QCOMPARE(lines.filter(QStringLiteral("Further hello")).size(), 1);
}

void tst_ServerSide::silentPeerIsClosedAfterTheHelloTimeOut()
{
    // Two peers: the first says hello, the second (connected later) says
    // nothing. The second is closed when its time is up; the first stays.
    sFixture f(40, 2);
    QVERIFY(f.connected);
    // The first peer's hello must be accepted before the silent one connects; otherwise both could
    // run out of time and the list of ended connections would hold two ids.
    f.ClientSends(f.Hello());
    QTRY_COMPARE(f.manager.NewUDPConnections(), QList<UWORD> {40});
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, f.manager.ServerPort());
    QVERIFY(silent.waitForConnected(5000));
    QTRY_COMPARE(f.manager.AcceptedIds().size(), 2);
    const UWORD silentId = f.manager.AcceptedIds().at(1);
    QStringList lines;
    lines = CaptureTraceMessages([&] {
        // The wait ends as soon as the id turns up; the 5000 ms on top of the time-out are room
        // for a slow machine.
        WaitFor([&] { return f.manager.EndedConnections().contains(silentId); },
                ZKNET_HELLO_TIMEOUT_MS + 5000);
    });
    // Comparing the whole list also shows that the peer that said hello was not closed.
    QCOMPARE(f.manager.EndedConnections(), QList<UWORD> {silentId});
    QCOMPARE(lines.filter(QStringLiteral("No hello from")).size(), 1);
    QVERIFY(WaitFor([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
    // The one that said hello is still served.
    QVERIFY(f.manager.Controller(f.Id()) != nullptr);
    QCOMPARE(f.client.state(), QAbstractSocket::ConnectedState);
    // Nothing has read from this client so far, so the acknowledge of its hello is still the first
    // thing in what the server wrote.
    QCOMPARE(f.WrittenBeforeV2Ack().startsWith(QByteArray::fromHex("E000040203")), true);
}

void tst_ServerSide::companionClosesWithTheFarewell()
{
    sFixture f(30, 2);
    QVERIFY(f.connected);
    f.ClientSends(f.Hello());
    const QByteArray ack = ReadBytes(f.client, 8);
    QCOMPARE(ack.left(5).toHex(), QByteArray("e000040203"));
    // The port is taken from the acknowledge, not derived from the id, so the test also works when
    // the server had to use another one. The UBYTE casts matter where char is signed: 0xC8 would
    // turn negative and spoil the upper bits.
    const quint16 port = quint16((UBYTE(ack[5]) << 8) | UBYTE(ack[6]));
    const auto datagram = [&](char tag) {
        f.udp.writeDatagram(
            FrameV1(MakeMessage(1, f.recorder.GetHandle(), 2, PARAMETER_BASE, QByteArray(1, tag))),
            QHostAddress::LocalHost, port);
    };
    // Shows that the path works before the farewell; without it, the missing second datagram would
    // prove nothing.
    datagram('a');
    QTRY_COMPARE(f.recorder.Count(), 1);

    f.client.write(MakeByeFrame());
    // Read the answer without running this thread's event loop, so the manager
    // cannot tear the connection down yet: the accepting side has the time to
    // read a datagram that follows the farewell, and must drop it.
    QByteArray answer;
    while (answer.size() < 7 && f.client.waitForReadyRead(5000))
        answer += f.client.readAll();
    QCOMPARE(answer.toHex(), MakeByeFrame().toHex());
    datagram('b');
    // Sleeping blocks this thread without running its event loop, unlike a QTest wait, so the
    // manager still cannot tear the connection down.
    QThread::msleep(100);
    // Waiting for the teardown runs the event loop again, and the recorder is checked only after
    // that.
    QTRY_COMPARE(f.manager.ConnectionCount(), 0);
    QCOMPARE(f.recorder.Count(), 1); // nothing after the farewell
}

void tst_ServerSide::connectionName()
{
    sFixture f(30, 2);
    QVERIFY(f.connected);
    cConnectionThreadControllerBase *controller = f.manager.Controller(f.Id());
    // Stops here on null, since the checks below use the pointer.
    QVERIFY(controller);
    // The accepting thread sets the host name, then the connection's name, then
    // installs the TCP connection that the peer address is read from: each is
    // awaited, since the test reads them while that thread is at work.
    QTRY_COMPARE(controller->GetHostName(), std::string("127.0.0.1"));
    QTRY_COMPARE(controller->GetConnectionName(), std::string("127.0.0.1 - Server Side"));
    QTRY_COMPARE(controller->GetPeerAddress(), QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(controller->GetConnectionID(), f.Id());
}

// A temporary error must leave the connection usable, while a closed remote host or a network
// error must stop further sending.
void tst_ServerSide::socketErrors_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("stillTransmits");
    QTest::newRow("temporary") << int(QAbstractSocket::TemporaryError) << true;
    QTest::newRow("remote host closed") << int(QAbstractSocket::RemoteHostClosedError) << false;
    QTest::newRow("network") << int(QAbstractSocket::NetworkError) << false;
}

void tst_ServerSide::socketErrors()
{
    QFETCH(int, error);
    QFETCH(bool, stillTransmits);
    cTestKernel kernel {cTestKernel::Bare()};
    // Has to be registered before a client connects, because the server passes the accepted
    // descriptor to the registered interface.
    cDescriptorKeeper keeper;
    cZKNetTCPServer server(nullptr, QHostAddress(QHostAddress::LocalHost), 0);
    QVERIFY(server.isListening());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QTRY_VERIFY(keeper.mDescriptor != -1);

    // The worker on this thread, so the test can hand it an error.
    cServerConnectionThreadWorker worker(31, keeper.mDescriptor);
    // Called directly, so the worker's socket belongs to this thread and the calls below need no
    // queued delivery.
    worker.InitOnThread();
    worker.TCPSocketError(QAbstractSocket::SocketError(error));
    const cZKNetMessage message = MakeMessage(0, 1, 2, PARAMETER_BASE, "t");
    worker.SendMessageTCP(message);
    const QByteArray frame = FrameV1(message);
    // Where sending has stopped there is no event to wait for, so the client listens for 100 ms
    // and must have read nothing.
    if (stillTransmits)
        QCOMPARE(ReadBytes(client, frame.size()).toHex(), frame.toHex());
    else
        QCOMPARE(ReadFor(client, 100), QByteArray());
}

void tst_ServerSide::socketErrorBeforeTheConnectionExists()
{
    // InitOnThread is not called, so the worker has no TCP connection. Both calls must cope with
    // that, and the error must not be recorded.
    cServerConnectionThreadWorker worker(32, -1);
    worker.TCPSocketError(QAbstractSocket::RemoteHostClosedError); // no TCP connection yet
    worker.SendMessageTCP(MakeMessage(0, 1, 2, PARAMETER_BASE, "t"));
    QVERIFY(!worker.HasSocketErrorOccurred());
}

// Unlike the worker above, this controller really starts its thread, and adopting descriptor -1
// fails there. The failure must be reported like an ended connection, once and with the id, so
// that the owner can clean up; the error flag stays readable afterwards.
void tst_ServerSide::descriptorThatCannotBeAdopted()
{
    cServerConnectionThreadController controller(33, -1);
    QSignalSpy ended(&controller, &cConnectionThreadControllerBase::ConnectionThreadDisconnected);
    controller.StartConnectionThread();
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().value<UWORD>(), UWORD(33));
    QVERIFY(controller.HasSocketErrorOccurred());
}

void tst_ServerSide::listenAddressAndFailedListen()
{
    cZKNetTCPServer first(nullptr, QHostAddress(QStringLiteral("127.0.0.2")), 0);
    QVERIFY(first.isListening());
    QCOMPARE(first.serverAddress(), QHostAddress(QStringLiteral("127.0.0.2")));
    // Built inside the capture but examined after it, hence the pointer. A failed listen does not
    // throw: the object exists and isListening() tells the outcome.
    std::unique_ptr<cZKNetTCPServer> second;
    const QStringList lines = CaptureTraceMessages([&] {
        second = std::make_unique<cZKNetTCPServer>(
            nullptr, QHostAddress(QStringLiteral("127.0.0.2")), first.serverPort());
    });
    QVERIFY(!second->isListening());
    QCOMPARE(lines.size(), 1);
    // Only the beginning is compared, because the text after the colon depends on the system.
    QVERIFY2(lines.first().startsWith(QStringLiteral("ERROR: ZKNet server cannot listen on "
                                                     "127.0.0.2 port %1: ")
                                          .arg(first.serverPort())),
             qPrintable(lines.first()));
}

void tst_ServerSide::incomingConnectionWithoutManager()
{
    // A precondition: an interface left registered by an earlier test would receive the
    // connection, and the refusal would not happen.
    QVERIFY(!GetNetworkConnectionInterface());
    cZKNetTCPServer server(nullptr, QHostAddress(QHostAddress::LocalHost), 0);
    QVERIFY(server.isListening());
    QTcpSocket client;
    // The system completes the TCP connect before the server decides, so a refusal reaches the
    // client as a disconnect, not as a failed connect.
    QSignalSpy closed(&client, &QTcpSocket::disconnected);
    bool refused = false;
    const QStringList lines = CaptureTraceMessages([&] {
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        refused = WaitFor([&] { return closed.count() == 1; });
    });
    QVERIFY(refused);
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: Incoming ZKNet connection refused: no "
                                         "network connection manager")});
}

// Sockets and queued signals need the event loop of a QCoreApplication; no GUI is involved.
QTEST_GUILESS_MAIN(tst_ServerSide)
#include "tst_serverside.moc"
