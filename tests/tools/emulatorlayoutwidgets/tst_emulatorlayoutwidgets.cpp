// Every Korvo button and LED function, every Tessel LED function, the panel
// LEDs of both families and the second family's paging, playback and custom
// IP toggle buttons, asked through the application's configuration client of
// the console emulator in its whole-layout mode: the emulator hears the widget's path, answers it
// with an object of the kinds the widget's drivers read, and the widget links to it in the right
// directions; the emulator's faults (a failure status, a short answer where the widget has nothing
// to link, a name whose object is not found) disable the widget, while a short answer that still
// names what a function writes and shows links what it holds. The paging button latches and holds
// its zones off while it pages; the playback button plays, pauses and stops the emulator's players
// and shows what they report.

#include "ConfigClientRig.h"
#include "ConfigTestKit.h"
#include "IntProperty.h"
#include "PlaybackNetObjects.h"
#include "StringProperty.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetButtonWidgetKorvo.h"
#include "ZKNetButtonWidgetTessel.h"
#include "ZKNetLEDWidgetKorvo.h"
#include "ZKNetLEDWidgetTessel.h"
#include "ZKNetPanelLEDWidgetKorvo.h"
#include "ZKNetPanelLEDWidgetTessel.h"
#include "ZKNetSystemBuilder.h"

#include <QtCore/QXmlStreamReader>
#include <QtTest/QtTest>

#include <memory>

// Builds real widgets from XML attributes and checks them against a console emulator running as a
// process of its own. A widget's settings give a path, the client asks the emulator for that path,
// and the answer makes the widget link its drivers through the system builder. The tests then
// compare the widget's state with what the emulator reports: its subscriptions, its log of
// received changes and its player records. One emulator, client and configuration serve the whole
// run, and the emulator's log only grows. Tests therefore mostly compare counts with an earlier
// baseline, and withdraw their request at the end so that the next row starts without leftover
// subscriptions.
class tst_EmulatorLayoutWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this slot once before the tests and cleanupTestCase() once after them. The
    // tests run in the order declared here, and a slot named with _data supplies the rows of the
    // test of the same name.
    void initTestCase();
    void cleanupTestCase();
    void everyFunction_data();
    void everyFunction();
    void faultsDisable_data();
    void faultsDisable();
    void singleEntryServesBothCommands_data();
    void singleEntryServesBothCommands();
    void tesselRelink_data();
    void tesselRelink();
    void tesselPagingLatchesAndHoldsTheZones();
    void tesselPlaybackDrivesThePlayers_data();
    void tesselPlaybackDrivesThePlayers();
    void tesselPlaybackFollowsItsSettings();
    void tesselShortAnswersLinkWhatTheyHold_data();
    void tesselShortAnswersLinkWhatTheyHold();
    void tesselShortPlaybackAnswerDisables();

private:
    // Makes a widget, gives it its settings, puts it online and sends its first request. It
    // returns before the answer has arrived, so callers wait for the links or for disabled(). The
    // caller owns the widget, but the client is handed its plain pointer, so the tests cancel the
    // request before the widget goes out of scope.
    std::unique_ptr<cZKNetControlWidgetBase> Ask(const QString &type, const QString &attributes);
    // Asks the path the widget built last (after a relink).
    void AskAgain(cZKNetControlWidgetBase &widget);
    // The emulator's subscribers of an object as "<param> sync=<0|1>", sorted.
    QStringList Subscribers(const QString &object)
    {
        // The expected lists are written in ascending order, so sorting makes the comparison
        // independent of the order in which the emulator lists its subscriptions.
        QStringList subscriptions = mEmulator->Subscriptions(object);
        subscriptions.sort();
        return subscriptions;
    }
    // The emulator's record of a player of the "playback" object, as
    // "track=.. mode=.. state=.." ("" when it has none).
    QString Player(int player);
    // Waits until the widget is linked and the system builder is done.
    bool Linked(const cZKNetControlWidgetBase &widget);

    // Members are destroyed in reverse order of declaration, so if cleanupTestCase() has not run,
    // the configuration, client, emulator and kernel still go in the order it uses, and the
    // directory goes last.
    QTemporaryDir mDir;
    std::unique_ptr<cApplicationKernel> mKernel;
    std::unique_ptr<cEmulatorProcess> mEmulator;
    std::unique_ptr<cRunnerSurfexControllerConfigClient> mClient;
    cClientEvents *mEvents = nullptr;
    std::unique_ptr<cStageTestConfig> mConfig;
    // Widget ids are not reused within a run. Driver names contain the id, as the paging zone
    // names show, so two widgets made by Ask() do not share driver names.
    int mNextId = 1;
};

// Brings up the shared environment: kernel, emulator, client, then widget configuration. If a
// check here fails, QtTest runs none of the tests.
void tst_EmulatorLayoutWidgets::initTestCase()
{
    mKernel = std::make_unique<cApplicationKernel>();
    mEmulator = std::make_unique<cEmulatorProcess>();
    // The faults hold for the whole run and are tied to paths, so a test chooses its fault by its
    // attributes. Paths count from zero: the fault on mute/ip/9 is met by channelNumber 10. Rows
    // that expect a normal answer must keep off these paths. The taptempo/2/.* entry is a pattern
    // and covers every source of the third effects unit, which is why the ordinary tap tempo rows
    // use the first unit.
    QVERIFY2(
        mEmulator->Start(
            UsersOptions(mDir)
            + QStringList {QStringLiteral("--layout"), QStringLiteral("--fault"),
                           QStringLiteral("status=7:mute/ip/9"), QStringLiteral("--fault"),
                           QStringLiteral("short:paflclear/5"), QStringLiteral("--fault"),
                           QStringLiteral("short:taptempo/2/.*"), QStringLiteral("--fault"),
                           QStringLiteral("short:actionrecall/single"), QStringLiteral("--fault"),
                           QStringLiteral("short:paging/0/2/5"), QStringLiteral("--fault"),
                           QStringLiteral("long-name:scenerecall/9"), QStringLiteral("--fault"),
                           QStringLiteral("short:device_control/0/5"), QStringLiteral("--fault"),
                           QStringLiteral("short:gpo_toggle/6"), QStringLiteral("--fault"),
                           QStringLiteral("status=5:mute/zone/7")}),
        qPrintable(mEmulator->Text()));
    // The client is looked up once the emulator has started, since the emulator is the console it
    // has to find. All widgets of the run send their requests through it.
    mClient = FoundClient("ControlWidgetClient", &mEvents);
    QVERIFY(mClient);
    mConfig = std::make_unique<cStageTestConfig>();
}

void tst_EmulatorLayoutWidgets::cleanupTestCase()
{
    // Teardown reverses initTestCase(): the configuration and client go while the emulator still
    // runs, and the kernel, made first, goes last.
    mConfig.reset();
    mClient.reset();
    mEmulator.reset();
    mKernel.reset();
}

std::unique_ptr<cZKNetControlWidgetBase> tst_EmulatorLayoutWidgets::Ask(const QString &type,
                                                                        const QString &attributes)
{
    const int id = mNextId++;
    // The type names match those in the XML. Whatever is not listed here, "zknet_button" included,
    // becomes a Korvo button, so a new widget type needs a branch of its own before rows can use
    // it.
    cWidget *made = type == QStringLiteral("zknet_led")
        ? cZKNetLEDWidgetKorvo::Create(id, nullptr, *mConfig)
        : type == QStringLiteral("tsl_zknet_led")
        ? cZKNetLEDWidgetTessel::Create(id, nullptr, *mConfig)
        : type == QStringLiteral("zknet_panel_led")
        ? cZKNetPanelLEDWidgetKorvo::Create(id, nullptr, *mConfig)
        : type == QStringLiteral("tsl_zknet_panel_led")
        ? cZKNetPanelLEDWidgetTessel::Create(id, nullptr, *mConfig)
        : type == QStringLiteral("tsl_zknet_button")
        ? cZKNetButtonWidgetTessel::Create(id, nullptr, *mConfig)
        : cZKNetButtonWidgetKorvo::Create(id, nullptr, *mConfig);
    // Create() returns the general widget type. The cast is not checked at run time and holds only
    // as long as all six classes derive from the control widget base. From here on the unique_ptr
    // owns the widget.
    std::unique_ptr<cZKNetControlWidgetBase> widget(static_cast<cZKNetControlWidgetBase *>(made));
    // The id is filled in first; type and attributes then go in together in one call, so a percent
    // sign followed by a digit inside the attributes would not be taken for another placeholder.
    QXmlStreamReader reader(QStringLiteral("<Widget id=\"%1\" type=\"%2\" unitId=\"0\" %3/>")
                                .arg(id)
                                .arg(type, attributes));
    // Moves the reader from the start of the document onto the Widget element. QXmlStreamReader
    // gives attributes only for the element it stands on, so without this step ReadXml() would
    // find none.
    reader.readNextStartElement();
    widget->ReadXml(reader);
    // The settings are read before the widget goes online, and the path is fetched after both, so
    // the request below asks for what the attributes describe and not for the defaults.
    widget->SetOnline();
    // The widget's unit is this client's console: ask there.
    mClient->RequestNamesAndParameters(widget->GetRequestedPath(), widget.get());
    return widget;
}

void tst_EmulatorLayoutWidgets::AskAgain(cZKNetControlWidgetBase &widget)
{
    // The earlier request is withdrawn first, so that the client keeps only the new path for this
    // widget.
    mClient->CancelNamesAndParameters(&widget);
    mClient->RequestNamesAndParameters(widget.GetRequestedPath(), &widget);
}

// Returns false on a timeout instead of failing the test, so callers wrap it in QVERIFY. It checks
// that there are linked names, not which path they belong to; after a relink the caller must also
// compare the subscriptions.
bool tst_EmulatorLayoutWidgets::Linked(const cZKNetControlWidgetBase &widget)
{
    if (!QTest::qWaitFor([&] { return !widget.GetLinkedNames().empty(); }, 10000))
        return false;
    // The names can be there before the builder has begun its work, and a builder that has not
    // begun also looks idle. Running the event loop briefly lets the work start before the idle
    // check.
    QTest::qWait(20);
    return QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000);
}

// Has the emulator print its players and picks the wanted one out of the log. Since the log also
// holds earlier printouts, the answer is located by counting the total line that closes each one.
QString tst_EmulatorLayoutWidgets::Player(int player)
{
    const QString total = QStringLiteral("^players object=playback count=\\d+$");
    // The number of the total line that this command will produce. With three printouts already in
    // the log, asked is 4 and the answer is complete once the fourth total line appears.
    const int asked = mEmulator->CountLines(total) + 1;
    mEmulator->Command(QStringLiteral("players playback"));
    // QTRY_COMPARE leaves its function with a plain return, which a function returning QString
    // does not allow, hence the lambda. A timeout is recorded as a failure but ends only the
    // lambda; the parsing below still runs.
    [&] { QTRY_COMPARE(mEmulator->CountLines(total), asked); }();
    const QRegularExpression totalLine(total);
    // Only the track, mode and state are captured. The space after the group makes sure that the
    // state was read to its end and is followed by further fields.
    const QRegularExpression entry(
        QStringLiteral("^player object=playback player=%1 (track=\\S+ mode=\\S+ state=\\S+) ")
            .arg(player));
    QString record;
    int totals = 0;
    for (const QString &line : mEmulator->Text().split(QLatin1Char('\n'))) {
        if (totalLine.match(line).hasMatch()) {
            // Entries come before their total line, so the search stops at the total numbered
            // asked. An entry seen before an earlier total belongs to an older printout and is
            // dropped just below. With asked at 4, only entries between the third and fourth
            // totals can be returned.
            if (++totals == asked)
                break;
            record.clear();
            continue;
        }
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch())
            record = match.captured(1);
    }
    return record;
}

void tst_EmulatorLayoutWidgets::everyFunction_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("path");
    // The console-to-widget subscriptions on the path's object.
    QTest::addColumn<QStringList>("subscribers");

    // Plain literals keep the table compact. They are turned into the QString columns in the loop
    // at the end.
    struct sRow
    {
        const char *type;
        // Attributes left out test the defaults as well: function="leveldown" alone must give
        // leveldown/dca/0, the first channel of the default type.
        const char *attributes;
        // Numbers in attributes count from one, those in paths from zero: channelNumber 12 with
        // paflChannelNumber 2 gives pafl/stgrp/11/1. Action recall differs, as its ID goes into
        // the path unchanged: 12 stays actionrecall/12.
        const char *path;
        // An empty list means that the emulator must list no subscription, as for functions that
        // only send. The list does not own its strings' array: that array lives as long as the
        // table only because the rows are written in place, so an sRow must not be built in a
        // function and returned.
        std::initializer_list<const char *> subscribers;
    };
    // Several rows set more numbers than their function uses, to show which one reaches the path.
    // With channelNumber 6 and ammNumber 2, ammchactive must give ammchactive/5 and amminout must
    // give amminout/1.
    const sRow rows[] = {
        {"zknet_button",
         "function=\"mute\" channelType=\"ip\" channelNumber=\"3\"",
         "mute/ip/2",
         {"0 sync=1"}},
        {"zknet_button",
         "function=\"pafl\" channelType=\"stgrp\" channelNumber=\"12\" "
         "paflChannelNumber=\"2\"",
         "pafl/stgrp/11/1",
         {"0 sync=1"}},
        {"zknet_button", "function=\"paflclear\"", "paflclear/0", {"1 sync=1"}},
        {"zknet_button",
         "function=\"scenerecall\" sceneNumber=\"4\"",
         "scenerecall/3",
         {"0 sync=1"}},
        {"zknet_button",
         "function=\"talkbackassign\" destChannelType=\"mtx\"",
         "talkbackassign/mtx/0",
         {"0 sync=1"}},
        {"zknet_button", "function=\"mutegrp\" muteGrpNumber=\"4\"", "mutegrp/3", {"0 sync=1"}},
        {"zknet_button",
         "function=\"levelup\" channelType=\"ip\" channelNumber=\"5\"",
         "levelup/ip/4",
         {"0 sync=1"}},
        {"zknet_button", "function=\"leveldown\"", "leveldown/dca/0", {"0 sync=1"}},
        {"zknet_button",
         "function=\"sendlevelup\" channelType=\"ip\" destChannelType=\"aux\" "
         "destChannelNumber=\"3\"",
         "sendlevelup/ip/0/aux/2",
         {"0 sync=1"}},
        {"zknet_button", "function=\"sendleveldown\"", "sendleveldown/dca/0/dca/0", {"0 sync=1"}},
        {"zknet_button",
         "function=\"ammchactive\" channelNumber=\"8\"",
         "ammchactive/7",
         {"0 sync=1"}},
        {"zknet_button", "function=\"amminout\"", "amminout/0", {"0 sync=1"}},
        {"zknet_button",
         "function=\"taptempo\" globalLocalSource=\"local\" "
         "leftRightSource=\"righths\"",
         "taptempo/0/local/righths",
         {"1 sync=0"}},
        {"zknet_button", "function=\"custmidi\"", "custmidi", {}},
        {"zknet_button",
         "function=\"sendonoff\" channelType=\"ip\" channelNumber=\"5\" "
         "destChannelType=\"aux\" destChannelNumber=\"3\"",
         "sendonoff/ip/4/aux/2",
         {"0 sync=1"}},
        {"zknet_button",
         "function=\"actionrecall\" actionRecallID=\"12\"",
         "actionrecall/12",
         {"1 sync=1"}},
        {"zknet_led", "function=\"mute\"", "mute/dca/0", {"0 sync=1"}},
        {"zknet_led", "function=\"pafl\"", "pafl/dca/0/0", {"0 sync=1"}},
        {"zknet_led",
         "function=\"paflclear\" paflChannelNumber=\"2\"",
         "paflclear/1",
         {"1 sync=1"}},
        {"zknet_led", "function=\"scenerecall\"", "scenerecall/0", {"0 sync=1"}},
        {"zknet_led", "function=\"talkbackassign\"", "talkbackassign/dca/0", {"0 sync=1"}},
        {"zknet_led", "function=\"mutegrp\"", "mutegrp/0", {"0 sync=1"}},
        {"zknet_led", "function=\"ammchactive\"", "ammchactive/0", {"0 sync=1"}},
        {"zknet_led", "function=\"amminout\" ammNumber=\"2\"", "amminout/1", {"0 sync=1"}},
        {"zknet_led", "function=\"taptempo\"", "taptempo/0/global/lefths", {"1 sync=0"}},
        {"zknet_led",
         "function=\"sendonoff\" destChannelType=\"main\"",
         "sendonoff/dca/0/main/0",
         {"0 sync=1"}},
        {"zknet_led",
         "function=\"faderstart\" channelType=\"ip\"",
         "faderstart/ip/0",
         {"0 sync=1"}},
        {"zknet_led",
         "function=\"faderonoff\" channelType=\"stzkfx\" channelNumber=\"2\"",
         "faderonoff/stzkfx/1",
         {"0 sync=1"}},
        // The second family's LED, all nine functions.
        {"tsl_zknet_led",
         "function=\"mute\" channelType=\"zone\" channelNumber=\"3\"",
         "mute/zone/2",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"scenerecall\" sceneNumber=\"5\"",
         "scenerecall/4",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"ammchactive\" channelNumber=\"6\" ammNumber=\"2\"",
         "ammchactive/5",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"amminout\" channelNumber=\"6\" ammNumber=\"2\"",
         "amminout/1",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"faderstart\" channelType=\"ip\"",
         "faderstart/ip/0",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"faderonoff\" channelType=\"zone\" channelNumber=\"4\"",
         "faderonoff/zone/3",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"xpmute\" channelType=\"ip\" channelNumber=\"3\" "
         "destChannelType=\"zone\" destChannelNumber=\"2\"",
         "xpmute/ip/2/zone/1",
         {"0 sync=1"}},
        {"tsl_zknet_led", "function=\"gpo_toggle\" gpioNumber=\"8\"", "gpo_toggle/7", {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"gpo_toggle\" gpioType=\"controller\" gpioController=\"2\" "
         "gpioNumber=\"5\"",
         "gpo_toggle/1/4",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"device_control\" device=\"1\" deviceControl=\"10\"",
         "device_control/0/9",
         {"0 sync=1"}},
        // The panel LEDs link as their family's LED, whatever the mode.
        {"zknet_panel_led",
         "mode=\"always\" function=\"mute\" channelType=\"ip\"",
         "mute/ip/0",
         {"0 sync=1"}},
        {"zknet_panel_led",
         "mode=\"mixer_controlled\" function=\"taptempo\"",
         "taptempo/0/global/lefths",
         {"1 sync=0"}},
        {"tsl_zknet_panel_led",
         "mode=\"mixer_controlled\" function=\"device_control\" device=\"2\"",
         "device_control/1/0",
         {"0 sync=1"}},
        {"tsl_zknet_panel_led",
         "function=\"gpo_toggle\" gpioType=\"controller\" gpioController=\"3\"",
         "gpo_toggle/2/0",
         {"0 sync=1"}},
        // Paging: one zone switch per destination, each both ways with sync,
        // all on the first entry's object.
        {"tsl_zknet_button",
         "function=\"paging\" channelNumber=\"1\" pagingDestChannels=\"2,5\"",
         "paging/0/1/4",
         {"0 sync=1", "1 sync=1"}},
        {"tsl_zknet_button",
         "function=\"paging\" channelNumber=\"3\" pagingDestChannels=\"7\"",
         "paging/2/6",
         {"0 sync=1"}},
        // Playback: select-and-play and transport go to the console; only the
        // players' state comes back, with sync.
        {"tsl_zknet_button",
         "function=\"playback\" playbackChannel=\"right\" playbackControl=\"play\"",
         "playback",
         {"2 sync=1"}},
        // The custom IP toggle only sends.
        {"tsl_zknet_button", "function=\"custiptoggle\"", "custiptoggle", {}},
    };
    for (const sRow &row : rows) {
        QStringList subscribers;
        for (const char *s : row.subscribers)
            subscribers.append(QString::fromLatin1(s));
        // Type and path together keep the row names distinct. The path alone would not do, since
        // the Korvo LED and panel LED both ask for taptempo/0/global/lefths.
        QTest::newRow(qPrintable(QString::fromLatin1(row.type) + QLatin1Char(' ')
                                 + QString::fromLatin1(row.path)))
            << QString::fromLatin1(row.type) << QString::fromLatin1(row.attributes)
            << QString::fromLatin1(row.path) << subscribers;
    }
}

// Follows one function from its attributes to the emulator's subscriptions and back. The path must
// match, the answer must link without a failure, the directions must be right, and after going
// offline nothing may stay subscribed.
void tst_EmulatorLayoutWidgets::everyFunction()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    QFETCH(QString, path);
    QFETCH(QStringList, subscribers);

    // The builder counts failed links for the whole process, so the test compares with the count
    // before its own widget and not with zero.
    const ULONG failedBefore = GetSystemBuilder()->GetLinksFailed();
    auto widget = Ask(type, attributes);
    QCOMPARE(QString::fromStdString(widget->GetRequestedPath()), path);
    // The path becomes part of a regular expression, so it is escaped. Requiring status=0 shows
    // that the emulator knew the path, and separates a refused request from a linking problem
    // further on.
    QVERIFY(mEmulator
                ->WaitForLine(QStringLiteral("^names conn=\\d+ id=\\d+ pattern=%1 status=0 ")
                                  .arg(QRegularExpression::escape(path)))
                .hasMatch());
    QTRY_VERIFY(!widget->GetLinkedNames().empty());
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    // Runs the event loop a little longer, so that a late failure or disabling is delivered before
    // the two checks that follow.
    QTest::qWait(20);
    QCOMPARE(GetSystemBuilder()->GetLinksFailed(), failedBefore);
    QVERIFY(!widget->disabled());
    // An LED links from the console only, but for the scene index and the
    // family's outputs and device controls, which link both ways.
    if (type.contains(QStringLiteral("led"))) {
        // Matched against the path, so scenerecall/0 expects links both ways while mute/dca/0
        // expects them from the console only. Being static, the expression is built once for all
        // rows.
        static const QRegularExpression bothWays(
            QStringLiteral("^(scenerecall|gpo_toggle|device_control)/"));
        for (const auto &record : widget->GetLinkRecords())
            QCOMPARE(record.mBidirectional, bothWays.match(path).hasMatch());
    }
    // The emulator names the object like the path but with colons, so mute/ip/2 is listed under
    // mute:ip:2.
    QString object = path;
    object.replace(QLatin1Char('/'), QLatin1Char(':'));
    // The builder is idle once it has sent the subscriptions; the console
    // lists them once it has taken them.
    QTRY_COMPARE(Subscribers(object), subscribers);
    // Cancelling ends the request and going offline withdraws the links. The emptied list is
    // checked because a later row may ask for the same path, and a subscription left over would
    // show up in its result.
    mClient->CancelNamesAndParameters(widget.get());
    widget->SetOffline();
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(object), QStringList());
}

// Rows whose paths meet a fault set in initTestCase() that leaves the widget nothing to work with.
void tst_EmulatorLayoutWidgets::faultsDisable_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");

    // Channel 10 becomes mute/ip/9, which the emulator answers with status 7.
    QTest::newRow("failure status") << "zknet_button"
                                    << "function=\"mute\" channelType=\"ip\" channelNumber=\"10\"";
    // Scene 10 becomes scenerecall/9. Here the request itself gets an answer, but the name in it
    // leads to no object, so the trouble appears only when the link is made.
    QTest::newRow("object not found") << "zknet_led"
                                      << "function=\"scenerecall\" sceneNumber=\"10\"";
    // Device 1 with control 6 becomes device_control/0/5, whose answer comes without its last
    // entry.
    QTest::newRow("tessel device control, short answer")
        << "tsl_zknet_led"
        << "function=\"device_control\" device=\"1\" deviceControl=\"6\"";
    QTest::newRow("tessel gpo, short answer") << "tsl_zknet_led"
                                              << "function=\"gpo_toggle\" gpioNumber=\"7\"";
    // No function is given, so this also relies on mute being the panel LED's default: zone 8
    // becomes mute/zone/7, answered with status 5.
    QTest::newRow("tessel panel failure status")
        << "tsl_zknet_panel_led"
        << "mode=\"mixer_controlled\" channelType=\"zone\" channelNumber=\"8\"";
}

void tst_EmulatorLayoutWidgets::faultsDisable()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    auto widget = Ask(type, attributes);
    // Disabling can follow from the answer or, for the missing object, from the later attempt to
    // link, so the test waits for it instead of checking once.
    QTRY_VERIFY_WITH_TIMEOUT(widget->disabled(), 10000);
    // Lets the builder finish what the faulty answer started before the request is cancelled and
    // the widget destroyed.
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    mClient->CancelNamesAndParameters(widget.get());
}

// With the full answer, paflclear and tap tempo subscribe to parameter 1. The shortened answer
// leaves one entry, so the rows here expect the subscription on parameter 0, which the button also
// writes to.
void tst_EmulatorLayoutWidgets::singleEntryServesBothCommands_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("path");
    // The console-to-widget subscriptions on the one entry's object.
    QTest::addColumn<QStringList>("subscribers");
    // A console change and the value shown after it ("" / -1: none).
    QTest::addColumn<QString>("consoleSets");
    // The value is compared as a whole number: after the console sets the parameter to on, the
    // widget must show 1.
    QTest::addColumn<int>("shown");
    // "click" or "press", and what reaches the entry's parameter ("": an LED sends nothing).
    QTest::addColumn<QString>("action");
    // A regular expression for the emulator's change line. An empty one makes the test check that
    // nothing is sent at all.
    QTest::addColumn<QString>("sent");

    // The emulator leaves out the last entry of these answers: one is left,
    // which the function both writes and shows.
    QTest::newRow("button paflclear") << "zknet_button"
                                      << "function=\"paflclear\" paflChannelNumber=\"6\""
                                      << "paflclear/5" << QStringList {QStringLiteral("0 sync=1")}
                                      << "set paflclear:5 0 on" << 1 << "click"
                                      << "^change object=paflclear:5 param=0 value=false ";
    // Same path and subscription as the button above, but the LED must only show the value and
    // send nothing back.
    QTest::newRow("led paflclear") << "zknet_led"
                                   << "function=\"paflclear\" paflChannelNumber=\"6\""
                                   << "paflclear/5" << QStringList {QStringLiteral("0 sync=1")}
                                   << "set paflclear:5 0 on" << 1 << ""
                                   << "";
    // The tempo cannot be known beforehand, so the pattern accepts any number and fixes only the
    // parameter and the length of two. This function acts on the press, while the other two
    // buttons here act on the click.
    QTest::newRow("button taptempo")
        << "zknet_button"
        << "function=\"taptempo\" fxUnitNumber=\"3\""
        << "taptempo/2/global/lefths" << QStringList {QStringLiteral("0 sync=0")} << "" << -1
        << "press"
        << "^change object=taptempo:2:global:lefths param=0 value=\\d+ .* len=2 ";
    // Asks for the other source, which the pattern taptempo/2/.* also shortens.
    QTest::newRow("led taptempo")
        << "zknet_led"
        << "function=\"taptempo\" fxUnitNumber=\"3\" leftRightSource=\"righths\""
        << "taptempo/2/global/righths" << QStringList {QStringLiteral("0 sync=0")} << "" << -1 << ""
        << "";
    // This ID is a word, not a number. It must appear unchanged in the path and again as the value
    // sent.
    QTest::newRow("button actionrecall")
        << "zknet_button"
        << "function=\"actionrecall\" actionRecallID=\"single\""
        << "actionrecall/single" << QStringList {QStringLiteral("0 sync=1")} << "" << -1 << "click"
        << "^change object=actionrecall:single param=0 value=single ";
}

void tst_EmulatorLayoutWidgets::singleEntryServesBothCommands()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    QFETCH(QString, path);
    QFETCH(QStringList, subscribers);
    QFETCH(QString, consoleSets);
    QFETCH(int, shown);
    QFETCH(QString, action);
    QFETCH(QString, sent);

    const ULONG failedBefore = GetSystemBuilder()->GetLinksFailed();
    auto widget = Ask(type, attributes);
    QCOMPARE(QString::fromStdString(widget->GetRequestedPath()), path);
    // The closing count=1 proves that the fault took effect. With a complete answer the rest of
    // the test would not exercise the single entry.
    QVERIFY(
        mEmulator
            ->WaitForLine(QStringLiteral("^names conn=\\d+ id=\\d+ pattern=%1 status=0 count=1$")
                              .arg(QRegularExpression::escape(path)))
            .hasMatch());
    QVERIFY(Linked(*widget));
    QCOMPARE(widget->GetLinkedNames().size(), size_t(1));
    QCOMPARE(GetSystemBuilder()->GetLinksFailed(), failedBefore);
    // Delivers events still queued, so that a disabling on its way would be seen by the next
    // check.
    QCoreApplication::processEvents();
    QVERIFY(!widget->disabled());
    QString object = path;
    object.replace(QLatin1Char('/'), QLatin1Char(':'));
    QTRY_COMPARE(Subscribers(object), subscribers);

    // The one entry is what the widget shows...
    if (!consoleSets.isEmpty()) {
        mEmulator->Command(consoleSets);
        // The change travels from the emulator through the link to the widget, so the value is
        // awaited.
        QTRY_COMPARE(int(widget->valueAsFloat()), shown);
    }
    // ...and what it writes to.
    const int changesBefore = mEmulator->CountLines(QStringLiteral("^change "));
    // Only button rows carry an action, which is what makes the casts below valid; an LED row
    // leaves it empty and skips both.
    if (action == QStringLiteral("click"))
        static_cast<cZKNetButtonWidget *>(widget.get())->clicked();
    else if (action == QStringLiteral("press"))
        static_cast<cZKNetButtonWidget *>(widget.get())->pressed();
    if (!sent.isEmpty()) {
        // On a failure the end of the emulator's log is shown, which tells what arrived instead of
        // the expected change.
        QVERIFY2(mEmulator->WaitForLine(sent).hasMatch(), qPrintable(mEmulator->Text().right(800)));
    } else {
        // Flips the LED's own driver, as a button would, to show that its link does not carry
        // values towards the console. Nothing can be awaited here, so the test allows 200 ms and
        // then compares the count of all changes.
        widget->GetBooleanDriver()->SetValue(!widget->GetBooleanDriver()->GetValue());
        QTest::qWait(200);
        QCOMPARE(mEmulator->CountLines(QStringLiteral("^change ")), changesBefore);
    }
    QCoreApplication::processEvents();
    QVERIFY(!widget->disabled());
    mClient->CancelNamesAndParameters(widget.get());
    widget->SetOffline();
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(object), QStringList());
}

// Each row changes one setting of a linked widget, so exactly one part of the path should differ,
// apart from the GPIO type, which adds a part.
void tst_EmulatorLayoutWidgets::tesselRelink_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");
    // The setting changed while online, its new value, and the paths before and after.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // The controller number is set from the start but stays out of the path while the type does
    // not call for it. Changing the type turns gpo_toggle/2 into gpo_toggle/3/2: controller 4,
    // then output 3, both counted from zero.
    QTest::newRow("gpo onto a controller")
        << "tsl_zknet_led"
        << "function=\"gpo_toggle\" gpioNumber=\"3\" gpioController=\"4\""
        << "GPIO Type" << 1 << "gpo_toggle/2"
        << "gpo_toggle/3/2";
    // The property takes the number as the user sees it, so 4 becomes gpo_toggle/3.
    QTest::newRow("gpo number") << "tsl_zknet_led"
                                << "function=\"gpo_toggle\" gpioNumber=\"3\""
                                << "GPIO Number" << 4 << "gpo_toggle/2"
                                << "gpo_toggle/3";
    QTest::newRow("device") << "tsl_zknet_led"
                            << "function=\"device_control\" device=\"2\" deviceControl=\"3\""
                            << "Device" << 5 << "device_control/1/2"
                            << "device_control/4/2";
    // Shows that the panel LED follows its settings like the plain LED: control 8 of device 2
    // becomes device_control/1/7.
    QTest::newRow("panel device control")
        << "tsl_zknet_panel_led"
        << "function=\"device_control\" device=\"2\" deviceControl=\"3\""
        << "Control" << 8 << "device_control/1/2"
        << "device_control/1/7";
}

void tst_EmulatorLayoutWidgets::tesselRelink()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    QFETCH(QString, setting);
    QFETCH(int, value);
    QFETCH(QString, before);
    QFETCH(QString, after);
    // Takes the path by value, since replace() changes the string in place; the caller's before
    // and after stay as they are.
    const auto objectOf = [](QString path) { return path.replace(QLatin1Char('/'), u':'); };

    auto widget = Ask(type, attributes);
    QCOMPARE(QString::fromStdString(widget->GetRequestedPath()), before);
    QTRY_VERIFY(!widget->GetLinkedNames().empty());
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(objectOf(before)), QStringList {QStringLiteral("0 sync=1")});

    cProperty *changed = nullptr;
    // Properties are direct children of the widget and are found by the name given in the row. If
    // none has that name the pointer stays null and the check below stops the test before it is
    // used.
    for (cProperty *p : widget->findChildren<cProperty *>(Qt::FindDirectChildrenOnly)) {
        if (p->name() == setting)
            changed = p;
    }
    QVERIFY(changed);
    changed->setValue(value);
    // Online, the change asks again at once; the console's new answer moves the link.
    QCOMPARE(QString::fromStdString(widget->GetRequestedPath()), after);
    // The test passes the new path to its client itself, as Ask() did with the first one.
    mClient->CancelNamesAndParameters(widget.get());
    mClient->RequestNamesAndParameters(widget->GetRequestedPath(), widget.get());
    QVERIFY(mEmulator
                ->WaitForLine(QStringLiteral("^names conn=\\d+ id=\\d+ pattern=%1 status=0 ")
                                  .arg(QRegularExpression::escape(after)))
                .hasMatch());
    QTRY_COMPARE(Subscribers(objectOf(after)), QStringList {QStringLiteral("0 sync=1")});
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    // A relink must move the subscription, not add one. The new object has it by now, and once the
    // builder is idle the old object must lose its own.
    QTRY_COMPARE(Subscribers(objectOf(before)), QStringList());
    QVERIFY(!widget->disabled());
    mClient->CancelNamesAndParameters(widget.get());
    widget->SetOffline();
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(objectOf(after)), QStringList());
}

void tst_EmulatorLayoutWidgets::tesselPagingLatchesAndHoldsTheZones()
{
    const QString object = QStringLiteral("paging:0:1:4");
    // Counts run from the start of the log. The absolute numbers below hold because no earlier
    // test presses a paging button on this object: everyFunction links the same path but does not
    // press it.
    const auto changes = [&](int param, const char *value) {
        return mEmulator->CountLines(QStringLiteral("^change object=%1 param=%2 value=%3 ")
                                         .arg(object)
                                         .arg(param)
                                         .arg(QLatin1String(value)));
    };
    auto widget = Ask(QStringLiteral("tsl_zknet_button"),
                      QStringLiteral("function=\"paging\" pagingDestChannels=\"2,5\""));
    auto *button = static_cast<cZKNetButtonWidgetTessel *>(widget.get());
    QVERIFY(Linked(*button));
    const QList<cZKNetBooleanSwitchDriver *> zones = button->GetPagingZoneDrivers();
    QCOMPARE(zones.size(), 2);
    // The names carry the widget's id and the zone counted from zero, so destinations 2 and 5 give
    // zones 1 and 4, in the order of the setting.
    QCOMPARE(zones.at(0)->GetName(),
             QByteArray("tsl_zknet_button%1_paging_zone_1")
                 .replace("%1", QByteArray::number(button->widgetId())));
    QCOMPARE(zones.at(1)->GetName(),
             QByteArray("tsl_zknet_button%1_paging_zone_4")
                 .replace("%1", QByteArray::number(button->widgetId())));
    // The zones are not paged: the console says so with the links.
    QTRY_VERIFY(zones.at(0)->GetValue() && zones.at(1)->GetValue());
    QVERIFY(!button->value());

    // A short press latches paging on: both zones are held off.
    button->pressed();
    // Released at once, well within the latch time, so paging has to stay on after the release.
    button->released();
    QVERIFY(button->value());
    QTRY_COMPARE(changes(0, "false"), 1);
    QTRY_COMPARE(changes(1, "false"), 1);
    // The console turns a zone on while paging: the button turns it off again.
    mEmulator->Command(QStringLiteral("set %1 1 on").arg(object));
    // The second "false" on this zone: the first came with the latch, this one answers the
    // console's attempt to turn the zone on.
    QTRY_COMPARE(changes(1, "false"), 2);
    QTRY_VERIFY(!zones.at(1)->GetValue());
    // The next press ends it; its release changes nothing.
    button->pressed();
    // Checked before the release, which shows that the press itself ends latched paging.
    QVERIFY(!button->value());
    QTRY_COMPARE(changes(0, "true"), 1);
    QTRY_COMPARE(changes(1, "true"), 1);
    button->released();
    QVERIFY(!button->value());

    // A long press pages while it is held.
    button->pressed();
    // Again a running total: one "false" on zone 0 from the latched press and one from this press.
    QTRY_COMPARE(changes(0, "false"), 2);
    // Waits 200 ms beyond the latch time, so that timer inaccuracy cannot turn the long press into
    // a short one.
    QTest::qWait(cZKNetButtonWidgetTessel::kPagingLatchMs + 200);
    QVERIFY(button->value());
    button->released();
    QVERIFY(!button->value());
    QTRY_COMPARE(changes(0, "true"), 2);
    QTRY_COMPARE(changes(1, "true"), 2);

    // Not paging, a zone the console turns off stays off.
    mEmulator->Command(QStringLiteral("set %1 0 off").arg(object));
    QTRY_VERIFY(!zones.at(0)->GetValue());
    QTest::qWait(200);
    // Still the two "true" changes from the two endings of paging. A third would mean that the
    // button overrode the console while it was not paging.
    QCOMPARE(changes(0, "true"), 2);
    mEmulator->Command(QStringLiteral("set %1 0 on").arg(object));
    QTRY_VERIFY(zones.at(0)->GetValue());

    // Other destinations: new zones on the new path's object, the old links gone.
    button->GetDestChannelsProperty()->setStringValue(QStringLiteral("3"));
    // Destination 3 alone gives paging/0/2: same source, one zone, counted from zero.
    QCOMPARE(button->GetRequestedPath(), std::string("paging/0/2"));
    AskAgain(*button);
    QVERIFY(Linked(*button));
    // One zone means one subscription, on parameter 0 of the new object; the check after it makes
    // sure that neither link of the old pair remains.
    QTRY_COMPARE(Subscribers(QStringLiteral("paging:0:2")),
                 QStringList {QStringLiteral("0 sync=1")});
    QTRY_COMPARE(Subscribers(object), QStringList());
    QCOMPARE(button->GetPagingZoneDrivers().size(), 1);
    // Offline: every zone link is withdrawn (the zones themselves stay).
    mClient->CancelNamesAndParameters(button);
    button->SetOffline();
    QCOMPARE(button->GetPagingZoneDrivers().size(), 1);
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(QStringLiteral("paging:0:2")), QStringList());
}

// As the rows show, the left channel is player 2, the right one player 3 and stereo player 4.
// Selecting a track goes out on parameter 0 with player, mode and track, while pause, resume and
// stop go out on parameter 1 with player and state.
void tst_EmulatorLayoutWidgets::tesselPlaybackDrivesThePlayers_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("player");
    // The player before the press: "<track> <state>" (0 playing, 1 paused, 2
    // stopped), and whether the button is lit for it.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("litBefore");
    // "short" or "long" (held past the long-press time).
    QTest::addColumn<QString>("press");
    // The change the console receives ("" for none).
    QTest::addColumn<QString>("sent");
    // The player's record afterwards (a regular expression: a transport keeps
    // the repeat mode of the last select), and the button's look.
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("lit");
    QTest::addColumn<bool>("paused");

    // Shared by the rows of the combined control: track 5 on the left channel, with the repeat
    // mode that is sent as mode 2.
    const QString combo
        = QStringLiteral("playbackTrack=\"5\" playbackChannel=\"left\" playbackControl=\"combo\" "
                         "playbackMode=\"repeattrack\"");
    QTest::newRow("combined, stopped: a short press plays the track")
        << combo << 2 << "5 2" << false << "short"
        << "param=0 value=play player=2 mode=2 track=5"
        << "track=5 mode=2 state=0" << true << false;
    QTest::newRow("combined, playing: a short press pauses")
        << combo << 2 << "5 0" << true << "short"
        << "param=1 value=player=2 state=1"
        << "track=5 mode=\\d+ state=1" << true << true;
    QTest::newRow("combined, paused: a short press resumes")
        << combo << 2 << "5 1" << true << "short"
        << "param=1 value=player=2 state=0"
        << "track=5 mode=\\d+ state=0" << true << false;
    // Same starting point as the pause row, so only the length of the press decides between
    // pausing and stopping.
    QTest::newRow("combined, playing: a long press stops")
        << combo << 2 << "5 0" << true << "long"
        << "param=1 value=player=2 state=2"
        << "track=5 mode=\\d+ state=2" << false << false;
    QTest::newRow("combined, paused: a long press stops")
        << combo << 2 << "5 1" << true << "long"
        << "param=1 value=player=2 state=2"
        << "track=5 mode=\\d+ state=2" << false << false;
    // Player 2 is busy with track 8, not the button's track 5, so the button is dark and a short
    // press selects its own track instead of pausing the other one.
    QTest::newRow("combined, another track playing: shown stopped, plays its own")
        << combo << 2 << "8 0" << false << "short"
        << "param=0 value=play player=2 mode=2 track=5"
        << "track=5 mode=2 state=0" << true << false;
    QTest::newRow("play, second mono player")
        << "playbackTrack=\"2\" playbackChannel=\"right\" playbackControl=\"play\" "
           "playbackMode=\"playall\""
        << 3 << "9 0" << false << "short"
        << "param=0 value=play player=3 mode=1 track=2"
        << "track=2 mode=1 state=0" << true << false;
    // No mode is given, so the default must go out as mode 0. The play control has no separate
    // long press: holding the button still selects the track.
    QTest::newRow("play, held: plays too")
        << "playbackTrack=\"2\" playbackChannel=\"right\" playbackControl=\"play\"" << 3 << "2 2"
        << false << "long"
        << "param=0 value=play player=3 mode=0 track=2"
        << "track=2 mode=0 state=0" << true << false;
    const QString pause = QStringLiteral("playbackChannel=\"stereo\" playbackControl=\"pause\"");
    QTest::newRow("pause channel, playing: pauses whatever track")
        << pause << 4 << "4 0" << true << "short"
        << "param=1 value=player=4 state=1"
        << "track=4 mode=\\d+ state=1" << true << true;
    QTest::newRow("pause channel, paused: resumes") << pause << 4 << "4 1" << true << "short"
                                                    << "param=1 value=player=4 state=0"
                                                    << "track=4 mode=\\d+ state=0" << true << false;
    // With nothing to pause or resume the press must not send anything, and the player stays as it
    // was.
    QTest::newRow("pause channel, stopped: nothing")
        << pause << 4 << "4 2" << false << "short"
        << ""
        << "track=4 mode=\\d+ state=2" << false << false;
    // The stop control names no track and lights while the channel plays, here track 3; a press
    // stops the player and the light goes out.
    QTest::newRow("stop channel") << "playbackChannel=\"left\" playbackControl=\"stop\"" << 2
                                  << "3 0" << true << "short"
                                  << "param=1 value=player=2 state=2"
                                  << "track=3 mode=\\d+ state=2" << false << false;
}

void tst_EmulatorLayoutWidgets::tesselPlaybackDrivesThePlayers()
{
    QFETCH(QString, attributes);
    QFETCH(int, player);
    QFETCH(QString, before);
    QFETCH(bool, litBefore);
    QFETCH(QString, press);
    QFETCH(QString, sent);
    QFETCH(QString, record);
    QFETCH(bool, lit);
    QFETCH(bool, paused);

    auto widget = Ask(QStringLiteral("tsl_zknet_button"),
                      QStringLiteral("function=\"playback\" ") + attributes);
    auto *button = static_cast<cZKNetButtonWidgetTessel *>(widget.get());
    QVERIFY(Linked(*button));
    QVERIFY(!button->disabled());
    QVERIFY(button->GetPlaybackObject());
    // The subscription must be in place before the player is set below, as the button learns of
    // the player through it.
    QTRY_COMPARE(Subscribers(QStringLiteral("playback")), QStringList {QStringLiteral("2 sync=1")});
    // The player as the row wants it, in one report (which moves the
    // emulator's record of the player too).
    const QString track = before.section(QLatin1Char(' '), 0, 0);
    const QString state = before.section(QLatin1Char(' '), 1, 1);
    mEmulator->Command(
        QStringLiteral("set playback 2 %1 %2 %3 Row").arg(track).arg(player).arg(state));
    // The mode is left open, because the report sets only track and state and the player keeps the
    // mode of whatever row selected it last.
    const QRegularExpression was(QStringLiteral("^track=%1 mode=\\d+ state=%2$").arg(track, state));
    QTRY_VERIFY(was.match(Player(player)).hasMatch());
    // The expected state is the button's view, not the player's. In the row "8 0" the player is
    // playing, but another track, so litBefore is false and the button must hold 2, stopped.
    QTRY_COMPARE(button->GetPlaybackObject()->GetState(), litBefore ? state.toInt() : 2);
    QCOMPARE(button->value(), litBefore);

    const QString change = QStringLiteral("^change object=playback %1 ").arg(sent);
    // Different rows send the same change, such as stopping player 2, so only one more line than
    // before counts as this row's. With nothing to send, the count of all playback changes serves
    // instead.
    const int sentBefore = sent.isEmpty() ? 0 : mEmulator->CountLines(change);
    const int changesBefore = mEmulator->CountLines(QStringLiteral("^change object=playback "));
    button->pressed();
    // The 200 ms on top keep the press clearly past the limit between short and long.
    if (press == QStringLiteral("long"))
        QTest::qWait(cZKNetButtonWidgetTessel::kPlaybackLongPressMs + 200);
    button->released();
    if (sent.isEmpty()) {
        QTest::qWait(300);
        QCOMPARE(mEmulator->CountLines(QStringLiteral("^change object=playback ")), changesBefore);
    } else {
        QTRY_COMPARE(mEmulator->CountLines(change), sentBefore + 1);
    }
    const QRegularExpression after(QLatin1Char('^') + record + QLatin1Char('$'));
    // Each attempt asks the emulator for a new printout, so a record that is still changing is
    // read again until it fits.
    QTRY_VERIFY2(after.match(Player(player)).hasMatch(), qPrintable(Player(player)));
    // The button shows what the players report.
    QTRY_COMPARE(button->value(), lit);
    QCOMPARE(button->altValue(), paused);

    // Offline: the players' state is no longer sent to it.
    mClient->CancelNamesAndParameters(button);
    button->SetOffline();
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(QStringLiteral("playback")), QStringList());
}

// Checks that channel and track can be changed on a linked playback button without asking the
// console again, and that changing the channel does not leave the old player running.
void tst_EmulatorLayoutWidgets::tesselPlaybackFollowsItsSettings()
{
    auto widget = Ask(QStringLiteral("tsl_zknet_button"),
                      QStringLiteral("function=\"playback\" playbackTrack=\"3\" "
                                     "playbackChannel=\"left\" playbackControl=\"play\""));
    auto *button = static_cast<cZKNetButtonWidgetTessel *>(widget.get());
    QVERIFY(Linked(*button));
    cSurfexControllerPlaybackNetObject *player = button->GetPlaybackObject();
    QVERIFY(player);
    button->pressed();
    button->released();
    QTRY_COMPARE(Player(2), QStringLiteral("track=3 mode=0 state=0"));
    QTRY_VERIFY(button->value());
    // Earlier rows have also stopped player 2, so the stop expected below is counted from here.
    const int stops = mEmulator->CountLines(
        QStringLiteral("^change object=playback param=1 value=player=2 state=2 "));
    // Another channel: the player it played is stopped first; no new query,
    // the same object plays on the new channel.
    const std::string path = button->GetRequestedPath();
    // Index 1 is the right channel, so the button moves from player 2 to player 3, as the last
    // part of the test confirms.
    button->GetPlaybackChannelProperty()->SetComboIndex(1, false);
    QTRY_COMPARE(mEmulator->CountLines(
                     QStringLiteral("^change object=playback param=1 value=player=2 state=2 ")),
                 stops + 1);
    QCOMPARE(button->GetPlaybackObject(), player);
    QCOMPARE(button->GetRequestedPath(), path);
    // Stopping keeps the track: player 2 still reports track 3, now in state 2.
    QTRY_COMPARE(Player(2), QStringLiteral("track=3 mode=0 state=2"));
    button->GetTrackNumberProperty()->setValue(4);
    button->pressed();
    button->released();
    // Track and channel both come from the changed settings: the press starts track 4 on player 3.
    QTRY_COMPARE(Player(3), QStringLiteral("track=4 mode=0 state=0"));
    QTRY_VERIFY(button->value());

    mClient->CancelNamesAndParameters(button);
    button->SetOffline();
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(QStringLiteral("playback")), QStringList());
}

void tst_EmulatorLayoutWidgets::tesselShortAnswersLinkWhatTheyHold_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("path");
    // The entries of a later, shorter answer to the linked widget ("": the
    // first answer is the short one).
    QTest::addColumn<QString>("update");
    QTest::addColumn<QStringList>("subscribers"); // after the short answer
    // A press and what reaches the console for it ("": nothing).
    QTest::addColumn<QString>("sent");

    const QString object = QStringLiteral("paging:0:2:5");
    // The emulator leaves out the answer's last entry.
    QTest::newRow("paging: two zones, one entry")
        << "function=\"paging\" pagingDestChannels=\"3,6\""
        << "paging/0/2/5"
        << "" << QStringList {QStringLiteral("0 sync=1")}
        << "^change object=paging:0:2:5 param=0 value=false ";
    // Destinations 4 and 8 are linked in full first; then an update names one entry. The first
    // zone must keep its link on parameter 0 and still page.
    QTest::newRow("paging, linked: an update with one entry for two zones")
        << "function=\"paging\" pagingDestChannels=\"4,8\""
        << "paging/0/3/7"
        << "paging:0:3:7 4096" << QStringList {QStringLiteral("0 sync=1")}
        << "^change object=paging:0:3:7 param=0 value=false ";
    // The entry that remains need not be the first. Here the update names the one for parameter 1,
    // so the subscription and the change sent on a press must both be on parameter 1.
    QTest::newRow("paging, linked: an update with one entry for three zones")
        << "function=\"paging\" pagingDestChannels=\"4,8,9\""
        << "paging/0/3/7/8"
        << "paging:0:3:7:8 4097" << QStringList {QStringLiteral("1 sync=1")}
        << "^change object=paging:0:3:7:8 param=1 value=false ";
    // The selector's entry is the second: one entry links nothing.
    QTest::newRow("zone selector, linked: an update with one entry")
        << "function=\"sourcesel\" zoneSelector=\"4\" zoneSource=\"2\""
        << "sourcesel/3"
        << "sourcesel:3 4096" << QStringList() << "";
}

// Covers short answers on two routes: as the first answer, through the emulator's fault, and as an
// update to a widget already linked in full. In both cases the widget stays enabled and keeps just
// what the answer holds.
void tst_EmulatorLayoutWidgets::tesselShortAnswersLinkWhatTheyHold()
{
    QFETCH(QString, attributes);
    QFETCH(QString, path);
    QFETCH(QString, update);
    QFETCH(QStringList, subscribers);
    QFETCH(QString, sent);
    QString object = path;
    object.replace(QLatin1Char('/'), QLatin1Char(':'));

    const ULONG failedBefore = GetSystemBuilder()->GetLinksFailed();
    auto widget = Ask(QStringLiteral("tsl_zknet_button"), attributes);
    QCOMPARE(QString::fromStdString(widget->GetRequestedPath()), path);
    QVERIFY(Linked(*widget));
    if (!update.isEmpty()) {
        // Makes sure that the widget has more links than the short answer allows before the update
        // is sent. Otherwise the later comparison could pass on a widget that was not yet fully
        // linked.
        QTRY_VERIFY(Subscribers(object).size() > subscribers.size());
        const int updates = mEmulator->CountLines(QStringLiteral("^names-update pattern="));
        mEmulator->Command(QStringLiteral("names-update %1 %2").arg(path, update));
        // The emulator's own line shows that it has taken the command, so the checks below look at
        // the state after the update.
        QTRY_COMPARE(mEmulator->CountLines(QStringLiteral("^names-update pattern=")), updates + 1);
    }
    // This holds for the zone selector as well: it keeps the one name it was given, although that
    // entry gives it nothing to subscribe to.
    QTRY_COMPARE(widget->GetLinkedNames().size(), size_t(1));
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(object), subscribers);
    QCOMPARE(GetSystemBuilder()->GetLinksFailed(), failedBefore);
    QCoreApplication::processEvents();
    // A short answer is not a fault for these functions, so not even the zone selector, left
    // without a subscription, may be disabled.
    QVERIFY(!widget->disabled());
    if (!sent.isEmpty()) {
        auto *button = static_cast<cZKNetButtonWidget *>(widget.get());
        button->pressed();
        QVERIFY2(mEmulator->WaitForLine(sent).hasMatch(), qPrintable(mEmulator->Text().right(800)));
        button->released();
    }
    QVERIFY(!widget->disabled());
    mClient->CancelNamesAndParameters(widget.get());
    widget->SetOffline();
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(object), QStringList());
}

// The counterpart of the short answers above: here the missing entry is the one that playback
// depends on.
void tst_EmulatorLayoutWidgets::tesselShortPlaybackAnswerDisables()
{
    // A later answer without the players' state leaves the playback button
    // nothing to show: it is disabled and what it linked is withdrawn.
    auto widget = Ask(QStringLiteral("tsl_zknet_button"), QStringLiteral("function=\"playback\""));
    QVERIFY(Linked(*widget));
    QVERIFY(!widget->disabled());
    // Waits for the full link first, so that the empty list at the end can only come from its
    // withdrawal.
    QTRY_VERIFY(!Subscribers(QStringLiteral("playback")).isEmpty());
    // The update names two entries. The players' state, which a full answer gives as the third and
    // which the button subscribes to as parameter 2, is left out.
    mEmulator->Command(QStringLiteral("names-update %1 playback 4096 playback 4097")
                           .arg(QString::fromStdString(widget->GetRequestedPath())));
    QTRY_VERIFY_WITH_TIMEOUT(widget->disabled(), 10000);
    // Disabling must also drop the names, so that nothing from the earlier full answer stays in
    // use.
    QVERIFY(widget->GetLinkedNames().empty());
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(QStringLiteral("playback")), QStringList());
    mClient->CancelNamesAndParameters(widget.get());
}

// Runs the tests on a QCoreApplication, without a GUI application, so they need no display. The
// widgets are driven only through their methods, properties and links.
QTEST_GUILESS_MAIN(tst_EmulatorLayoutWidgets)
#include "tst_emulatorlayoutwidgets.moc"
