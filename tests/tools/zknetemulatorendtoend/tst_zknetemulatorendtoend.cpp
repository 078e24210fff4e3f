// The console emulator found by the system's discovery object, reached through
// the network connection manager, and its objects used through the kernel.

#include "NetworkTestKit.h"
#include "TransportTestKit.h"
#include "ZKNetMessageData.h"
#include "ZKNetMultiUnitFinder.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetRegistryRouter.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkProxy>
#include <QtTest/QtTest>

namespace {

// Both names go to the emulator on its command line and are what the finder, the connection call
// and the log entry must agree on. The unit name holds a blank, so the test also covers blanks in
// paths and names.
const QString kFindName = QStringLiteral("Vireo Find");
const QString kUnitName = QStringLiteral("Stage Right");
// Keep-alive watch ticks of 200 ms: a connection is lost after 30 silent ticks.
constexpr int kLostCommsTickMs = 200;

// Encodes the number with the kernel's own data writer, so a received payload can be compared byte
// for byte.
QByteArray SLongValue(SLONG value)
{
    cZKNetMessage message;
    cMessageDataWriter(message, 8).WriteSLONG(value);
    return Payload(message);
}

// The emulator's output, line by line.
class cOutput
{
public:
    // Keeps a reference, so the process has to be declared before this object and outlive it.
    explicit cOutput(QProcess &process)
        : mProcess(process)
    { }

    // Searches all lines since the start at each poll, not just new ones: a line printed before
    // the call matches at once, and a repeated pattern yields its oldest match. On a timeout the
    // returned match has hasMatch() false.
    QRegularExpressionMatch WaitForLine(const QString &pattern, int timeoutMs = 5000)
    {
        const QRegularExpression expression(pattern);
        QRegularExpressionMatch found;
        WaitFor(
            [&] {
                Read();
                for (const QString &line : mLines) {
                    found = expression.match(line);
                    if (found.hasMatch())
                        return true;
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    QString Text()
    {
        Read();
        return mLines.join(QLatin1Char('\n'));
    }

private:
    // Moves complete lines to mLines and leaves an unfinished tail in mBuffer. If "liste" arrives
    // first and "ning\n" later, one line "listening" results, so patterns anchored with ^ and $
    // never see half a line.
    void Read()
    {
        mBuffer += mProcess.readAllStandardOutput();
        int end;
        while ((end = mBuffer.indexOf('\n')) >= 0) {
            mLines.append(QString::fromUtf8(mBuffer.left(end)));
            mBuffer.remove(0, end + 1);
        }
    }

    QProcess &mProcess;
    QByteArray mBuffer;
    QStringList mLines;
};

} // namespace

class tst_ZKNetEmulatorEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void foundConnectedFollowedLost();
};

void tst_ZKNetEmulatorEndToEnd::initTestCase()
{
    // Keeps the loopback connection from being sent through a proxy set up on the machine.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // Signals that cross threads through the event queue, and the signal spies, can carry these
    // types only once they are registered.
    qRegisterMetaType<sUnit>();
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<UWORD>("UWORD");
}

void tst_ZKNetEmulatorEndToEnd::foundConnectedFollowedLost()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder recorder("EndToEndRecorder");
    cNetworkConnection::RegisterFactory();
    cManagerScope manager(kLostCommsTickMs);
    QVERIFY(manager.Get());
    cEventLog log;
    LogManagerSignals(manager.Get(), log);

    cMultiUnitFinder finder;
    gMultiUnitFinder.Set(&finder);
    finder.AddFindName(kFindName, true);
    // The spies are in place before the emulator starts, so its first announcement cannot be
    // missed.
    QSignalSpy found(&finder, &cMultiUnitFinder::UnitFound);
    QSignalSpy lost(&finder, &cMultiUnitFinder::UnitLost);

    QTemporaryDir dir;
    QFile objects(dir.filePath(QStringLiteral("objects.txt")));
    QVERIFY(objects.open(QIODevice::WriteOnly));
    // One line per parameter: object name, parameter number, type, value. The -20 is the value the
    // first notification has to bring. Closing the file afterwards flushes it before the other
    // process reads it.
    objects.write("Fader 0 slong -20\nFader 1 bool true\n");
    objects.close();
    QProcess emulator;
    cOutput output(emulator);
    emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the emulator
    // reports the port it got in its listening line.
    emulator.start(QStringLiteral(ZKNET_EMULATOR_PATH),
                   {QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--find-name"),
                    kFindName, QStringLiteral("--unit-name"), kUnitName,
                    QStringLiteral("--objects"), objects.fileName()});
    QVERIFY(emulator.waitForStarted(5000));
    const QRegularExpressionMatch listening
        = output.WaitForLine(QStringLiteral("^listening address=\\S+ port=(\\d+)$"));
    QVERIFY2(listening.hasMatch(), qPrintable(output.Text()));
    const quint16 port = quint16(listening.captured(1).toUInt());

    // The project's finder finds the unit the emulator announces.
    QTRY_VERIFY_WITH_TIMEOUT(!found.isEmpty(), 5000);
    const sUnit unit = found.first().first().value<sUnit>();
    QCOMPARE(unit.unitName, kUnitName);
    QCOMPARE(unit.findName, kFindName);
    QVERIFY(unit.address.isLoopback());

    // The manager connects to it by its unit name.
    sConnectFailure failure;
    // The port is passed along because it was chosen at run time. The failure details go into the
    // message below if no connection comes about.
    const UWORD id
        = manager->OutgoingRemoteConnection(kUnitName.toStdString(), 5000, &failure, port);
    QVERIFY2(id != ZK_NET_NO_CONNECTION,
             qPrintable(QStringLiteral("socket error %1, resolved %2\n%3")
                            .arg(failure.mSocketError)
                            .arg(failure.mHostResolved)
                            .arg(output.Text())));
    QTRY_VERIFY(NetworkConnectionUsesV2Messages(id));

    // A find through the kernel: the path names the unit, the router forwards it
    // over the connection and the unit's router answers the recorder.
    QByteArray path = (kUnitName + QStringLiteral("/Fader")).toUtf8();
    // The terminating zero is part of the payload: "Stage Right/Fader" is 17 bytes, so 18 are
    // sent.
    path.append('\0');
    SendNetMessage(MakeMessage(ZK_NET_LOCAL_CONNECTION, ZK_NET_REGISTRY_ROUTER_HANDLE,
                               recorder.GetHandle(), M_REG_FIND_OBJECT, path));
    // Gathers afresh, in recorded order, the payloads of all messages with this method. Counts
    // therefore add up over the whole test, which the check for exactly two level messages relies
    // on.
    const auto received = [&](ZK_NET_DATA_SCALE method) {
        QList<QByteArray> payloads;
        for (const cZKNetMessage &message : recorder.Messages()) {
            if (message.mMethod == method)
                payloads.append(Payload(message));
        }
        return payloads;
    };
    QVERIFY2(WaitFor([&] { return !received(M_REPLY_OK).isEmpty(); }), qPrintable(output.Text()));
    const QByteArray handleBytes = received(M_REPLY_OK).first();
    QCOMPARE(handleBytes.size(), 4);
    // The reply carries the object's handle as four bytes, high byte first: 00 00 01 02 would be
    // 258.
    const ZK_NET_DATA_SCALE fader = qFromBigEndian<quint32>(handleBytes.constData());

    // A subscription through the kernel follows the emulator's changes.
    const ZK_NET_DATA_SCALE level = PARAMETER_BASE + 2;
    // The fields lie back to back: two bytes at 0, four each at 2, 6 and 10, single bytes at 14
    // and 15, 16 bytes in all. The subscriber's handle and method come first, then the parameter
    // followed.
    cZKNetMessage subscribe(ZKNET_SUBSCRIBE_SIZE_32);
    subscribe.PutUWORD(ZK_NET_LOCAL_CONNECTION, 0);
    subscribe.PutULONG(recorder.GetHandle(), 2);
    subscribe.PutULONG(level, 6);
    subscribe.PutULONG(PARAMETER_BASE + 0, 10);
    subscribe.PutUBYTE(0, 14);
    subscribe.PutUBYTE(1, 15);
    subscribe.mConnectionId = id;
    subscribe.mDestination = fader;
    subscribe.mSource = recorder.GetHandle();
    subscribe.mMethod = M_OBJECT_ADD_TO_INFORM_LIST;
    SendNetMessage(subscribe);
    // Subscribing alone brings the current value; nothing has been set yet. The set command then
    // adds exactly one more message.
    QVERIFY2(WaitFor([&] { return !received(level).isEmpty(); }), qPrintable(output.Text()));
    QCOMPARE(received(level).first(), SLongValue(-20));
    emulator.write("set Fader 0 7\n");
    QVERIFY(WaitFor([&] { return received(level).size() == 2; }));
    QCOMPARE(received(level).last(), SLongValue(7));

    // The emulator sees the test's changes.
    SendNetMessage(
        MakeMessage(id, fader, recorder.GetHandle(), PARAMETER_BASE + 0, SLongValue(-3)));
    QVERIFY2(
        output.WaitForLine(QStringLiteral("^change object=Fader param=0 value=-3 ")).hasMatch(),
        qPrintable(output.Text()));

    // Without keep-alives the manager loses the connection; without
    // announcements the unit leaves the found list.
    QVERIFY(!log.Has(QStringLiteral("lostcomms %1 %2").arg(id).arg(kUnitName)));
    // The commands are handled in order, so the reply to the second one shows that the first has
    // taken effect too.
    emulator.write("keepalive stop\nannounce stop\n");
    QVERIFY(output.WaitForLine(QStringLiteral("^announce stopped$")).hasMatch());
    // The limit is the 30 silent ticks of 200 ms, 6 s, plus 5 s of slack for a slow machine.
    QVERIFY2(
        WaitFor([&] { return log.Has(QStringLiteral("lostcomms %1 %2").arg(id).arg(kUnitName)); },
                30 * kLostCommsTickMs + 5000),
        qPrintable(log.Names().join(QLatin1Char(' '))));
    QVERIFY(output.WaitForLine(QStringLiteral("^closed conn=\\d+$")).hasMatch());
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 8000);
    QCOMPARE(lost.first().first().value<sUnit>(), unit);
    QVERIFY(finder.GetFoundUnits().isEmpty());
    // The repeated announcements during the test must not have reported the unit a second time.
    QCOMPARE(found.size(), 1);

    // The global still points at the local finder, which ends with this function.
    gMultiUnitFinder.Clear();
    emulator.write("quit\n");
    QVERIFY(emulator.waitForFinished(30000));
    QCOMPARE(emulator.exitCode(), 0);
}

QTEST_MAIN(tst_ZKNetEmulatorEndToEnd)
#include "tst_zknetemulatorendtoend.moc"
