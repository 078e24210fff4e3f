// The emulator's whole-layout mode asked through the application's
// configuration client: every widget function's path is answered with hosted
// objects of the kinds its drivers read, the meter repeater finds its sources,
// and the faults chosen for some paths arrive as the application sees them.

#include "ConfigClientRig.h"
#include "EmulatorLayout.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetMeterDriver.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetStringDriver.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetUWORDDriver.h"

#include <QtTest/QtTest>

#include <atomic>
#include <memory>

using namespace SurfexController;

namespace {

// Every test starts with these options, so mute/ip/9, paflclear/5, scenerecall/9 and meter/
// /fxret/1/lefths give special answers in all of them. A new test that wants a plain answer must
// ask for other paths.
QStringList LayoutOptions(const QTemporaryDir &dir)
{
    // A names line wins over the table; a bad line is reported and skipped.
    const QString names = WriteFile(dir, QStringLiteral("names.txt"),
                                    "\"meter/ /fxret/1/lefths\" \"Meter bridge\" 4099\n"
                                    "mute/ip/7 Desk\n");
    // The order of the metering sources fixes the repeater's numbering: postfad/ip takes readings
    // 0 to 7, then the two stereo channels of " /fxret" take 8 to 11. The leading space belongs to
    // the source's name.
    return UsersOptions(dir)
        + QStringList {QStringLiteral("--names"),
                       names,
                       QStringLiteral("--layout"),
                       QStringLiteral("--metering-source"),
                       QStringLiteral("postfad/ip:8"),
                       QStringLiteral("--metering-source"),
                       QStringLiteral(" /fxret:2:stereo"),
                       QStringLiteral("--fault"),
                       QStringLiteral("status=7:mute/ip/9"),
                       QStringLiteral("--fault"),
                       QStringLiteral("short:paflclear/5"),
                       QStringLiteral("--fault"),
                       QStringLiteral("long-name:scenerecall/9")};
}

// Asks for the path and waits for its first answer.
cNamesReceiver::sAnswer Ask(cSurfexControllerConfigClient *client, const std::string &path,
                            std::vector<std::unique_ptr<cNamesReceiver>> *receivers)
{
    // The client keeps the receiver's address after this function returns. Holding it through a
    // unique_ptr keeps that address fixed while the vector grows, and the rig cancels it at the
    // end.
    receivers->push_back(std::make_unique<cNamesReceiver>());
    cNamesReceiver *receiver = receivers->back().get();
    client->RequestNamesAndParameters(path, receiver);
    QElapsedTimer clock;
    clock.start();
    // qWait processes events, without which the answer could not be delivered to this thread; a
    // plain sleep would run into the 8 second limit.
    while (receiver->mAnswers.isEmpty() && clock.elapsed() < 8000)
        QTest::qWait(10);
    // Status -1 stands for no answer in time, so a timeout fails the callers' status checks and
    // isn't taken for an empty list.
    return receiver->mAnswers.isEmpty() ? cNamesReceiver::sAnswer {-1, {}}
                                        : receiver->mAnswers.first();
}

// Takes one answered entry as it is: the object's path and its parameter method.
void Link(const std::pair<std::string, unsigned long> &entry, const char *driver,
          std::atomic<int> *failures)
{
    sParameterLinkingCommand command;
    command.Clear();
    command.SetSourcePath(entry.first.c_str());
    // The answered number already includes PARAMETER_BASE, 4096 for parameter 0, so nothing may be
    // added to it here.
    command.mSourceParam = ZK_NET_DATA_SCALE(entry.second);
    command.SetDestinationPath(driver);
    command.mDestParam = PARAMETER_BASE;
    command.mSync = 1;
    command.mFailureCallback = [failures](sParameterLinkingCommand *) { ++*failures; };
    GetSystemBuilder()->AddLinkCommandToList(command, true);
}

} // namespace

// Each slot starts an emulator of its own, so counts of output lines begin at zero and hosted
// objects don't carry over.
class tst_EmulatorLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyFunctionIsAnswered();
    void driversLinkToLayoutObjects();
    void faultsAndUnknownPaths();
    void meterRepeaterFindsNamedSources();

private:
    // Members are destroyed from the last to the first: receivers, client, emulator, kernel and
    // then the directory. The client thus goes before the kernel that was made ahead of it, and
    // events is a plain pointer the rig doesn't delete.
    struct sRig
    {
        QTemporaryDir dir;
        std::unique_ptr<cApplicationKernel> kernel;
        cEmulatorProcess emulator;
        std::unique_ptr<cRunnerSurfexControllerConfigClient> client;
        cClientEvents *events = nullptr;
        std::vector<std::unique_ptr<cNamesReceiver>> receivers;
        // The body runs before any member is destroyed, so the client still exists while its
        // receivers are cancelled. After a failed Start the receivers are empty, and a null client
        // is never used.
        ~sRig()
        {
            for (const auto &receiver : receivers)
                client->CancelNamesAndParameters(receiver.get());
        }
    };
    // Kernel, emulator and client are made in this order, and the first failure ends it with
    // false. Callers then print the emulator's text, which may tell why.
    bool Start(sRig &rig, const char *name, const QStringList &extra = {})
    {
        rig.kernel = std::make_unique<cApplicationKernel>();
        if (!rig.emulator.Start(LayoutOptions(rig.dir) + extra))
            return false;
        // The name also becomes the start of the metering repeater's object name, which the
        // repeater test spells out.
        rig.client = FoundClient(name, &rig.events);
        return rig.client != nullptr;
    }
};

// Walks the emulator's own rule table, so a new rule is checked as soon as it has an example. The
// rule's answer computed in this process is the reference for the one that came over the network.
void tst_EmulatorLayout::everyFunctionIsAnswered()
{
    sRig rig;
    QVERIFY2(Start(rig, "LayoutClient"), qPrintable(rig.emulator.Text()));
    for (const sLayoutRule &rule : EmulatorLayoutRules()) {
        const cNamesReceiver::sAnswer answer
            = Ask(rig.client.get(), rule.mExample.toStdString(), &rig.receivers);
        // The rule is called directly with an empty match, and only the entries it returns are
        // used.
        const sLayoutAnswer expected = rule.mAnswer(rule.mExample, QRegularExpressionMatch());
        QVERIFY2(answer.mStatus == 0, qPrintable(rule.mExample));
        QCOMPARE(answer.mEntries.size(), expected.mEntries.size());
        // One hosted object per path, reached over the unit's connection.
        const QRegularExpressionMatch made
            = rig.emulator.WaitForLine(QStringLiteral("^layout pattern=%1 object=(.+) rule=")
                                           .arg(QRegularExpression::escape(rule.mExample)));
        // The captured name is the object the emulator made for this path; mute/ip/3, for one,
        // becomes mute:ip:3.
        QVERIFY2(made.hasMatch(), qPrintable(rule.mExample));
        // The equal sizes checked above keep this iterator within the list while the loop runs
        // over the expected parameters.
        auto entry = answer.mEntries.begin();
        for (ZK_NET_DATA_SCALE parameter : expected.mEntries) {
            QCOMPARE(QString::fromStdString(entry->first),
                     QStringLiteral("127.0.0.1/") + made.captured(1));
            // The rule lists bare parameter numbers while the answer carries methods, so parameter
            // 1 is expected as 4097.
            QCOMPARE(entry->second, PARAMETER_BASE + parameter);
            ++entry;
        }
    }
    // Asked again, a path gets the same object.
    const cNamesReceiver::sAnswer again = Ask(rig.client.get(), "mute/ip/0", &rig.receivers);
    QCOMPARE(again.mStatus, 0);
    // A second line for this path would mean that a second object was made for it.
    QCOMPARE(rig.emulator.CountLines(QStringLiteral("^layout pattern=mute/ip/0 ")), 1);
    QCOMPARE(rig.emulator.CountLines(QStringLiteral("^error: layout")), 0);
}

void tst_EmulatorLayout::driversLinkToLayoutObjects()
{
    sRig rig;
    QVERIFY2(Start(rig, "DriverClient"), qPrintable(rig.emulator.Text()));
    // In the answers the slashes of a path turn into colons, as a slash already parts the host
    // from the object's name.
    const auto mute = Ask(rig.client.get(), "mute/ip/3", &rig.receivers);
    const auto level = Ask(rig.client.get(), "sendlevel/ip/2/aux/1", &rig.receivers);
    const auto name = Ask(rig.client.get(), "channelname/ip/4", &rig.receivers);
    const auto meter = Ask(rig.client.get(), "meter/ /fxret/0/lefths", &rig.receivers);
    QCOMPARE(mute.mEntries.size(), size_t(1));
    // The channel name answers with two entries, and the last one is linked to the text driver
    // below.
    QCOMPARE(name.mEntries.size(), size_t(2));
    QCOMPARE(meter.mEntries.size(), size_t(1));
    // Without the metering set-up the meter links to the console's own object.
    QCOMPARE(meter.mEntries.front().first, std::string("127.0.0.1/meter: :fxret:0:lefths"));

    std::atomic<int> failures {0};
    auto *boolean = new cZKNetBooleanSwitchDriver(nullptr, "layout_bool_driver");
    auto *word = new cZKNetUWORDDriver(nullptr, "layout_word_driver");
    auto *text = new cZKNetStringDriver(nullptr, "layout_text_driver");
    auto *reading = new cZKNetMeterDriver(nullptr, "layout_meter_driver");
    boolean->CreateAssignment(mute.mEntries.front().first.c_str(),
                              int(mute.mEntries.front().second), 0,
                              [&](sParameterLinkingCommand *) { ++failures; });
    Link(level.mEntries.front(), "layout_word_driver", &failures);
    Link(name.mEntries.back(), "layout_text_driver", &failures);
    // The meter driver makes its own assignment, subscribed by datagram and without sync as the
    // subscriber line below shows, so it gets no value until the stream starts.
    reading->CreateAssignment(meter.mEntries.front().first.c_str(),
                              int(meter.mEntries.front().second), 0,
                              [&](sParameterLinkingCommand *) { ++failures; });

    QTRY_COMPARE_WITH_TIMEOUT(word->GetValue(), UWORD(32768), 10000);
    // The layout gives a name object its own path as the start text.
    QTRY_COMPARE(text->GetValue(), std::string("channelname/ip/4"));
    boolean->SetValue(true);
    QVERIFY(rig.emulator.WaitForLine(QStringLiteral("^change object=mute:ip:3 param=0 value=true "))
                .hasMatch());
    rig.emulator.Command(QStringLiteral("set sendlevel:ip:2:aux:1 0 30000"));
    QTRY_COMPARE(word->GetValue(), UWORD(30000));

    // Meter readings stream as datagrams to the meter driver.
    rig.emulator.Command(QStringLiteral("meter-stream 20"));
    // One meter is counted because this run has asked for a single meter path.
    QVERIFY(rig.emulator.WaitForLine(QStringLiteral("^meter-stream period=20 step=0 meters=1$"))
                .hasMatch());
    QTRY_COMPARE_WITH_TIMEOUT(reading->GetValue(), -20.0f, 5000);
    // The quotes keep the object's name, which contains a space, together as one argument.
    rig.emulator.Command(QStringLiteral("set \"meter: :fxret:0:lefths\" 0 -6.5"));
    QTRY_COMPARE(reading->GetValue(), -6.5f);
    rig.emulator.Command(QStringLiteral("subscribers \"meter: :fxret:0:lefths\""));
    QVERIFY(rig.emulator
                .WaitForLine(QStringLiteral("^subscriber object=meter: :fxret:0:lefths param=0 "
                                            "conn=\\d+ handle=\\d+ method=4096 datagram=1 sync=0$"))
                .hasMatch());
    // The stream ends before the drivers are deleted.
    rig.emulator.Command(QStringLiteral("meter-stream stop"));
    QCOMPARE(failures.load(), 0);

    LockRegistryRouter();
    delete boolean;
    delete word;
    delete text;
    delete reading;
    UnlockRegistryRouter();
}

void tst_EmulatorLayout::faultsAndUnknownPaths()
{
    sRig rig;
    QVERIFY2(Start(rig, "FaultClient"), qPrintable(rig.emulator.Text()));
    // A failure status for the chosen path only.
    QCOMPARE(Ask(rig.client.get(), "mute/ip/9", &rig.receivers).mStatus, 7);
    // The status arrives as chosen, and the emulator also names the fault it applied.
    QVERIFY(rig.emulator.WaitForLine(QStringLiteral("^fault pattern=mute/ip/9 kind=status=7$"))
                .hasMatch());
    // The neighbouring path answers normally, so the fault covers one path and not the whole
    // function.
    QCOMPARE(Ask(rig.client.get(), "mute/ip/8", &rig.receivers).mStatus, 0);
    // A short list: PAFL clear without its last entry.
    const auto shortList = Ask(rig.client.get(), "paflclear/5", &rig.receivers);
    // A shortened list still reports success; only its size tells it from a full one.
    QCOMPARE(shortList.mStatus, 0);
    QCOMPARE(shortList.mEntries.size(), size_t(1));
    // An object name no router takes: the link to it fails.
    const auto longName = Ask(rig.client.get(), "scenerecall/9", &rig.receivers);
    QCOMPARE(longName.mStatus, 0);
    QCOMPARE(longName.mEntries.size(), size_t(1));
    QVERIFY(longName.mEntries.front().first.size() > ZKNET_OBJECT_NAME_SIZE + 10);
    // The whole path still fits a path's size, which leaves the object's name as the part that is
    // too long.
    QVERIFY(longName.mEntries.front().first.size() < ZKNET_PATH_SIZE);
    std::atomic<int> failures {0};
    auto *word = new cZKNetUWORDDriver(nullptr, "fault_word_driver");
    Link(longName.mEntries.front(), "fault_word_driver", &failures);
    // This link is expected to fail, and exactly once; the counter is zero until the builder
    // reports it.
    QTRY_COMPARE_WITH_TIMEOUT(failures.load(), 1, 10000);

    // The names file: its bad line reported, its good line answered, the
    // line's path no longer the table's.
    QVERIFY(rig.emulator
                .WaitForLine(QStringLiteral("^error: line 2: expected <pattern> <object> "
                                            "<parameter method>$"))
                .hasMatch());
    const auto named = Ask(rig.client.get(), "meter/ /fxret/1/lefths", &rig.receivers);
    // 4099 is parameter 3, 4096 + 3, taken straight from the names file; the emulator puts only
    // the host in front of the object.
    QVERIFY(named.mEntries == (tNameParamList {{"127.0.0.1/Meter bridge", 4099}}));
    // The line for this path had no method and was skipped, so the table answers it as usual.
    QCOMPARE(Ask(rig.client.get(), "mute/ip/7", &rig.receivers).mEntries.size(), size_t(1));
    // No layout line means that the names file answered first and no object was made from the
    // table.
    QCOMPARE(rig.emulator.CountLines(QStringLiteral("^layout pattern=meter/ /fxret/1/lefths ")), 0);

    // A path no rule knows: status 1 and one error line; the emulator goes on.
    QCOMPARE(Ask(rig.client.get(), "nothing/here", &rig.receivers).mStatus, 1);
    QVERIFY(rig.emulator
                .WaitForLine(
                    QStringLiteral("^error: layout: no rule answers the pattern \"nothing/here\"$"))
                .hasMatch());
    // Faults added and cleared at the prompt.
    rig.emulator.Command(QStringLiteral("fault status=3 rooms"));
    // The command goes to the prompt and the request over the network, so the fault must be
    // confirmed before the path is asked.
    QVERIFY(rig.emulator.WaitForLine(QStringLiteral("^fault added kind=status=3 pattern=rooms$"))
                .hasMatch());
    QCOMPARE(Ask(rig.client.get(), "rooms", &rig.receivers).mStatus, 3);
    rig.emulator.Command(QStringLiteral("fault clear"));
    rig.emulator.Command(QStringLiteral("fault sometimes rooms"));
    // Besides checking the refused kind, this line shows that the clear sent before it has been
    // handled, so the next request meets no fault.
    QVERIFY(rig.emulator.WaitForLine(QStringLiteral("^error: .* \\(fault sometimes rooms\\)$"))
                .hasMatch());
    const auto rooms = Ask(rig.client.get(), "rooms", &rig.receivers);
    QCOMPARE(rooms.mStatus, 0);
    QCOMPARE(rooms.mEntries.size(), size_t(18));

    LockRegistryRouter();
    delete word;
    UnlockRegistryRouter();
}

void tst_EmulatorLayout::meterRepeaterFindsNamedSources()
{
    sRig rig;
    // Quiet: the readings stream without a line per datagram.
    QVERIFY2(Start(rig, "RepeaterClient", {QStringLiteral("--quiet-sends")}),
             qPrintable(rig.emulator.Text()));
    rig.client->RequestMeteringSources();
    // Repeater answers depend on the finished set-up: before it a meter path leads to the
    // console's own object.
    QTRY_COMPARE_WITH_TIMEOUT(rig.events->Count(QStringLiteral("MeteringSetupComplete")), 1, 8000);
    cMeteringSourcesClient *metering = rig.client->GetMeteringClient();
    QVERIFY(metering->HasRepeater());
    const std::string repeater = "RepeaterClient_MeteringClient_Repeater";
    // postfad/ip: 8 mono readings first, then " /fxret": 2 stereo channels.
    const auto input = Ask(rig.client.get(), "meter/postfad/ip/4", &rig.receivers);
    QVERIFY(input.mEntries.front() == std::make_pair(repeater, 4096ul + 4));
    // Channel 1 is the second stereo pair and right its second side: 8 mono readings, plus 2 for
    // channel 0, plus 1 gives reading 11, method 4107.
    const auto right = Ask(rig.client.get(), "meter/ /fxret/1/righths", &rig.receivers);
    QVERIFY(right.mEntries.front() == std::make_pair(repeater, 4096ul + 8 + 3));

    // The lock is held only while the reading is copied, and taken anew on each retry, so incoming
    // values can get in between.
    const auto readingOf = [&](size_t i) {
        LockRegistryRouter();
        const SWORD target = metering->Repeater()->Reading(i).first;
        UnlockRegistryRouter();
        return target;
    };
    rig.emulator.Command(QStringLiteral("source-meter postfad/ip -12 4"));
    rig.emulator.Command(QStringLiteral("source-meter \" /fxret\" 6 1 right"));
    // The 3 counts within the source: channel 1 times 2 sides, plus 1 for the right.
    QVERIFY(
        rig.emulator.WaitForLine(QStringLiteral("^source-meter source= /fxret readings=3 level=6$"))
            .hasMatch());
    // The expected target is the level less 18, in steps of 1/256: -12 gives -30 * 256 = -7680,
    // and 6 gives -12 * 256 = -3072.
    QTRY_COMPARE_WITH_TIMEOUT(readingOf(4), SWORD((-12 - 18) * 256), 5000);
    QTRY_COMPARE(readingOf(8 + 3), SWORD((6 - 18) * 256));
    // The readings next to the two that were set, mono 3 and the left side of channel 1, must stay
    // at 0, which would catch an index off by one.
    QCOMPARE(readingOf(3), SWORD(0));
    QCOMPARE(readingOf(8 + 2), SWORD(0));
    // The source has 8 readings, numbered 0 to 7, so 8 is the first one out of range.
    rig.emulator.Command(QStringLiteral("source-meter postfad/ip -12 8"));
    QVERIFY(rig.emulator
                .WaitForLine(QStringLiteral("^error: no such level, channel or side "
                                            "\\(source-meter postfad/ip -12 8\\)$"))
                .hasMatch());
    // Readings were streamed all along, so the absence of send lines shows that the quiet option
    // took effect.
    QCOMPARE(rig.emulator.CountLines(QStringLiteral("^send")), 0);
}

// The client, the kernel and the drivers run here without a GUI application.
QTEST_GUILESS_MAIN(tst_EmulatorLayout)
#include "tst_emulatorlayout.moc"
