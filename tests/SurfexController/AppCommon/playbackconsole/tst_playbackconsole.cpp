// The playback objects linked by the system builder to a console's player (the
// console emulator) and driven by what it reports.

#include "PlaybackNetObjects.h"
#include "ZKNetMessageData.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSyscallThread.h"
#include "ZKNetSystem.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkProxy>
#include <QtTest/QtTest>

#include <atomic>

namespace {

QString Hex(const cZKNetMessage &message)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(message.mData), int(message.mLength)).toHex());
}

QString StatusHex(int track, int channel, int state, const QString &name, bool extension = false,
                  bool flagA = false, bool flagB = false)
{
    cZKNetMessage message;
    cMessageDataWriter writer(message, 256);
    writer.WriteUWORD(UWORD(track));
    writer.WriteUBYTE(UBYTE(channel));
    writer.WriteUBYTE(UBYTE(state));
    writer.WriteQString(name);
    if (extension) {
        writer.WriteUWORD(0);
        writer.WriteUBYTE(0);
        writer.WriteULONG(0);
        writer.WriteULONG(0);
        writer.WriteBool(flagA);
        writer.WriteBool(flagB);
    }
    return Hex(message);
}

QString TrackListHex(const QList<QPair<int, QString>> &tracks)
{
    cZKNetMessage message;
    cMessageDataWriter writer(message, 1024);
    writer.WriteUWORD(UWORD(tracks.size()));
    for (const auto &track : tracks) {
        writer.WriteUWORD(UWORD(track.first));
        writer.WriteQString(track.second);
        writer.WriteQString(QString());
        writer.WriteULONG(0);
        writer.WriteULONG(0);
        writer.WriteULONG(0);
    }
    return Hex(message);
}

// The emulator's output, line by line.
class cEmulatorOutput
{
public:
    explicit cEmulatorOutput(QProcess &process)
        : mProcess(process)
    { }

    bool WaitForLine(const QString &pattern, int timeoutMs = 10000)
    {
        const QRegularExpression expression(pattern);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            Read();
            for (int i = mSeen; i < mLines.size(); ++i) {
                if (expression.match(mLines[i]).hasMatch()) {
                    mSeen = i + 1;
                    return true;
                }
            }
            QTest::qWait(10);
        }
        return false;
    }

    QString Text()
    {
        Read();
        return mLines.join(u'\n');
    }

private:
    void Read()
    {
        mBuffer += mProcess.readAllStandardOutput();
        qsizetype end;
        while ((end = mBuffer.indexOf('\n')) >= 0) {
            mLines.append(QString::fromUtf8(mBuffer.left(end)));
            mBuffer.remove(0, end + 1);
        }
    }

    QProcess &mProcess;
    QByteArray mBuffer;
    QStringList mLines;
    int mSeen = 0;
};

const cPlaybackAssignments kPlayer = {
    {"127.0.0.1/Player", PARAMETER_BASE + 0},
    {"127.0.0.1/Player", PARAMETER_BASE + 1},
    {"127.0.0.1/Player", PARAMETER_BASE + 2},
    {"127.0.0.1/Player", PARAMETER_BASE + 3},
};

} // namespace

class tst_PlaybackConsole : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void linkedToAConsolePlayer();

private:
    cSyscallThread *mDispatch = nullptr;
};

void tst_PlaybackConsole::initTestCase()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    cNetworkConnection::RegisterFactory();
    QVERIFY(CreateZKNetSystem(1, true));
    mDispatch = new cSyscallThread;
    mDispatch->Start();
}

void tst_PlaybackConsole::cleanupTestCase()
{
    if (mDispatch)
        mDispatch->Stop();
    delete mDispatch;
    DestroyZKNetSystem();
}

void tst_PlaybackConsole::linkedToAConsolePlayer()
{
    QTemporaryDir dir;
    QFile objects(dir.filePath(QStringLiteral("objects.txt")));
    QVERIFY(objects.open(QIODevice::WriteOnly));
    objects.write(
        QStringLiteral("Player 0 bytes\nPlayer 1 bytes\nPlayer 2 bytes %1\n"
                       "Player 3 bytes %2\n")
            .arg(StatusHex(7, 2, 0, QStringLiteral("Intro")),
                 TrackListHex({{7, QStringLiteral("Intro")}, {2, QStringLiteral("Theme")}}))
            .toLatin1());
    objects.close();

    QProcess emulator;
    cEmulatorOutput output(emulator);
    emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    emulator.start(QStringLiteral(ZKNET_EMULATOR_PATH),
                   {QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("--no-announce"), QStringLiteral("--objects"),
                    objects.fileName()});
    QVERIFY(emulator.waitForStarted(5000));
    QVERIFY2(output.WaitForLine(QStringLiteral("^listening ")), qPrintable(output.Text()));

    std::atomic<int> failures {0};
    const cPlaybackLinkFailure onFailure = [&](sParameterLinkingCommand *) { ++failures; };
    auto *button = new cSurfexControllerPlaybackNetObject(nullptr, "zknet_button1_playback_driver",
                                                          7, 2, 0, 0);
    auto *selector = new cSurfexControllerPlaybackSelectorNetObject(
        nullptr, "tsl_zknet_source_sel2_playback_driver", 2);
    QVERIFY(button->CreateAssignments(kPlayer, onFailure));
    QVERIFY(selector->CreateAssignments(kPlayer, onFailure, true));

    // The status links are made with sync: the player's current status arrives at once.
    QTRY_COMPARE_WITH_TIMEOUT(button->GetState(), 0, 10000);
    QTRY_COMPARE(selector->GetCurrentTrack(), 7);
    QTRY_COMPARE(selector->GetTrackList().size(), 2);
    QCOMPARE(selector->GetTrackList().first().mTrack, UWORD(2));
    QCOMPARE(selector->GetTrackName(), QStringLiteral("Intro"));

    // A short press of the playing button pauses the channel.
    button->Trigger(false);
    QVERIFY2(output.WaitForLine(QStringLiteral("^change object=Player param=1 value=0201 ")),
             qPrintable(output.Text()));

    // Another track of the channel plays: the button goes off, the selector follows.
    emulator.write(QStringLiteral("set Player 2 %1\n")
                       .arg(StatusHex(2, 2, 0, QStringLiteral("Theme")))
                       .toLatin1());
    QTRY_COMPARE(selector->GetCurrentTrack(), 2);
    QTRY_COMPARE(button->GetState(), 2);
    button->Trigger(false);
    QVERIFY2(output.WaitForLine(QStringLiteral("^change object=Player param=0 value=02000007 ")),
             qPrintable(output.Text()));
    selector->SelectTrack(2);
    QVERIFY2(output.WaitForLine(QStringLiteral("^change object=Player param=1 value=0201 ")),
             qPrintable(output.Text()));
    selector->SelectTrack(7);
    QVERIFY2(output.WaitForLine(QStringLiteral("^change object=Player param=0 value=020007 ")),
             qPrintable(output.Text()));

    // A report for channel 4 matches only with the extension (flag A, not B).
    emulator.write(QStringLiteral("set Player 2 %1\n")
                       .arg(StatusHex(5, 4, 1, QStringLiteral("Other player")))
                       .toLatin1());
    emulator.write(QStringLiteral("set Player 2 %1\n")
                       .arg(StatusHex(9, 4, 1, QStringLiteral("Nine"), true, true, false))
                       .toLatin1());
    QTRY_COMPARE(selector->GetCurrentTrack(), 9);
    QVERIFY(selector->IsPaused());
    QCOMPARE(selector->GetTrackName(), QStringLiteral("Nine"));

    // A new track list replaces the old one; a stopped report clears the track.
    emulator.write(QStringLiteral("set Player 3 %1\n")
                       .arg(TrackListHex({{4, QStringLiteral("Four")}}))
                       .toLatin1());
    QTRY_COMPARE(selector->GetTrackList().size(), 1);
    emulator.write(QStringLiteral("set Player 2 %1\n")
                       .arg(StatusHex(9, 2, 2, QStringLiteral("Nine")))
                       .toLatin1());
    QTRY_COMPARE(selector->GetCurrentTrack(), 0);
    QVERIFY(selector->GetTrackName().isEmpty());
    QCOMPARE(failures.load(), 0);

    // Gone, the objects leave no subscription at the player: its changes reach nobody.

    emulator.write("keepalive stop\n");
    QVERIFY(output.WaitForLine(QStringLiteral("^keepalive stopped")));
    delete button;
    delete selector;
    QVERIFY2(output.WaitForLine(QStringLiteral("^recv object=Player .*method=M_OBJECT_DELETED ")),
             qPrintable(output.Text()));
    emulator.write(QStringLiteral("set Player 2 %1\n")
                       .arg(StatusHex(1, 2, 0, QStringLiteral("One")))
                       .toLatin1());
    QVERIFY(output.WaitForLine(QStringLiteral("^set ")));
    QVERIFY2(!output.WaitForLine(QStringLiteral("^send .*method=4098 "), 500),
             qPrintable(output.Text()));

    emulator.write("quit\n");
    QVERIFY(emulator.waitForFinished(5000));
    QCOMPARE(emulator.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_PlaybackConsole)
#include "tst_playbackconsole.moc"
