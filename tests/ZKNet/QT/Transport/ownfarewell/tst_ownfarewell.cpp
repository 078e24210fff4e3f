#include "TransportTestKit.h"
#include "ZKNetConnectionThread.h"
#include "ZKNetTCPConnection.h"
#include "ZKNetUDPConnection.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

#include <memory>

// After this side's own farewell a connection is over for good: no frame
// leaves it and nothing that arrives is delivered, on the TCP connection and on
// its UDP companion alike.

namespace {

constexpr UWORD kConnectionId = 14;

// Everything the peer reads until the local side closes its socket: with the
// socket closed, whatever the connection wrote before is in the peer's buffer.
QByteArray ReadUntilClosed(QTcpSocket &local, QTcpSocket &peer)
{
    local.close();
    QByteArray read;
    for (int i = 0; i < 500 && peer.state() == QAbstractSocket::ConnectedState; ++i) {
        peer.waitForReadyRead(10);
        read += peer.readAll();
    }
    return read + peer.readAll();
}

} // namespace

class tst_OwnFarewell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingIsWrittenAfterIt();
    void nothingReceivedIsDeliveredAfterIt();
    void theUDPCompanionClosesWithIt();
};

void tst_OwnFarewell::nothingIsWrittenAfterIt()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cLoopbackPair pair;
    QVERIFY(pair.IsConnected());
    cTCPConnection connection(pair.mLocal, kConnectionId);
    const cZKNetMessage before = MakeMessage(1, 2, 3, PARAMETER_BASE, QByteArray(1, 'a'));
    QVERIFY(connection.SendZKNetMessage(before));
    connection.Disconnect(false);
    QVERIFY(connection.mByeSent);

    // Refused through the connection's own senders...
    const cZKNetMessage after = MakeMessage(1, 2, 3, PARAMETER_BASE, QByteArray(1, 'z'));
    QVERIFY(!connection.SendZKNetMessage(after));
    const UBYTE keepAlive = ZKNET_UTIL_KEEP_ALIVE;
    QVERIFY(!connection.SendUtilityMessage(&keepAlive, 1));
    // ...and a frame that a sender on another thread queued while the farewell
    // was being written (it had passed the check before the flag was set) stays
    // in the queue: the Transmit its queueing asks for writes nothing.
    QVERIFY(connection.QueueMessage(after, false));
    QSignalSpy sends(&connection, &cConnectionBaseQt::Send);
    QVERIFY(connection.QueueMessage(after, false) && sends.isEmpty()); // one Transmit is due
    QCoreApplication::sendPostedEvents(&connection);
    QMetaObject::invokeMethod(&connection, &cTCPConnection::Transmit, Qt::DirectConnection);
    QCOMPARE(connection.QueuedFrameCount(), 2);

    const QByteArray written = ReadUntilClosed(*pair.mLocal, *pair.mPeer);
    QCOMPARE(written.toHex(), QByteArray(FrameV1(before) + MakeByeFrame()).toHex());
}

void tst_OwnFarewell::nothingReceivedIsDeliveredAfterIt()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder recorder("Recorder");
    cLoopbackPair pair;
    QVERIFY(pair.IsConnected());
    cTCPConnection connection(pair.mLocal, kConnectionId);
    QSignalSpy disconnected(&connection, &cTCPConnection::TCPConnectionDisconnected);
    const auto marker = [&recorder](char tag) {
        return FrameV1(
            MakeMessage(99, recorder.GetHandle(), 7, PARAMETER_BASE, QByteArray(1, tag)));
    };
    // Before the farewell a frame is delivered.
    pair.mPeer->write(marker('A'));
    QTRY_COMPARE(recorder.Count(), 1);

    connection.Disconnect(false);
    QCOMPARE(ReadBytes(*pair.mPeer, int(MakeByeFrame().size())).toHex(), MakeByeFrame().toHex());
    // The peer goes on sending: frames, the version-2 request (which would be
    // answered) and its own farewell (which would be answered with another).
    const QByteArray late
        = marker('B') + UtilityFrame(QByteArray::fromHex("0403")) + marker('C') + MakeByeFrame();
    pair.mPeer->write(late);
    // Its bytes have arrived (and readyRead has been handled) or, had they been
    // read, their frames would be at the recorder.
    QTRY_VERIFY(pair.mLocal->bytesAvailable() >= late.size() || recorder.Count() > 1);
    QCOMPARE(recorder.Count(), 1);
    QVERIFY(!connection.mByeReceived);
    QVERIFY(!connection.mUsesV2Messages);
    QCOMPARE(disconnected.count(), 1);
    // Nothing was written in answer: the farewell was the last frame.
    QCOMPARE(ReadUntilClosed(*pair.mLocal, *pair.mPeer), QByteArray());
}

void tst_OwnFarewell::theUDPCompanionClosesWithIt()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cLoopbackPair pair;
    QVERIFY(pair.IsConnected());
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
    // A worker that is never started: the test's thread plays its connection thread.
    cClientConnectionThreadWorker worker(kConnectionId, "127.0.0.1");
    auto *tcp = new cTCPConnection(pair.mLocal, kConnectionId);
    worker.SetTCPConnection(tcp);
    auto *udp
        = new cUDPConnection(kConnectionId, QHostAddress::LocalHost, 0, QHostAddress::LocalHost);
    QVERIFY(udp->GetLocalPort() != 0);
    udp->SetRemotePort(peer.localPort(), false);
    worker.SetUDPConnection(udp);

    const cZKNetMessage message = MakeMessage(1, 2, 3, PARAMETER_BASE, QByteArray(1, 'u'));
    QVERIFY(worker.SendMessageUDP(message));
    QTRY_VERIFY(peer.hasPendingDatagrams());
    QCOMPARE(peer.receiveDatagram().data().toHex(), FrameV1(message).toHex());

    tcp->Disconnect(false);
    QVERIFY(tcp->mByeSent);
    QVERIFY(!worker.SendMessageUDP(message));
    const UBYTE keepAlive = ZKNET_UTIL_KEEP_ALIVE;
    QVERIFY(!worker.SendUtilityMessageUDP(&keepAlive, 1));
    QCOMPARE(udp->QueuedFrameCount(), 0);
}

QTEST_GUILESS_MAIN(tst_OwnFarewell)
#include "tst_ownfarewell.moc"
