#include "TraceCapture.h"
#include "TransportTestKit.h"
#include "ZKNetUtilityMessages.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

#include <atomic>
#include <thread>

namespace {

constexpr UWORD kFirstId = 10;

// The project's connecting side against its own accepting side, both run by
// one test network manager: the client connection and the accepted one get
// their own ids.
struct sFixture
{
    sFixture()
        : recorder("Recorder")
        , manager(kFirstId, 10)
    {
        if (!manager.Listen())
            return;
        client = manager.Connect("127.0.0.1", manager.ServerPort());
        if (client != ZK_NET_NO_CONNECTION)
            WaitFor([&] { return manager.AcceptedIds().size() == 1; });
        server = manager.AcceptedIds().value(0, ZK_NET_NO_CONNECTION);
    }
    bool Connected() const
    {
        return client != ZK_NET_NO_CONNECTION && server != ZK_NET_NO_CONNECTION;
    }
    // Both sides have their companions' peer ports and version-2 frames.
    bool Ready()
    {
        const QList<UWORD> udp = manager.NewUDPConnections();
        return udp.contains(client) && udp.contains(server)
            && manager.Controller(client)->UsesV2Messages()
            && manager.Controller(server)->UsesV2Messages();
    }
    cZKNetMessage ToRecorder(UWORD via, ZK_NET_DATA_SCALE source, char tag)
    {
        return MakeMessage(via, recorder.GetHandle(), source, PARAMETER_BASE, QByteArray(1, tag));
    }
    // Tags of the recorder's messages that arrived on connection id.
    QByteArray TagsFrom(UWORD id)
    {
        QByteArray tags;
        for (const cZKNetMessage &message : recorder.Messages()) {
            if (message.mConnectionId == id && message.mLength == 1)
                tags.append(char(message.mData[0]));
        }
        return tags;
    }

    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder recorder;
    cTestNetworkManager manager;
    UWORD client = ZK_NET_NO_CONNECTION;
    UWORD server = ZK_NET_NO_CONNECTION;
};

// The connecting side against a peer whose bytes the test writes itself.
struct sRawPeerFixture
{
    sRawPeerFixture()
        : manager(kFirstId, 2)
    {
        if (!listener.listen(QHostAddress::LocalHost, 0))
            return;
        client = manager.Connect("127.0.0.1", listener.serverPort());
        if (client != ZK_NET_NO_CONNECTION && listener.waitForNewConnection(5000))
            peer.reset(listener.nextPendingConnection());
    }
    QByteArray Ack(quint16 port) const
    {
        return UtilityFrame(QByteArray::fromHex("0203") + QByteArray(1, char(port >> 8))
                            + QByteArray(1, char(port & 0xFF)));
    }
    // Sends a keep-alive through the client's companion.
    void KeepAlive()
    {
        const auto keepAlive = MakeKeepAlivePayload();
        manager.Controller(client)->SendUtilityMessageUDP(keepAlive.data(), 1);
    }

    cTestKernel kernel {cTestKernel::Bare()};
    cTestNetworkManager manager;
    QTcpServer listener;
    UWORD client = ZK_NET_NO_CONNECTION;
    std::unique_ptr<QTcpSocket> peer;
};

} // namespace

class tst_Connections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void helloAndVersion2();
    void framesBothWays();
    void datagramsAndKeepAlives();
    void farewellFromTheConnectingSide();
    void farewellFromTheAcceptingSide();
    void endOfAConnectionIsReportedOnce();
    void connectingSideOpensWithHelloAndVersion2Request();
    void onlyTheFirstHelloAcknowledgeWithAPortIsTaken();
    void acknowledgeAfterTheNotificationWasCleared();
    void refusedConnection();
    void unresolvedHost_data();
    void unresolvedHost();
    void sendsFromOtherThreadsDuringSetUpAndTeardown();
};

void tst_Connections::initTestCase()
{
    // The test's own sockets need no proxy look-up either (it starts threads
    // inside a proxy library that the thread sanitizer cannot see into).
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void tst_Connections::helloAndVersion2()
{
    sFixture f;
    QVERIFY(f.Connected());
    QCOMPARE(f.client, kFirstId);
    QTRY_VERIFY(f.Ready());
    // Each side announced its companion once.
    QCOMPARE(f.manager.NewUDPConnections().count(f.client), 1);
    QCOMPARE(f.manager.NewUDPConnections().count(f.server), 1);
    QCOMPARE(f.manager.Controller(f.client)->GetHostName(), std::string("127.0.0.1"));
    QCOMPARE(f.manager.Controller(f.client)->GetPeerAddress(),
             QHostAddress(QHostAddress::LocalHost));
    QVERIFY(!f.manager.Controller(f.client)->HasSocketErrorOccurred());
}

void tst_Connections::framesBothWays()
{
    sFixture f;
    QVERIFY(f.Connected());
    QTRY_VERIFY(f.Ready());
    // A source handle above 16 bits travels only in a version-2 frame.
    f.manager.Controller(f.client)->SendMessageTCP(f.ToRecorder(f.client, 0x12345, 'c'));
    f.manager.Controller(f.server)->SendMessageTCP(f.ToRecorder(f.server, 0x54321, 's'));
    QTRY_COMPARE(f.TagsFrom(f.server), QByteArray("c"));
    QTRY_COMPARE(f.TagsFrom(f.client), QByteArray("s"));
    for (const cZKNetMessage &message : f.recorder.Messages())
        QCOMPARE(message.mSource, message.mConnectionId == f.server ? 0x12345u : 0x54321u);
}

void tst_Connections::datagramsAndKeepAlives()
{
    sFixture f;
    QVERIFY(f.Connected());
    QTRY_VERIFY(f.Ready());
    f.manager.Controller(f.client)->SendMessageUDP(f.ToRecorder(f.client, 0x12345, 'u'));
    f.manager.Controller(f.server)->SendMessageUDP(f.ToRecorder(f.server, 0x123, 'd'));
    QTRY_COMPARE(f.TagsFrom(f.server), QByteArray("u"));
    QTRY_COMPARE(f.TagsFrom(f.client), QByteArray("d"));

    const auto keepAlive = MakeKeepAlivePayload();
    f.manager.Controller(f.client)->SendUtilityMessageUDP(keepAlive.data(), 1);
    f.manager.Controller(f.server)->SendUtilityMessageUDP(keepAlive.data(), 1);
    QTRY_COMPARE(f.manager.UtilityMessages(f.server), QList<QByteArray> {QByteArray("\x03")});
    QTRY_COMPARE(f.manager.UtilityMessages(f.client), QList<QByteArray> {QByteArray("\x03")});
}

void tst_Connections::farewellFromTheConnectingSide()
{
    sFixture f;
    QVERIFY(f.Connected());
    QTRY_VERIFY(f.Ready());
    f.manager.Disconnect(f.client);
    // The accepting side got the farewell, answered it and ended.
    QTRY_COMPARE(f.manager.EndedConnections(), QList<UWORD> {f.server});
    QTRY_COMPARE(f.manager.ConnectionCount(), 0);
}

void tst_Connections::farewellFromTheAcceptingSide()
{
    sFixture f;
    QVERIFY(f.Connected());
    QTRY_VERIFY(f.Ready());
    f.manager.Controller(f.server)->SendMessageTCP(f.ToRecorder(f.server, 1, 'z'));
    f.manager.Disconnect(f.server);
    QTRY_COMPARE(f.manager.EndedConnections(), QList<UWORD> {f.client});
    QTRY_COMPARE(f.manager.ConnectionCount(), 0);
    // What was queued before the farewell arrived before it.
    QCOMPARE(f.TagsFrom(f.client), QByteArray("z"));
}

void tst_Connections::endOfAConnectionIsReportedOnce()
{
    sFixture f;
    QVERIFY(f.Connected());
    QTRY_VERIFY(f.Ready());
    // No farewell: the connecting side sees a socket error and the socket's
    // disconnection, and reports its end once.
    f.manager.Disconnect(f.server, true);
    QTRY_COMPARE(f.manager.ConnectionCount(), 0);
    // The client's controller is gone with its thread: nothing more can follow.
    QCOMPARE(f.manager.EndedConnections(), QList<UWORD> {f.client});
}

void tst_Connections::connectingSideOpensWithHelloAndVersion2Request()
{
    sRawPeerFixture f;
    QVERIFY(f.peer);
    const QByteArray opening = ReadBytes(*f.peer, 14);
    QCOMPARE(opening.size(), 14);
    QCOMPARE(opening.left(5).toHex(), QByteArray("e000040103"));
    const quint16 port = quint16((UBYTE(opening[5]) << 8) | UBYTE(opening[6]));
    QVERIFY(port != 0); // the companion's free port
    QCOMPARE(opening.mid(7).toHex(), QByteArray("e7e000020403e7"));
}

void tst_Connections::onlyTheFirstHelloAcknowledgeWithAPortIsTaken()
{
    sRawPeerFixture f;
    QVERIFY(f.peer);
    QUdpSocket first;
    QUdpSocket second;
    QVERIFY(first.bind(QHostAddress::LocalHost, 0));
    QVERIFY(second.bind(QHostAddress::LocalHost, 0));
    QCOMPARE(ReadBytes(*f.peer, 14).size(), 14);

    bool heard = false;
    bool stillHeard = false;
    QStringList lines;
    {
        cTraceCapture capture;
        f.peer->write(f.Ack(0) + f.Ack(first.localPort()) + f.Ack(second.localPort()));
        // Keep-alives are dropped until a port is learned, then go to that port.
        heard = WaitFor([&] {
            f.KeepAlive();
            QThread::msleep(1);
            return first.hasPendingDatagrams();
        });
        WaitFor([&] { return f.manager.NewUDPConnections().contains(f.client); });
        // Once the last acknowledge is turned down, a keep-alive still goes to the first port.
        WaitFor([&] {
            return !capture.Messages()
                        .filter(QStringLiteral("Further hello acknowledge"))
                        .isEmpty();
        });
        while (first.hasPendingDatagrams())
            first.receiveDatagram();
        f.KeepAlive();
        stillHeard = WaitFor([&] { return first.hasPendingDatagrams(); });
        lines = capture.Messages();
    }
    QVERIFY(heard);
    QVERIFY(stillHeard);
    QCOMPARE(f.manager.NewUDPConnections(), QList<UWORD> {f.client});
    QVERIFY(!second.hasPendingDatagrams());
    QCOMPARE(lines.filter(QStringLiteral("without a UDP port")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("Further hello acknowledge")).size(), 1);
}

void tst_Connections::acknowledgeAfterTheNotificationWasCleared()
{
    sRawPeerFixture f;
    QVERIFY(f.peer);
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::LocalHost, 0));
    QCOMPARE(ReadBytes(*f.peer, 14).size(), 14);
    f.manager.Controller(f.client)->ClearNotifyNewUDPConnection();
    f.peer->write(f.Ack(udp.localPort()));
    // The peer's port is learned (keep-alives arrive), but nobody is told.
    QVERIFY(WaitFor([&] {
        f.KeepAlive();
        QThread::msleep(1);
        return udp.hasPendingDatagrams();
    }));
    QCOMPARE(udp.receiveDatagram().data().toHex(), QByteArray("e0000103e7"));
    QCOMPARE(f.manager.NewUDPConnections(), QList<UWORD>());
}

void tst_Connections::refusedConnection()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cTestNetworkManager manager(kFirstId, 2);
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    QCOMPARE(manager.Connect("127.0.0.1", port), ZK_NET_NO_CONNECTION);
    cClientConnectionThreadController *attempt = manager.FailedAttempt();
    QVERIFY(attempt);
    QVERIFY(attempt->WasHostResolved());
    QVERIFY(!attempt->IsConnected());
    QCOMPARE(attempt->GetConnectResult(), int(QAbstractSocket::ConnectionRefusedError));
    QCoreApplication::processEvents();
    QCOMPARE(manager.EndedConnections(), QList<UWORD>());
    QCOMPARE(manager.ConnectionCount(), 0);
}

void tst_Connections::unresolvedHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("unit name") << QStringLiteral("Console-1");
    QTest::newRow("four dots") << QStringLiteral("127.0.0.1.1");
    QTest::newRow("number above 255") << QStringLiteral("127.0.0.256");
    QTest::newRow("two dots") << QStringLiteral("127.0.1");
    QTest::newRow("empty") << QString();
}

void tst_Connections::unresolvedHost()
{
    QFETCH(QString, host);
    cTestKernel kernel {cTestKernel::Bare()};
    cTestNetworkManager manager(kFirstId, 2);
    QCOMPARE(manager.Connect(host.toStdString(), 9), ZK_NET_NO_CONNECTION);
    cClientConnectionThreadController *attempt = manager.FailedAttempt();
    QVERIFY(attempt);
    QVERIFY(!attempt->WasHostResolved());
    QCOMPARE(attempt->GetConnectResult(), -2);
}

void tst_Connections::sendsFromOtherThreadsDuringSetUpAndTeardown()
{
    // Senders on other threads read the connection's state while the
    // connection thread changes it (hello, version-2 switch, teardown).
    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder recorder("Recorder");
    cTestNetworkManager manager(kFirstId, 10);
    QVERIFY(manager.Listen());
    for (int round = 0; round < 5; ++round) {
        const UWORD client = manager.Connect("127.0.0.1", manager.ServerPort());
        QVERIFY(client != ZK_NET_NO_CONNECTION);
        cConnectionThreadControllerBase *controller = manager.Controller(client);
        std::atomic<bool> stop {false};
        std::atomic<int> v2Seen {0};
        std::thread sender([&] {
            const cZKNetMessage message
                = MakeMessage(client, recorder.GetHandle(), 1, PARAMETER_BASE, QByteArray(1, 'x'));
            const auto keepAlive = MakeKeepAlivePayload();
            while (!stop) {
                controller->SendMessageTCP(message);
                controller->SendMessageUDP(message);
                controller->SendUtilityMessageUDP(keepAlive.data(), 1);
                v2Seen += controller->UsesV2Messages();
                std::this_thread::yield();
            }
        });
        QTRY_VERIFY(v2Seen > 0);
        QTRY_VERIFY(recorder.Count() > 0);
        stop = true;
        sender.join();
        manager.Disconnect(client);
        // Nothing delivers here but the test: with the router's pools near
        // their maximums the accepting side has stopped reading, and reads
        // the farewell once the messages are delivered.
        QTRY_COMPARE((recorder.Clear(), manager.ConnectionCount()), 0);
    }
}

QTEST_GUILESS_MAIN(tst_Connections)
#include "tst_connections.moc"
