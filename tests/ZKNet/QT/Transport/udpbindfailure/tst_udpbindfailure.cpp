#include "TraceCapture.h"
#include "TransportTestKit.h"
#include "ZKNetConnectionThread.h"
#include "ZKNetUtilityMessages.h"

#include <QtCore/QFile>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

// The connecting side's UDP companion binds any free port. In this test's
// namespace only one port is free for such a bind: with the test holding it
// for UDP, the companion cannot bind, and the connection attempt fails although
// its TCP connect succeeded.
class tst_UDPBindFailure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void attemptNeedsItsUDPCompanion_data();
    void attemptNeedsItsUDPCompanion();
    void acceptingSideFallsBackToAFreePort_data();
    void acceptingSideFallsBackToAFreePort();

private:
    quint16 mEphemeralPort = 0;
};

void tst_UDPBindFailure::initTestCase()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    QVERIFY(range.open(QIODevice::ReadOnly));
    const QList<QByteArray> ports = range.readAll().simplified().split(' ');
    QCOMPARE(ports.size(), 2);
    if (ports.at(0) != ports.at(1))
        QFAIL("the ephemeral range is not a single port: run the test through ctest");
    mEphemeralPort = quint16(ports.at(0).toUInt());
    QVERIFY(mEphemeralPort != 0);
}

void tst_UDPBindFailure::attemptNeedsItsUDPCompanion_data()
{
    QTest::addColumn<bool>("holdPort");
    QTest::addColumn<quint16>("serverPort");
    // Each row its own server port: the single ephemeral port is the client's
    // TCP source port in every row.
    QTest::newRow("the only free UDP port is held") << true << quint16(41001);
    QTest::newRow("the port is free") << false << quint16(41002);
}

void tst_UDPBindFailure::attemptNeedsItsUDPCompanion()
{
    QFETCH(bool, holdPort);
    QFETCH(quint16, serverPort);
    cTestKernel kernel {cTestKernel::Bare()};
    // A listener is all the connect needs: the kernel completes it.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, serverPort));
    QUdpSocket holder;
    if (holdPort) {
        // Without address sharing: a second socket cannot share the port.
        QVERIFY(holder.bind(QHostAddress::LocalHost, mEphemeralPort,
                            QAbstractSocket::DontShareAddress));
        QUdpSocket probe;
        QVERIFY(!probe.bind(QHostAddress::LocalHost, 0));
    }

    cClientConnectionThreadController attempt(22, "127.0.0.1", serverPort);
    attempt.StartConnectionThread();
    QStringList lines = CaptureTraceMessages([&] { attempt.WaitForConnectionAttempt(); });
    QVERIFY(server.waitForNewConnection(5000)); // the TCP connect itself succeeded
    if (holdPort) {
        QVERIFY(!attempt.IsConnected());
        QCOMPARE(attempt.GetConnectResult(), int(QAbstractSocket::SocketResourceError));
        QVERIFY(attempt.HasSocketErrorOccurred());
        QVERIFY2(!lines.filter(QStringLiteral("UDP Bind Failed")).isEmpty(),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        // The peer sees the connection end without a hello.
        QTcpSocket *accepted = server.nextPendingConnection();
        QVERIFY(accepted);
        QTRY_COMPARE(accepted->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(!accepted->readAll().contains(char(ZKNET_UTIL_HELLO)));
    } else {
        QVERIFY(attempt.IsConnected());
        // The hello names the companion's port: the one ephemeral port.
        QTcpSocket *accepted = server.nextPendingConnection();
        QVERIFY(accepted);
        const QByteArray hello
            = UtilityFrame(QByteArray::fromHex("0103") + QByteArray(1, char(mEphemeralPort >> 8))
                           + QByteArray(1, char(mEphemeralPort & 0xFF)));
        QCOMPARE(ReadBytes(*accepted, int(hello.size())).toHex(), hello.toHex());
    }
}

void tst_UDPBindFailure::acceptingSideFallsBackToAFreePort_data()
{
    QTest::addColumn<bool>("holdEveryPort");
    QTest::addColumn<quint16>("clientPort");
    QTest::newRow("its own port held: the free one") << false << quint16(41011);
    QTest::newRow("no port left at all") << true << quint16(41012);
}

void tst_UDPBindFailure::acceptingSideFallsBackToAFreePort()
{
    // The accepting side binds the companion of id n to a port of its own and,
    // when that is taken, to a free one.
    QFETCH(bool, holdEveryPort);
    QFETCH(quint16, clientPort);
    const UWORD id = holdEveryPort ? 61 : 60;
    cTestKernel kernel {cTestKernel::Bare()};
    cTestNetworkManager manager(id, 1);
    QVERIFY(manager.Listen()); // on the one ephemeral port (for TCP)
    QUdpSocket own;
    QVERIFY(own.bind(QHostAddress::LocalHost, ServerUDPPortForConnection(id),
                     QAbstractSocket::DontShareAddress));
    QUdpSocket ephemeral;
    if (holdEveryPort)
        QVERIFY(ephemeral.bind(QHostAddress::LocalHost, mEphemeralPort,
                               QAbstractSocket::DontShareAddress));
    // The peer's source port is chosen: no ephemeral port is left for it.
    QTcpSocket peer;
    QVERIFY(peer.bind(QHostAddress::LocalHost, clientPort));
    peer.connectToHost(QHostAddress::LocalHost, manager.ServerPort());
    QVERIFY(peer.waitForConnected(5000));
    peer.write(UtilityFrame(QByteArray::fromHex("01030001")));
    const QByteArray answer = ReadBytes(peer, 8);
    if (!holdEveryPort) {
        const QByteArray ack
            = UtilityFrame(QByteArray::fromHex("0203") + QByteArray(1, char(mEphemeralPort >> 8))
                           + QByteArray(1, char(mEphemeralPort & 0xFF)));
        QCOMPARE(answer.toHex(), ack.toHex());
        QTRY_COMPARE(manager.NewUDPConnections(), QList<UWORD> {id});
        return;
    }
    // A companion without a port cannot carry keep-alives: the connection ends
    // instead of naming port 0 to the peer.
    QVERIFY(!answer.startsWith(UtilityFrame(QByteArray::fromHex("02030000")).left(4)));
    QTRY_COMPARE(peer.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(manager.NewUDPConnections().isEmpty());
}

QTEST_GUILESS_MAIN(tst_UDPBindFailure)
#include "tst_udpbindfailure.moc"
