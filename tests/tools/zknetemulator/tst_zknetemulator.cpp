// The console emulator as a child process on loopback, reached through the
// project's own connecting side and kernel.

#include "TransportTestKit.h"
#include "ZKNetMessageData.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetUtilityMessages.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

#include <memory>

namespace {

// The emulator's connection ids (its UDP companions bind 51324 + id) and the
// test's own, apart from those of the other connection tests.
constexpr UWORD kEmulatorFirstId = 400;
constexpr UWORD kClientFirstId = 420;

const char kObjects[] = "# objects of the emulated unit\n"
                        "Fader 0 slong -20\n"
                        "Fader 1 bool true\n"
                        "Fader 3 string Main mix\n"
                        "Meter 0 ubyte 7\n";

// The emulator process: started with an object file, its output collected line
// by line.
class cEmulatorProcess
{
public:
    bool Start(const QByteArray &objects = kObjects, const QStringList &extra = {})
    {
        if (!mDir.isValid())
            return false;
        QFile file(mDir.filePath(QStringLiteral("objects.txt")));
        if (!file.open(QIODevice::WriteOnly) || file.write(objects) != objects.size())
            return false;
        file.close();
        QStringList arguments {QStringLiteral("--port"),
                               QStringLiteral("0"),
                               QStringLiteral("--first-connection-id"),
                               QString::number(kEmulatorFirstId),
                               QStringLiteral("--no-announce"),
                               QStringLiteral("--objects"),
                               file.fileName()};
        arguments += extra;
        // Its standard error (sanitizer reports among it) shows in the test's log.
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(QStringLiteral(ZKNET_EMULATOR_PATH), arguments);
        if (!mProcess.waitForStarted(5000))
            return false;
        const QRegularExpressionMatch listening
            = WaitForLine(QStringLiteral("^listening address=127\\.0\\.0\\.1 port=(\\d+)$"));
        mPort = quint16(listening.captured(1).toUInt());
        return mPort != 0;
    }

    ~cEmulatorProcess()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            Command(QStringLiteral("quit"));
            if (!mProcess.waitForFinished(5000))
                mProcess.kill();
            mProcess.waitForFinished(5000);
        }
    }

    void Command(const QString &line) { mProcess.write((line + QLatin1Char('\n')).toUtf8()); }

    // Every line so far.
    QStringList Lines()
    {
        mBuffer += mProcess.readAllStandardOutput();
        int end;
        while ((end = mBuffer.indexOf('\n')) >= 0) {
            mLines.append(QString::fromUtf8(mBuffer.left(end)));
            mBuffer.remove(0, end + 1);
        }
        return mLines;
    }

    // The first line (from line `from` on) that matches; waits for it.
    QRegularExpressionMatch WaitForLine(const QString &pattern, int timeoutMs = 5000, int from = 0)
    {
        const QRegularExpression expression(pattern);
        QRegularExpressionMatch found;
        WaitFor(
            [&] {
                const QStringList lines = Lines();
                for (int i = from; i < lines.size(); ++i) {
                    found = expression.match(lines[i]);
                    if (found.hasMatch())
                        return true;
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    int CountLines(const QString &pattern)
    {
        const QRegularExpression expression(pattern);
        int count = 0;
        for (const QString &line : Lines())
            count += expression.match(line).hasMatch() ? 1 : 0;
        return count;
    }

    QString Output() { return Lines().join(QLatin1Char('\n')); }

    QProcess mProcess;
    quint16 mPort = 0;

private:
    QTemporaryDir mDir;
    QByteArray mBuffer;
    QStringList mLines;
};

// A typed value as a payload.
QByteArray SLongValue(SLONG value)
{
    cZKNetMessage message;
    cMessageDataWriter(message, 8).WriteSLONG(value);
    return Payload(message);
}

QByteArray UByteValue(UBYTE value)
{
    cZKNetMessage message;
    cMessageDataWriter(message, 8).WriteUBYTE(value);
    return Payload(message);
}

QByteArray BoolValue(bool value)
{
    cZKNetMessage message;
    cMessageDataWriter(message, 8).WriteBool(value);
    return Payload(message);
}

QByteArray CharStringValue(const char *text)
{
    cZKNetMessage message;
    cMessageDataWriter(message, 64).WriteCharString(text);
    return Payload(message);
}

// The subscribe and unsubscribe payloads of a version-2 connection.
QByteArray Subscription(ZK_NET_DATA_SCALE handle, ZK_NET_DATA_SCALE destinationMethod,
                        ZK_NET_DATA_SCALE sourceMethod, bool datagram, bool sync, bool subscribe)
{
    cZKNetMessage message(subscribe ? ZKNET_SUBSCRIBE_SIZE_32 : ZKNET_UNSUBSCRIBE_SIZE_32);
    message.PutUWORD(0, 0); // the receiving side writes the connection's id here
    message.PutULONG(handle, 2);
    message.PutULONG(destinationMethod, 6);
    message.PutULONG(sourceMethod, 10);
    if (subscribe) {
        message.PutUBYTE(datagram ? 1 : 0, 14);
        message.PutUBYTE(sync ? 1 : 0, 15);
    }
    return Payload(message);
}

// The test's side: a kernel with one recording object and a connection to the
// emulator through the project's connecting side.
struct sFixture
{
    sFixture(const QByteArray &objects = kObjects)
        : manager(kClientFirstId, 4)
    {
        if (!emulator.Start(objects))
            return;
        client = manager.Connect("127.0.0.1", emulator.mPort);
    }

    bool Ready(UWORD id)
    {
        cConnectionThreadControllerBase *controller = manager.Controller(id);
        return controller && controller->UsesV2Messages()
            && manager.NewUDPConnections().contains(id);
    }

    // Sends from the recorder to a handle of the emulator.
    void Send(UWORD id, ZK_NET_DATA_SCALE destination, ZK_NET_DATA_SCALE method,
              const QByteArray &payload)
    {
        manager.Controller(id)->SendMessageTCP(
            MakeMessage(id, destination, recorder.GetHandle(), method, payload));
    }

    // The emulator's handle for an object, by its own report.
    ZK_NET_DATA_SCALE HandleOf(const QString &name)
    {
        const QRegularExpressionMatch match = emulator.WaitForLine(
            QStringLiteral("^object name=%1 handle=(\\d+) ").arg(QRegularExpression::escape(name)));
        return match.hasMatch() ? ZK_NET_DATA_SCALE(match.captured(1).toUInt()) : ZK_NET_NO_HANDLE;
    }

    // Messages the recorder got from the connection under the method.
    QList<QByteArray> Received(UWORD id, ZK_NET_DATA_SCALE method)
    {
        QList<QByteArray> payloads;
        for (const cZKNetMessage &message : recorder.Messages()) {
            if (message.mConnectionId == id && message.mMethod == method)
                payloads.append(Payload(message));
        }
        return payloads;
    }

    int KeepAlives(UWORD id)
    {
        return int(manager.UtilityMessages(id).count(QByteArray(1, char(ZKNET_UTIL_KEEP_ALIVE))));
    }

    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder recorder {"EmulatorTestRecorder"};
    cEmulatorProcess emulator;
    cTestNetworkManager manager;
    UWORD client = ZK_NET_NO_CONNECTION;
};

} // namespace

class tst_ZKNetEmulator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void helloAndVersion2();
    void findObject_data();
    void findObject();
    void version1PeerWithItsOwnBytes();
    void subscriptionFollowsSet_data();
    void subscriptionFollowsSet();
    void changesFromAPeer();
    void answersHeldBackAndReleased();
    void keepAlivesStopAndStart();
    void endOfTheConnection_data();
    void endOfTheConnection();
    void badObjectLinesAreReported();
    void badCommandsAreSurvived();
};

void tst_ZKNetEmulator::initTestCase()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void tst_ZKNetEmulator::helloAndVersion2()
{
    sFixture f;
    QVERIFY2(f.client != ZK_NET_NO_CONNECTION, qPrintable(f.emulator.Output()));
    // The hello was answered with the emulator's UDP port, the version-2 request acknowledged.
    QVERIFY2(WaitFor([&] { return f.Ready(f.client); }), qPrintable(f.emulator.Output()));
    const QRegularExpressionMatch accepted
        = f.emulator.WaitForLine(QStringLiteral("^accepted conn=(\\d+)$"));
    QVERIFY(accepted.hasMatch());
    const UWORD emulatorId = UWORD(accepted.captured(1).toUInt());
    QCOMPARE(emulatorId, kEmulatorFirstId);
    QVERIFY(f.emulator.WaitForLine(QStringLiteral("^udp conn=%1$").arg(emulatorId)).hasMatch());
    QVERIFY(f.emulator.WaitForLine(QStringLiteral("^v2 conn=%1$").arg(emulatorId)).hasMatch());
}

void tst_ZKNetEmulator::findObject_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("object"); // empty: the find fails

    QTest::newRow("first object") << QByteArray("Fader") << QStringLiteral("Fader");
    QTest::newRow("second object") << QByteArray("Meter") << QStringLiteral("Meter");
    QTest::newRow("unknown name") << QByteArray("Nothing") << QString();
    QTest::newRow("other letter case") << QByteArray("fader") << QString();
    // A peer cannot make the unit connect onwards.
    QTest::newRow("path through another unit") << QByteArray("Unit/Fader") << QString();
}

void tst_ZKNetEmulator::findObject()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, object);

    sFixture f;
    QVERIFY(WaitFor([&] { return f.Ready(f.client); }));
    const ZK_NET_DATA_SCALE expected = object.isEmpty() ? ZK_NET_NO_HANDLE : f.HandleOf(object);
    if (!object.isEmpty())
        QVERIFY(expected != ZK_NET_NO_HANDLE);

    f.Send(f.client, ZK_NET_REGISTRY_ROUTER_HANDLE, M_REG_FIND_OBJECT, path + '\0');
    const ZK_NET_DATA_SCALE answer = object.isEmpty() ? M_REPLY_FAIL : M_REPLY_OK;
    QVERIFY2(WaitFor([&] { return !f.Received(f.client, answer).isEmpty(); }),
             qPrintable(f.emulator.Output()));
    const QByteArray reply = f.Received(f.client, answer).first();
    if (!object.isEmpty()) {
        // A version-2 connection carries the handle in four bytes.
        QCOMPARE(reply.size(), 4);
        QCOMPARE(qFromBigEndian<quint32>(reply.constData()), expected);
    }
    const ZK_NET_DATA_SCALE other = object.isEmpty() ? M_REPLY_OK : M_REPLY_FAIL;
    QVERIFY(f.Received(f.client, other).isEmpty());
    QVERIFY(
        f.emulator
            .WaitForLine(QStringLiteral("^send conn=%1 dst=%2 src=0 method=%3 ")
                             .arg(kEmulatorFirstId)
                             .arg(f.recorder.GetHandle())
                             .arg(QLatin1String(object.isEmpty() ? "M_REPLY_FAIL" : "M_REPLY_OK")))
            .hasMatch());
}

void tst_ZKNetEmulator::version1PeerWithItsOwnBytes()
{
    // A peer that never asks for version-2 frames, speaking bytes the test writes.
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start());
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::LocalHost, 0));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, emulator.mPort);
    QVERIFY(socket.waitForConnected(5000));
    const quint16 udpPort = udp.localPort();
    socket.write(UtilityFrame(QByteArray::fromHex("0103") + QByteArray(1, char(udpPort >> 8))
                              + QByteArray(1, char(udpPort & 0xFF))));

    // The hello acknowledge carries the emulator's UDP port for its connection id.
    const quint16 emulatorUdp = ServerUDPPortForConnection(kEmulatorFirstId);
    const QByteArray ack
        = UtilityFrame(QByteArray::fromHex("0203") + QByteArray(1, char(emulatorUdp >> 8))
                       + QByteArray(1, char(emulatorUdp & 0xFF)));
    QCOMPARE(ReadBytes(socket, int(ack.size())), ack);

    // A find is answered in a version-1 frame with a 2-byte handle.
    const ZK_NET_DATA_SCALE asker = 0x0123;
    socket.write(FrameV1(MakeMessage(0, ZK_NET_REGISTRY_ROUTER_HANDLE, asker, M_REG_FIND_OBJECT,
                                     QByteArray("Meter", 6))));
    const QRegularExpressionMatch meter
        = emulator.WaitForLine(QStringLiteral("^object name=Meter handle=(\\d+) "));
    QVERIFY(meter.hasMatch());
    const UWORD handle = UWORD(meter.captured(1).toUInt());
    // The frame carries the sender's connection id.
    const QByteArray expected = FrameV1(
        MakeMessage(kEmulatorFirstId, asker, ZK_NET_REGISTRY_ROUTER_HANDLE, M_REPLY_OK,
                    QByteArray(1, char(handle >> 8)) + QByteArray(1, char(handle & 0xFF))));
    const QByteArray reply = ReadBytes(socket, int(expected.size()));
    QVERIFY2(reply == expected,
             qPrintable(QString::fromLatin1(reply.toHex() + " != " + expected.toHex())
                        + QLatin1Char('\n') + emulator.Output()));
    QCOMPARE(emulator.CountLines(QStringLiteral("^v2 conn=")), 0);

    // Keep-alives arrive as utility datagrams on the port the hello gave.
    QVERIFY(WaitFor([&] { return udp.hasPendingDatagrams(); }, 3000));
    QByteArray datagram(int(udp.pendingDatagramSize()), '\0');
    QHostAddress from;
    quint16 fromPort = 0;
    udp.readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
    QCOMPARE(datagram, UtilityFrame(QByteArray(1, char(ZKNET_UTIL_KEEP_ALIVE))));
    QCOMPARE(fromPort, emulatorUdp);

    // The farewell is answered with the emulator's own, and the connection ends.
    socket.write(UtilityFrame(QByteArray("BYE")));
    const QByteArray bye = UtilityFrame(QByteArray("BYE"));
    QByteArray farewell;
    QVERIFY(WaitFor(
        [&] {
            farewell += socket.readAll();
            return farewell.endsWith(bye);
        },
        20000));
    QVERIFY(
        emulator.WaitForLine(QStringLiteral("^closed conn=%1$").arg(kEmulatorFirstId)).hasMatch());
}

void tst_ZKNetEmulator::subscriptionFollowsSet_data()
{
    QTest::addColumn<bool>("datagram");
    QTest::newRow("stream") << false;
    QTest::newRow("datagram") << true;
}

void tst_ZKNetEmulator::subscriptionFollowsSet()
{
    QFETCH(bool, datagram);

    sFixture f;
    QVERIFY(WaitFor([&] { return f.Ready(f.client); }));
    const ZK_NET_DATA_SCALE fader = f.HandleOf(QStringLiteral("Fader"));
    QVERIFY(fader != ZK_NET_NO_HANDLE);
    // Parameter 0 arrives under our method 4096 + 7, parameter 1 under 4096 + 8.
    const ZK_NET_DATA_SCALE level = PARAMETER_BASE + 7;
    const ZK_NET_DATA_SCALE mute = PARAMETER_BASE + 8;

    // With the sync flag the current value comes at once; the subscription is confirmed.
    f.Send(f.client, fader, M_OBJECT_ADD_TO_INFORM_LIST,
           Subscription(f.recorder.GetHandle(), level, PARAMETER_BASE + 0, datagram, true, true));
    QVERIFY2(WaitFor([&] { return !f.Received(f.client, level).isEmpty(); }),
             qPrintable(f.emulator.Output()));
    QCOMPARE(f.Received(f.client, level), QList<QByteArray>({SLongValue(-20)}));
    QVERIFY(WaitFor([&] { return !f.Received(f.client, M_OBJECT_ADD_TO_DELETE_LIST).isEmpty(); }));
    QVERIFY(f.emulator
                .WaitForLine(QStringLiteral("^recv object=Fader conn=%1 dst=%2 src=%3 "
                                            "method=M_OBJECT_ADD_TO_INFORM_LIST len=16 ")
                                 .arg(kEmulatorFirstId)
                                 .arg(fader)
                                 .arg(f.recorder.GetHandle()))
                .hasMatch());

    // A value set on the emulator is published.
    f.emulator.Command(QStringLiteral("set Fader 0 12"));
    QVERIFY2(WaitFor([&] { return f.Received(f.client, level).size() == 2; }),
             qPrintable(f.emulator.Output()));
    QCOMPARE(f.Received(f.client, level).last(), SLongValue(12));

    // Without the sync flag nothing comes until a change.
    f.Send(f.client, fader, M_OBJECT_ADD_TO_INFORM_LIST,
           Subscription(f.recorder.GetHandle(), mute, PARAMETER_BASE + 1, datagram, false, true));
    QVERIFY(WaitFor([&] { return f.Received(f.client, M_OBJECT_ADD_TO_DELETE_LIST).size() == 2; }));
    QVERIFY(f.Received(f.client, mute).isEmpty());

    // After unsubscribing, parameter 0's changes stop; parameter 1's still come,
    // and they travel after the earlier one.
    f.Send(f.client, fader, M_OBJECT_REMOVE_FROM_INFORM_LIST,
           Subscription(f.recorder.GetHandle(), level, PARAMETER_BASE + 0, false, false, false));
    QVERIFY(
        WaitFor([&] { return !f.Received(f.client, M_OBJECT_REMOVE_FROM_DELETE_LIST).isEmpty(); }));
    f.emulator.Command(QStringLiteral("set Fader 0 13"));
    f.emulator.Command(QStringLiteral("set Fader 1 false"));
    QVERIFY2(WaitFor([&] { return !f.Received(f.client, mute).isEmpty(); }),
             qPrintable(f.emulator.Output()));
    QCOMPARE(f.Received(f.client, mute), QList<QByteArray>({BoolValue(false)}));
    if (!datagram) // datagrams keep no order with each other
        QCOMPARE(f.Received(f.client, level).size(), 2);
    QVERIFY(
        f.emulator.WaitForLine(QStringLiteral("^set object=Fader param=0 value=13$")).hasMatch());
}

// hold-answers keeps a subscription's answers (and what follows them to the
// same subscriber) from the peer until release-answers, which sends them in
// their order; other answers pass meanwhile.
void tst_ZKNetEmulator::answersHeldBackAndReleased()
{
    sFixture f;
    QVERIFY(WaitFor([&] { return f.Ready(f.client); }));
    const ZK_NET_DATA_SCALE fader = f.HandleOf(QStringLiteral("Fader"));
    QVERIFY(fader != ZK_NET_NO_HANDLE);
    const ZK_NET_DATA_SCALE level = PARAMETER_BASE + 7;
    f.emulator.Command(QStringLiteral("hold-answers"));
    QVERIFY(f.emulator.WaitForLine(QStringLiteral("^answers held$")).hasMatch());
    f.Send(f.client, fader, M_OBJECT_ADD_TO_INFORM_LIST,
           Subscription(f.recorder.GetHandle(), level, PARAMETER_BASE + 0, false, true, true));
    QVERIFY(f.emulator.WaitForLine(QStringLiteral("^subscribe object=Fader .* result=added$"))
                .hasMatch());
    f.emulator.Command(QStringLiteral("set Fader 0 12"));
    QVERIFY(
        f.emulator.WaitForLine(QStringLiteral("^set object=Fader param=0 value=12$")).hasMatch());
    // A find from another object is answered at once; by its answer everything
    // sent before it has arrived, and the subscriber has had nothing.
    cMessageRecorder marker("EmulatorTestMarker");
    f.manager.Controller(f.client)->SendMessageTCP(
        MakeMessage(f.client, ZK_NET_REGISTRY_ROUTER_HANDLE, marker.GetHandle(), M_REG_FIND_OBJECT,
                    QByteArray("Fader") + '\0'));
    QVERIFY(WaitFor([&] { return marker.Messages().size() == 1; }));
    QCOMPARE(f.recorder.Messages().size(), size_t(0));
    QCOMPARE(f.emulator.CountLines(QStringLiteral("^held conn=")), 3);

    f.emulator.Command(QStringLiteral("release-answers"));
    QVERIFY(f.emulator.WaitForLine(QStringLiteral("^answers released count=3$")).hasMatch());
    QVERIFY2(WaitFor([&] { return f.recorder.Messages().size() == 3; }),
             qPrintable(f.emulator.Output()));
    const std::vector<cZKNetMessage> got = f.recorder.Messages();
    QCOMPARE(got[0].mMethod, ZK_NET_DATA_SCALE(M_OBJECT_ADD_TO_DELETE_LIST));
    QCOMPARE(got[1].mMethod, level);
    QCOMPARE(Payload(got[1]), SLongValue(-20));
    QCOMPARE(got[2].mMethod, level);
    QCOMPARE(Payload(got[2]), SLongValue(12));
    // Held no more.
    f.emulator.Command(QStringLiteral("set Fader 0 13"));
    QVERIFY(WaitFor([&] { return f.recorder.Messages().size() == 4; }));
}

void tst_ZKNetEmulator::changesFromAPeer()
{
    sFixture f;
    const UWORD second = f.manager.Connect("127.0.0.1", f.emulator.mPort);
    QVERIFY(second != ZK_NET_NO_CONNECTION);
    QVERIFY(WaitFor([&] { return f.Ready(f.client) && f.Ready(second); }));
    const ZK_NET_DATA_SCALE fader = f.HandleOf(QStringLiteral("Fader"));
    const ZK_NET_DATA_SCALE meter = f.HandleOf(QStringLiteral("Meter"));
    const ZK_NET_DATA_SCALE level = PARAMETER_BASE + 3;
    for (UWORD id : {f.client, second}) {
        f.Send(id, fader, M_OBJECT_ADD_TO_INFORM_LIST,
               Subscription(f.recorder.GetHandle(), level, PARAMETER_BASE + 0, false, false, true));
        f.Send(id, fader, M_OBJECT_ADD_TO_INFORM_LIST,
               Subscription(f.recorder.GetHandle(), level + 1, PARAMETER_BASE + 3, false, false,
                            true));
    }
    QVERIFY(WaitFor([&] {
        return f.Received(f.client, M_OBJECT_ADD_TO_DELETE_LIST).size() == 2
            && f.Received(second, M_OBJECT_ADD_TO_DELETE_LIST).size() == 2;
    }));

    // The first connection changes parameter 0: the emulator prints it, keeps it
    // and tells the other subscriber, not the one it came from.
    f.Send(f.client, fader, PARAMETER_BASE + 0, SLongValue(33));
    QVERIFY2(f.emulator
                 .WaitForLine(QStringLiteral("^change object=Fader param=0 value=33 conn=%1 ")
                                  .arg(kEmulatorFirstId))
                 .hasMatch(),
             qPrintable(f.emulator.Output()));
    QVERIFY(WaitFor([&] { return !f.Received(second, level).isEmpty(); }));
    QCOMPARE(f.Received(second, level), QList<QByteArray>({SLongValue(33)}));
    f.emulator.Command(QStringLiteral("get Fader 0"));
    QVERIFY(
        f.emulator.WaitForLine(QStringLiteral("^value object=Fader param=0 value=33$")).hasMatch());

    // A value of the wrong type is printed and refused: the stored value stays.
    f.Send(f.client, fader, PARAMETER_BASE + 0, UByteValue(5));
    QVERIFY(f.emulator.WaitForLine(QStringLiteral("^change object=Fader param=0 value=\\? "))
                .hasMatch());
    // A text with spaces through a set; its publication also marks the end of what came before.
    f.emulator.Command(QStringLiteral("set Fader 3 Stage left"));
    QVERIFY(WaitFor([&] {
        return !f.Received(f.client, level + 1).isEmpty()
            && !f.Received(second, level + 1).isEmpty();
    }));
    QCOMPARE(f.Received(second, level + 1).first(), CharStringValue("Stage left"));
    QCOMPARE(f.Received(second, level), QList<QByteArray>({SLongValue(33)}));
    QVERIFY(f.Received(f.client, level).isEmpty());
    f.emulator.Command(QStringLiteral("get Fader 0"));
    QTRY_COMPARE(f.emulator.CountLines(QStringLiteral("^value object=Fader param=0 value=33$")), 2);

    // A parameter the object does not have and a message to an object without
    // parameters are reported, and the emulator goes on.
    f.Send(f.client, fader, PARAMETER_BASE + 2, SLongValue(1));
    f.Send(f.client, meter, PARAMETER_BASE + 1, UByteValue(1));
    QVERIFY(f.emulator.WaitForLine(QStringLiteral("^error: Fader has no parameter 2$")).hasMatch());
    QVERIFY(f.emulator.WaitForLine(QStringLiteral("^error: Meter has no parameter 1$")).hasMatch());
    f.Send(f.client, meter, PARAMETER_BASE + 0, UByteValue(9));
    QVERIFY(
        f.emulator.WaitForLine(QStringLiteral("^change object=Meter param=0 value=9 ")).hasMatch());
}

void tst_ZKNetEmulator::keepAlivesStopAndStart()
{
    sFixture f;
    QVERIFY(WaitFor([&] { return f.Ready(f.client); }));
    // Once a second on the datagram path.
    QVERIFY2(WaitFor([&] { return f.KeepAlives(f.client) >= 2; }, 5000),
             qPrintable(f.emulator.Output()));

    f.emulator.Command(QStringLiteral("keepalive stop"));
    QVERIFY(f.emulator.WaitForLine(QStringLiteral("^keepalive stopped$")).hasMatch());
    const int stoppedAt = f.KeepAlives(f.client);
    // One may have been on its way; after that none.
    QVERIFY(!WaitFor([&] { return f.KeepAlives(f.client) > stoppedAt + 1; }, 2500));
    const int settled = f.KeepAlives(f.client);
    QVERIFY(!WaitFor([&] { return f.KeepAlives(f.client) > settled; }, 1500));

    f.emulator.Command(QStringLiteral("keepalive start"));
    QVERIFY(WaitFor([&] { return f.KeepAlives(f.client) >= settled + 2; }, 5000));

    // The test's own keep-alives reach the emulator, which prints them.
    const auto keepAlive = MakeKeepAlivePayload();
    f.manager.Controller(f.client)->SendUtilityMessageUDP(keepAlive.data(), 1);
    QVERIFY(
        f.emulator.WaitForLine(QStringLiteral("^utility conn=%1 data=03$").arg(kEmulatorFirstId))
            .hasMatch());
}

void tst_ZKNetEmulator::endOfTheConnection_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("emulator drops all") << QStringLiteral("drop");
    QTest::newRow("emulator drops one") << QStringLiteral("drop %1").arg(kEmulatorFirstId);
    QTest::newRow("emulator aborts") << QStringLiteral("abort");
    QTest::newRow("test says farewell") << QString();
}

void tst_ZKNetEmulator::endOfTheConnection()
{
    QFETCH(QString, how);

    sFixture f;
    QVERIFY(WaitFor([&] { return f.Ready(f.client); }));
    const ZK_NET_DATA_SCALE fader = f.HandleOf(QStringLiteral("Fader"));
    f.Send(
        f.client, fader, M_OBJECT_ADD_TO_INFORM_LIST,
        Subscription(f.recorder.GetHandle(), PARAMETER_BASE, PARAMETER_BASE, false, false, true));
    QVERIFY(WaitFor([&] { return !f.Received(f.client, M_OBJECT_ADD_TO_DELETE_LIST).isEmpty(); }));

    if (how.isEmpty())
        f.manager.Disconnect(f.client);
    else
        f.emulator.Command(how);
    QVERIFY2(
        f.emulator.WaitForLine(QStringLiteral("^closed conn=%1$").arg(kEmulatorFirstId)).hasMatch(),
        qPrintable(f.emulator.Output()));
    if (!how.isEmpty())
        QVERIFY(WaitFor([&] { return f.manager.EndedConnections().contains(f.client); }));

    // The subscription went with the connection: a set goes nowhere, and a new
    // connection is served as before (it gets the freed id again).
    f.emulator.Command(QStringLiteral("set Fader 0 5"));
    QVERIFY(
        f.emulator.WaitForLine(QStringLiteral("^set object=Fader param=0 value=5$")).hasMatch());
    QCOMPARE(f.emulator.CountLines(QStringLiteral("^error: no connection")), 0);
    QVERIFY(WaitFor([&] { return f.manager.ConnectionCount() == 0; }));
    const UWORD again = f.manager.Connect("127.0.0.1", f.emulator.mPort);
    QVERIFY(again != ZK_NET_NO_CONNECTION);
    QVERIFY(WaitFor([&] { return f.Ready(again); }));
    QTRY_COMPARE(f.emulator.CountLines(QStringLiteral("^accepted conn=%1$").arg(kEmulatorFirstId)),
                 2);
    f.Send(again, ZK_NET_REGISTRY_ROUTER_HANDLE, M_REG_FIND_OBJECT, QByteArray("Fader", 6));
    QVERIFY(WaitFor([&] { return !f.Received(again, M_REPLY_OK).isEmpty(); }));

    // Quitting says farewell to the connections that are left.
    f.emulator.Command(QStringLiteral("quit"));
    QVERIFY(WaitFor([&] { return f.manager.EndedConnections().contains(again); }));
    QVERIFY2(f.emulator.mProcess.waitForFinished(30000), qPrintable(f.emulator.Output()));
    QCOMPARE(f.emulator.mProcess.exitCode(), 0);
    QVERIFY(f.emulator.Output().endsWith(QLatin1String("stopped")));
}

void tst_ZKNetEmulator::badObjectLinesAreReported()
{
    const QByteArray objects = "Fader 0 slong -20\n"
                               "just two\n"
                               "Fader 1 widget 3\n"
                               "Fader 2 ubyte 256\n"
                               "Fader x slong 1\n"
                               "Fader 0 slong 4\n"
                               "Fader 3 bool maybe\n"
                               "   \n"
                               "# Fader 4 slong 1\n"
                               "Meter 5 sword -32768\n"
                               "Meter 1 uword 010\n"
                               "Meter 2 uword 0x1F\n";
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(objects));
    const QString output = emulator.Output();
    for (int line : {2, 3, 4, 5, 6, 7})
        QVERIFY2(emulator.CountLines(QStringLiteral("^error: .*objects\\.txt: line %1: ").arg(line))
                     == 1,
                 qPrintable(output));
    QCOMPARE(emulator.CountLines(QStringLiteral("^error: ")), 6);
    // What parsed is hosted: the first description of Fader 0, and Meter with
    // parameters 0 to 5.
    QVERIFY(emulator.WaitForLine(QStringLiteral("^object name=Fader handle=\\d+ parameters=1$"))
                .hasMatch());
    QVERIFY(emulator.WaitForLine(QStringLiteral("^object name=Meter handle=\\d+ parameters=6$"))
                .hasMatch());
    emulator.Command(QStringLiteral("get Fader 0"));
    emulator.Command(QStringLiteral("get Meter 5"));
    emulator.Command(QStringLiteral("get Meter 1"));
    emulator.Command(QStringLiteral("get Meter 2"));
    QVERIFY(
        emulator.WaitForLine(QStringLiteral("^value object=Fader param=0 value=-20$")).hasMatch());
    QVERIFY(emulator.WaitForLine(QStringLiteral("^value object=Meter param=5 value=-32768$"))
                .hasMatch());
    // A leading zero is decimal; hex needs its prefix.
    QVERIFY(
        emulator.WaitForLine(QStringLiteral("^value object=Meter param=1 value=10$")).hasMatch());
    QVERIFY(
        emulator.WaitForLine(QStringLiteral("^value object=Meter param=2 value=31$")).hasMatch());
}

void tst_ZKNetEmulator::badCommandsAreSurvived()
{
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start());
    const QStringList bad {
        QStringLiteral("set Fader"),
        QStringLiteral("set Nothing 0 1"),
        QStringLiteral("set Fader 2 1"),
        QStringLiteral("set Fader 0 many"),
        QStringLiteral("set Fader 0 99999999999"),
        QStringLiteral("drop 7"),
        QStringLiteral("keepalive sometimes"),
        QStringLiteral("dance"),
        QStringLiteral("get \"Fader 0"),
        QStringLiteral("subscribers Nothing"),
        QStringLiteral("players Nothing"),
        QStringLiteral("meter-stream 0"),
        QStringLiteral("meter-stream fast"),
        QStringLiteral("floorplan Fader 0 0g"),
        QStringLiteral("floorplan Fader 0 @/nonexistent/plan.txt"),
        // A floor plan is raw bytes: a parameter of another kind keeps its value.
        QStringLiteral("floorplan Fader 0 0011/0011"),
        QStringLiteral("source-meter in/1 -6"),
        QStringLiteral("names-update mix/* Fader"),
        QStringLiteral("fault sometimes mix/.*"),
    };
    for (const QString &command : bad)
        emulator.Command(command);
    QTRY_COMPARE(emulator.CountLines(QStringLiteral("^error: ")), bad.size());
    // Nothing was changed by them.
    emulator.Command(QStringLiteral("get Fader 0"));
    QVERIFY(
        emulator.WaitForLine(QStringLiteral("^value object=Fader param=0 value=-20$")).hasMatch());
    // The end of input ends the emulator.
    emulator.mProcess.closeWriteChannel();
    QVERIFY(emulator.mProcess.waitForFinished(30000));
    QCOMPARE(emulator.mProcess.exitCode(), 0);
}

QTEST_MAIN(tst_ZKNetEmulator)
#include "tst_zknetemulator.moc"
