#include "NetworkTestKit.h"
#include "TraceCapture.h"
#include "ZKNetConnectionBaseQt.h"
#include "ZKNetLimits.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetUtilityMessages.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <string>

// A hostile peer against the system's accepting side: it says hello, then
// asks for more than a connection may hold and never reads what this side
// sends back. Its connection must be closed as lost (no farewell), with one
// error line, and what it held must not outgrow the cap.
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

QTEST_GUILESS_MAIN(tst_PeerCaps)
#include "tst_peercaps.moc"
