// The playback objects linked by the system builder to a console's player (the
// console emulator) and driven by what it reports.

#include "PlaybackNetObjects.h"
#include "UnitsTestKit.h"
#include "ZKNetMessageData.h"

#include <QtCore/QTemporaryDir>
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
    void linkedToAConsolePlayer();
};

void tst_PlaybackConsole::linkedToAConsolePlayer()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    cClientSystem system;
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

    cEmulatorProcess emulator;
    QVERIFY2(emulator.Start({QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--no-announce"), QStringLiteral("--objects"),
                             objects.fileName()}),
             qPrintable(emulator.Text()));
    // How many times the player was told a value (its lines are printed whole).
    const auto told = [&](int parameter, const QString &hex) {
        return emulator.CountLines(
            QStringLiteral("^change object=Player param=%1 value=%2 ").arg(parameter).arg(hex));
    };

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
    QTRY_COMPARE(told(1, QStringLiteral("0201")), 1);

    // Another track of the channel plays: the button goes off, the selector follows.
    emulator.Command(
        QStringLiteral("set Player 2 %1").arg(StatusHex(2, 2, 0, QStringLiteral("Theme"))));
    QTRY_COMPARE(selector->GetCurrentTrack(), 2);
    QTRY_COMPARE(button->GetState(), 2);
    button->Trigger(false);
    QTRY_COMPARE(told(0, QStringLiteral("02000007")), 1);
    selector->SelectTrack(2);
    QTRY_COMPARE(told(1, QStringLiteral("0201")), 2);
    selector->SelectTrack(7);
    QTRY_COMPARE(told(0, QStringLiteral("020007")), 1);

    // A report for channel 4 matches only with the extension (flag A, not B).
    emulator.Command(
        QStringLiteral("set Player 2 %1").arg(StatusHex(5, 4, 1, QStringLiteral("Other player"))));
    emulator.Command(QStringLiteral("set Player 2 %1")
                         .arg(StatusHex(9, 4, 1, QStringLiteral("Nine"), true, true, false)));
    QTRY_COMPARE(selector->GetCurrentTrack(), 9);
    QVERIFY(selector->IsPaused());
    QCOMPARE(selector->GetTrackName(), QStringLiteral("Nine"));

    // A new track list replaces the old one; a stopped report clears the track.
    emulator.Command(
        QStringLiteral("set Player 3 %1").arg(TrackListHex({{4, QStringLiteral("Four")}})));
    QTRY_COMPARE(selector->GetTrackList().size(), 1);
    emulator.Command(
        QStringLiteral("set Player 2 %1").arg(StatusHex(9, 2, 2, QStringLiteral("Nine"))));
    QTRY_COMPARE(selector->GetCurrentTrack(), 0);
    QVERIFY(selector->GetTrackName().isEmpty());
    QCOMPARE(failures.load(), 0);

    // Gone, the objects leave no subscription at the player: its changes reach nobody.
    delete button;
    delete selector;
    QTRY_COMPARE(
        emulator.CountLines(QStringLiteral("^recv object=Player .*method=M_OBJECT_DELETED ")), 2);
    const int sentBefore = emulator.CountLines(QStringLiteral("^send .*method=4098 "));
    QVERIFY(sentBefore > 0); // the earlier reports were sent to the objects
    emulator.Command(
        QStringLiteral("set Player 2 %1").arg(StatusHex(1, 2, 0, QStringLiteral("One"))));
    QTRY_COMPARE(emulator.CountLines(QStringLiteral("^set object=Player param=2 ")), 5);
    QTest::qWait(300);
    QCOMPARE(emulator.CountLines(QStringLiteral("^send .*method=4098 ")), sentBefore);
    QVERIFY(emulator.Quit());
}

QTEST_GUILESS_MAIN(tst_PlaybackConsole)
#include "tst_playbackconsole.moc"
