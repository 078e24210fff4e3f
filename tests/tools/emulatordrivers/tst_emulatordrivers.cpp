// The application's parameter drivers linked by the system builder to objects
// of the console emulator: the raw value kinds carry what the drivers read and
// write, and the emulator shows every subscription it holds.

#include "CustomIPNetObject.h"
#include "PlaybackNetObjects.h"
#include "UnitsTestKit.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetDeviceControlSwitchDriver.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetStringDriver.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <cstring>

namespace {

// Each line gives an object name, a parameter number, a value kind and the start value, which for
// text runs to the end of the line, so "Main mix" is one value. Level has two parameters of
// different kinds, so a write to one can be checked against the other.
const char kObjects[] = "Switch 0 raw-bool false\n"
                        "Level 0 raw-word 32768\n"
                        "Level 1 raw-sword -12\n"
                        "Label 0 raw-text Main mix\n";

// The console's records, each written as the emulator's builders write it.
const char kRecords[] = "Device 0 device-control true 1 Projector\n"
                        "Player 0 playback-select 2 0 1\n"
                        "Player 1 playback-transport 2 2\n"
                        "Player 2 playback-state 7 2 0 Intro music\n"
                        "Player 3 playback-tracks 7=Intro music|2=Theme|11=\n"
                        "Sender 0 custom-ip udp 127.0.0.1 1 00\n";

// Returns an empty string when the file can't be opened or takes fewer bytes than given. The QFile
// closes on return, so the contents are flushed before a caller hands the path to the emulator.
// The directory must outlive that use, because QTemporaryDir removes its files when destroyed.
QString ObjectsFile(const QTemporaryDir &dir, const char *contents)
{
    QFile file(dir.filePath(QStringLiteral("objects.txt")));
    // strlen leaves out the terminating zero, so the file holds the text alone; a failed write
    // returns -1 and fails the same comparison.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != qint64(std::strlen(contents)))
        return QString();
    return file.fileName();
}

// A two-way link with sync from a console parameter to a driver's value, as
// widgets make them for drivers without CreateAssignment.
void Link(const char *consolePath, const char *driver, bool remove, std::atomic<int> *failures)
{
    // Both ends are found by name: the driver string must equal the name its object was
    // constructed with.
    sParameterLinkingCommand command;
    command.Clear();
    command.SetSourcePath(consolePath);
    command.mSourceParam = PARAMETER_BASE;
    command.SetDestinationPath(driver);
    command.mDestParam = PARAMETER_BASE;
    // Sync asks for the current value at link time, which is why the tests can wait for the start
    // values without setting anything first.
    command.mSync = 1;
    command.mRemove = remove ? 1 : 0;
    // The lambda holds only the pointer, so the counter must outlive every command that can still
    // fail. It is atomic, so the callback may run on another thread than the test's.
    command.mFailureCallback = [failures](sParameterLinkingCommand *) { ++*failures; };
    GetSystemBuilder()->AddLinkCommandToList(command, true);
}

} // namespace

// Each slot builds its own client system, temporary directory and emulator process, so neither
// depends on what the other left behind.
class tst_EmulatorDrivers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void driversLinkedToEmulatorObjects();
    void recordsReadByTheApplication();
};

void tst_EmulatorDrivers::driversLinkedToEmulatorObjects()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    // Declared first and so destroyed last, after the emulator and the directory.
    cClientSystem system;
    QTemporaryDir dir;
    QFile objects(dir.filePath(QStringLiteral("objects.txt")));
    QVERIFY(objects.open(QIODevice::WriteOnly));
    objects.write(kObjects);
    // Closing flushes the buffered text; without it the emulator could start on an empty file.
    objects.close();
    cEmulatorProcess emulator;
    QVERIFY2(emulator.Start(LoopbackUnitOptions()
                            + QStringList {QStringLiteral("--objects"), objects.fileName()}),
             qPrintable(emulator.Text()));

    // One counter serves all three links and the later unlink, so a single comparison with 0
    // covers them.
    std::atomic<int> failures {0};
    const auto onFailure = [&](sParameterLinkingCommand *) { ++failures; };
    auto *boolean = new cZKNetBooleanSwitchDriver(nullptr, "test_bool_driver");
    auto *word = new cZKNetUWORDDriver(nullptr, "test_word_driver");
    auto *text = new cZKNetStringDriver(nullptr, "test_text_driver");
    // The path is the host address, a slash and the object's name. The 0 makes the assignment; the
    // same call with 1 further down removes it.
    boolean->CreateAssignment("127.0.0.1/Switch", PARAMETER_BASE, 0, onFailure);
    Link("127.0.0.1/Level", "test_word_driver", false, &failures);
    Link("127.0.0.1/Label", "test_text_driver", false, &failures);

    // Linked with sync: the console's values arrive at once, read as the drivers read them.
    QTRY_COMPARE_WITH_TIMEOUT(word->GetValue(), UWORD(32768), 10000);
    QTRY_COMPARE(text->GetValue(), std::string("Main mix"));
    // Compared without waiting, as the start value is false; the "on" set below is what shows a
    // console value reaching this driver.
    QCOMPARE(boolean->GetValue(), false);
    // Each subscription is told in one decoded line.
    QVERIFY(
        emulator
            .WaitForLine(QStringLiteral("^subscribe object=Switch param=0 conn=\\d+ handle=\\d+ "
                                        "method=4096 datagram=0 sync=1 result=added$"))
            .hasMatch());

    // Console to driver.
    emulator.Command(QStringLiteral("set Switch 0 on"));
    // The command goes to another process and the value comes back over the network, so the
    // comparison is retried while events are processed.
    QTRY_COMPARE(boolean->GetValue(), true);
    emulator.Command(QStringLiteral("set Level 0 1234"));
    QTRY_COMPARE(word->GetValue(), UWORD(1234));
    emulator.Command(QStringLiteral("set Label 0 Stage left"));
    QTRY_COMPARE(text->GetValue(), std::string("Stage left"));

    // Driver to console: every received value is decoded in its change line and kept.
    boolean->SetValue(false);
    word->SetValue(65000);
    text->ForceValue("Foyer \xc3\xa9t\xc3\xa9");
    // A boolean travels as one byte, 00 for false.
    QVERIFY(emulator
                .WaitForLine(QStringLiteral("^change object=Switch param=0 value=false .* len=1 "
                                            "data=00$"))
                .hasMatch());
    // 65000 is 0xfde8, sent high byte first as two bytes.
    QVERIFY(emulator
                .WaitForLine(QStringLiteral("^change object=Level param=0 value=65000 .* len=2 "
                                            "data=fde8$"))
                .hasMatch());
    // The length counts UTF-8 bytes and the closing zero: "Foyer " is 6, each é is 2 and the t is
    // 1, which makes 11, and the zero makes 12.
    QVERIFY(emulator
                .WaitForLine(QString::fromUtf8("^change object=Label param=0 value=Foyer été .* "
                                               "len=12 data=466f79657220c3a974c3a900$"))
                .hasMatch());
    // The change line shows only what was received; reading the value back shows that the console
    // stored it.
    emulator.Command(QStringLiteral("get Level 0"));
    QVERIFY(emulator.WaitForLine(QStringLiteral("^value object=Level param=0 value=65000$"))
                .hasMatch());
    // Parameter 1 still has its start value, so the write to parameter 0 left its neighbour alone.
    emulator.Command(QStringLiteral("get Level 1"));
    QVERIFY(
        emulator.WaitForLine(QStringLiteral("^value object=Level param=1 value=-12$")).hasMatch());

    // The switch's subscription list, before and after the unlink.
    const QStringList before = emulator.Subscribers(QStringLiteral("Switch"));
    // The link carries values both ways, yet it counts as one subscription on the console's
    // object.
    QCOMPARE(before.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^subscriber object=Switch param=0 conn=\\d+ "
                                               "handle=\\d+ method=4096 datagram=0 sync=1$"))
                 .match(before[0])
                 .hasMatch(),
             qPrintable(before[0]));
    // Path and parameter must be those of the first call, as they name the assignment to take
    // away.
    boolean->CreateAssignment("127.0.0.1/Switch", PARAMETER_BASE, 1, onFailure);
    QVERIFY(emulator
                .WaitForLine(QStringLiteral("^unsubscribe object=Switch param=0 conn=\\d+ "
                                            "handle=\\d+ method=4096 result=removed$"))
                .hasMatch());
    QVERIFY(emulator.Subscribers(QStringLiteral("Switch")).isEmpty());
    // Unlinked: a console change no longer reaches the driver.
    emulator.Command(QStringLiteral("set Switch 0 true"));
    // The console has to confirm the change first, so that the wait below starts after the value
    // was really set.
    QVERIFY(
        emulator.WaitForLine(QStringLiteral("^set object=Switch param=0 value=true$")).hasMatch());
    // A fixed wait is needed to show that nothing arrives: a retried comparison would pass at
    // once, because the driver already holds false.
    QTest::qWait(300);
    QCOMPARE(boolean->GetValue(), false);
    // The other links stay.
    QCOMPARE(emulator.Subscribers(QStringLiteral("Level")).size(), 1);
    QCOMPARE(failures.load(), 0);

    // Bad input gets an error line and the emulator goes on.
    emulator.Command(QStringLiteral("set Level 0 70000"));
    // The quote is left open on purpose, to reach the parser's own error and not the one for an
    // unknown object.
    emulator.Command(QStringLiteral("subscribers \"Level"));
    emulator.Command(QStringLiteral("subscribers Nothing"));
    // 70000 is above 65535, the largest value of a 16-bit unsigned word. The brackets are escaped
    // because the line is matched as a regular expression.
    QVERIFY(emulator
                .WaitForLine(QStringLiteral("^error: \"70000\" is not a number from 0 to "
                                            "65535 \\(set Level 0 70000\\)$"))
                .hasMatch());
    QVERIFY(emulator.WaitForLine(QStringLiteral("^error: a quote is not closed ")).hasMatch());
    QVERIFY(emulator.WaitForLine(QStringLiteral("^error: no object \"Nothing\" ")).hasMatch());
    // A valid command after three refused ones shows that the prompt still works and that the
    // Level link still delivers.
    emulator.Command(QStringLiteral("set Level 0 7"));
    QTRY_COMPARE(word->GetValue(), UWORD(7));

    // The drivers go in one hold of the router's lock, while the client system still exists.
    LockRegistryRouter();
    delete boolean;
    delete word;
    delete text;
    UnlockRegistryRouter();
}

// The steps build on each other: the player goes from playing to paused, stopped, playing and then
// to another track, and each check expects the state the step before left. A step put in between
// must leave the same state.
void tst_EmulatorDrivers::recordsReadByTheApplication()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    cClientSystem system;
    QTemporaryDir dir;
    const QString objects = ObjectsFile(dir, kRecords);
    cEmulatorProcess emulator;
    QVERIFY2(
        emulator.Start(LoopbackUnitOptions() + QStringList {QStringLiteral("--objects"), objects}),
        qPrintable(emulator.Text()));
    std::atomic<int> failures {0};
    const auto onFailure = [&](sParameterLinkingCommand *) { ++failures; };

    // Device control: the composite both ways through the application's driver.
    auto *device = new cZKNetDeviceControlSwitchDriver(nullptr, "test_device_driver");
    device->CreateAssignment("127.0.0.1/Device", PARAMETER_BASE, 0, onFailure);
    // The record's "true 1" is the switch value followed by the health; health 1 reads as healthy
    // and 2 does not.
    QTRY_COMPARE_WITH_TIMEOUT(device->GetValue(), true, 10000);
    QVERIFY(device->IsHealthy());
    emulator.Command(QStringLiteral("set Device 0 false 2 Projector"));
    QTRY_VERIFY(!device->IsHealthy());
    // Value and health arrive in one composite, so once the health has changed the value can be
    // compared without another wait.
    QCOMPARE(device->GetValue(), false);
    // No name is given this time, which is why the composite read back below ends with an empty
    // name.
    emulator.Command(QStringLiteral("set Device 0 false 1"));
    QTRY_VERIFY(device->IsHealthy());
    device->SetValue(true);
    // The driver sends a request to set the value, shown as "set true", and not a whole composite
    // with a health of its own.
    QVERIFY2(emulator.WaitForLine(QStringLiteral("^change object=Device param=0 value=set true "))
                 .hasMatch(),
             qPrintable(emulator.Text()));
    // The set is folded into the console's composite, the health kept.
    emulator.Command(QStringLiteral("get Device 0"));
    QVERIFY(
        emulator
            .WaitForLine(QStringLiteral("^value object=Device param=0 value=true health=1 name=$"))
            .hasMatch());

    // Playback: the state report and the track list read by the application's
    // playback objects, their requests decoded.
    const cPlaybackAssignments player = {
        {"127.0.0.1/Player", PARAMETER_BASE + 0},
        {"127.0.0.1/Player", PARAMETER_BASE + 1},
        {"127.0.0.1/Player", PARAMETER_BASE + 2},
        {"127.0.0.1/Player", PARAMETER_BASE + 3},
    };
    auto *button
        = new cSurfexControllerPlaybackNetObject(nullptr, "test_playback_button", 7, 2, 0, 0);
    auto *selector
        = new cSurfexControllerPlaybackSelectorNetObject(nullptr, "test_playback_selector", 2);
    // Both objects take the same four parameters, in the order of the Player records: 0 takes play
    // and select requests, 1 transport requests, 2 carries the state report and 3 the track list.
    QVERIFY(button->CreateAssignments(player, onFailure));
    QVERIFY(selector->CreateAssignments(player, onFailure, true));
    // State 0 is playing, 1 paused and 2 stopped. The record "7 2 0 Intro music" is track 7 on
    // player 2, playing.
    QTRY_COMPARE_WITH_TIMEOUT(button->GetState(), 0, 10000);
    QTRY_COMPARE(selector->GetCurrentTrack(), 7);
    QCOMPARE(selector->GetTrackName(), QStringLiteral("Intro music"));
    QTRY_COMPARE(selector->GetTrackList().size(), 3);
    // The record lists tracks 7, 2 and 11, but the selector's list starts at 2 and ends with the
    // unnamed 11, in order of track number.
    QCOMPARE(selector->GetTrackList().first().mTrack, UWORD(2));
    QCOMPARE(selector->GetTrackList().last().mTrackName, QString());
    // Triggered while its track plays, the button asks for a pause through parameter 1; triggered
    // while stopped, as below, it asks for play through parameter 0.
    button->Trigger(false);
    QVERIFY(emulator
                .WaitForLine(QStringLiteral("^change object=Player param=1 value=player=2 state=1 "
                                            "\\(paused\\) "))
                .hasMatch());
    // The players move and report it back.
    QVERIFY(emulator
                .WaitForLine(QStringLiteral(
                    "^player object=Player player=2 track=7 mode=0 state=1 \\(paused\\)$"))
                .hasMatch());
    QTRY_COMPARE(button->GetState(), 1);
    QTRY_COMPARE(selector->IsPaused(), true);
    // A report written by a command moves the record too.
    emulator.Command(QStringLiteral("set Player 2 7 2 2 Intro music"));
    QTRY_COMPARE(button->GetState(), 2);
    button->Trigger(false);
    QVERIFY(emulator
                .WaitForLine(QStringLiteral("^change object=Player param=0 value=play player=2 "
                                            "mode=0 track=7 "))
                .hasMatch());
    QTRY_COMPARE(button->GetState(), 0);
    selector->SelectTrack(2);
    QVERIFY(emulator
                .WaitForLine(
                    QStringLiteral("^change object=Player param=0 value=select player=2 track=2 "))
                .hasMatch());
    // Another track plays: the selector follows it, the button's track is stopped.
    QTRY_COMPARE(selector->GetCurrentTrack(), 2);
    QCOMPARE(selector->GetTrackName(), QStringLiteral("Theme"));
    // The button stands for track 7 on player 2, so a report of track 2 on that player means
    // stopped for it, although the player itself is playing.
    QTRY_COMPARE(button->GetState(), 2);
    // The record: printed when the select moved it, and listed.
    emulator.Command(QStringLiteral("players Player"));
    QVERIFY(emulator.WaitForLine(QStringLiteral("^players object=Player count=1$")).hasMatch());
    // Two equal lines are expected, one from the select and one from the players command; earlier
    // player lines name track 7 and don't match.
    QCOMPARE(emulator.CountLines(QStringLiteral(
                 "^player object=Player player=2 track=2 mode=0 state=0 \\(playing\\)$")),
             2);
    emulator.Command(QStringLiteral("players Nobody"));
    QVERIFY(emulator.WaitForLine(QStringLiteral("^error: no object \"Nobody\"")).hasMatch());

    // Custom IP: the application's record decoded.
    auto *sender = new cCustomIPNetObject("test_custom_ip");
    // Here the application's object is the source and the console's the destination, the reverse
    // of Link, so the command is filled in by hand. A local object's path has no host part.
    sParameterLinkingCommand command;
    command.Clear();
    command.SetSourcePath("test_custom_ip");
    command.mSourceParam = PARAMETER_BASE;
    command.SetDestinationPath("127.0.0.1/Sender");
    command.mDestParam = PARAMETER_BASE;
    command.mFailureCallback = onFailure;
    GetSystemBuilder()->AddLinkCommandToList(command, false);
    // The subscription is the sender's own (the emulator's object subscribes
    // locally to it): wait until the builder has made it.
    QTRY_VERIFY(GetSystemBuilder()->GetLinksQueued() == 0 && GetSystemBuilder()->IsIdle());
    // The zero byte at the end checks that the payload goes by its length and isn't cut like a
    // string: 3 bytes, 486900. The false selects UDP, and true below selects TCP.
    QVERIFY(sender->SendMessage(QStringLiteral("127.0.0.1"), 5004, false, {0x48, 0x69, 0x00}));
    QVERIFY(emulator
                .WaitForLine(QStringLiteral("^change object=Sender param=0 value=v2 udp "
                                            "127\\.0\\.0\\.1:5004 len=3 data=486900 "))
                .hasMatch());
    // An empty payload is still sent as a record, with length 0 and no data.
    QVERIFY(sender->SendMessage(QStringLiteral("127.0.0.1"), 80, true, {}));
    QVERIFY(emulator
                .WaitForLine(QStringLiteral("^change object=Sender param=0 value=v2 tcp "
                                            "127\\.0\\.0\\.1:80 len=0 data= "))
                .hasMatch());
    QCOMPARE(failures.load(), 0);

    LockRegistryRouter();
    delete device;
    delete button;
    delete selector;
    delete sender;
    UnlockRegistryRouter();
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_EmulatorDrivers)
#include "tst_emulatordrivers.moc"
