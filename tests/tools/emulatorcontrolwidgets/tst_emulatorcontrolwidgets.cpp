// The buttons and LEDs of both families against the console emulator: for every function
// the path asked, the links the emulator holds for the answer (direction,
// Sync), the console's values shown and the widget's own values sent; custom
// MIDI bytes and action-recall texts both ways; links that cannot be made
// disable the widget; a relink or going offline leaves no subscription behind.

#include "ConfigTestKit.h"
#include "IntProperty.h"
#include "UnitsTestKit.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetButtonWidgetKorvo.h"
#include "ZKNetButtonWidgetTessel.h"
#include "ZKNetLEDWidgetKorvo.h"
#include "ZKNetStringDriver.h"
#include "ZKNetSystemBuilder.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtTest/QtTest>

#include <memory>

namespace {

// The console's object list, one object per line: name, parameter number, value type and starting
// value. Tests rely on these starting values: Level at 22528 is the base of the level steps, the
// text "none" is what Answer first delivers, and Count at 4 goes with the zone selector row.
// Changing one means reworking the expected change lines.
const char kObjects[] = "Switch 0 raw-bool false\n"
                        "Other 0 raw-bool false\n"
                        "Lamp 0 raw-bool false\n"
                        "Scene 0 raw-word 0\n"
                        "Level 0 raw-word 22528\n"
                        "Tempo 0 raw-word 0\n"
                        "Fader 0 raw-word 0\n"
                        "Midi 0 bytes 00\n"
                        "Recall 0 raw-text none\n"
                        "Answer 0 raw-text none\n"
                        "Sender 0 custom-ip udp 127.0.0.1 1 00\n"
                        "Device 0 device-control false 1 Projector\n"
                        "Count 0 raw-byte 4\n"
                        "Current 0 raw-byte 0\n";

// A button with the custom IP functions (a family of its own for the test:
// the Korvo family has none).
class cCustomIPButton : public cZKNetButtonWidget
{
    Q_OBJECT
public:
    // The constructor only passes its arguments on. The function property and the drivers come
    // from CreateProperties, which the test has to call before ReadXml.
    cCustomIPButton(int id, const cConfigBase &config)
        : cZKNetButtonWidget(id, nullptr, config)
    { }
    QString GetType() const override { return QStringLiteral("test_button"); }
    std::list<std::string> GetParameterPathPatterns() const override { return {"custip"}; }
    const tComboOptionTable &GetChannelTypeTable() const override
    {
        // Neither function here puts a channel in its path, so the choice of table has no effect
        // on what this test checks.
        return ControlWidgetTables::KorvoChannelTypes();
    }
    const tComboOptionTable &GetFunctionTable() const override
    {
        // The table is static because a reference to it is returned, so it must outlive the call.
        // The second entry of a row is the key that appears in the XML and, for these two
        // functions, is also the whole requested path.
        static const tComboOptionTable table {
            {QStringLiteral("Custom IP"), QStringLiteral("custip")},
            {QStringLiteral("Custom IP Toggle"), QStringLiteral("custiptoggle")}};
        return table;
    }
    cWidget *CreateProperties() override
    {
        cZKNetWidget::CreateProperties();
        // Keys are appended in table order, so an index into mFunctionKeys is also the index of
        // the same function in the combo property. The relink test depends on this pairing when it
        // selects a function by key. A second call would append the keys again and break it.
        for (const auto &row : GetFunctionTable())
            mFunctionKeys.append(row.second);
        mFunction = new cComboProperty(QStringLiteral("Function"), 0, GetFunctionTable(), this);
        // The function property has to exist before this point, since the behaviour and the
        // drivers depend on which function is selected.
        UpdateFunctionBehaviour();
        CreateDrivers();
        ConnectPropertySignals();
        return this;
    }
};

// Collects the subscriptions of the listed objects as lines such as "Lamp 0 sync=1". An object
// added to kObjects is watched only once it is named here too.
QStringList AllSubscribers(cEmulatorProcess &emulator)
{
    QStringList all;
    for (const char *object : {"Switch", "Other", "Lamp", "Scene", "Level", "Tempo", "Fader",
                               "Midi", "Recall", "Answer", "Device", "Count", "Current"})
        for (const QString &subscription : emulator.Subscriptions(QString::fromLatin1(object)))
            all.append(QString::fromLatin1(object) + u' ' + subscription);
    // Sorting makes the result independent of the order in which links were made, so expected
    // lists of more than one line must be written in sorted order, "Lamp" before "Switch".
    all.sort();
    return all;
}

tNamesAndParameters Entries(const QStringList &objects)
{
    tNamesAndParameters entries;
    for (const QString &object : objects)
        entries.push_back({"127.0.0.1/" + object.toStdString(), PARAMETER_BASE});
    return entries;
}

// Short form for the many list literals in the rows below. An empty list is written as
// QStringList() there.
QStringList L(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

} // namespace

// Drives real widgets against an emulator process. A case makes a widget from XML, sets it online,
// hands it the answer to its path directly through Answer, waits for the system builder with
// WaitIdle, and then compares what the emulator reports with what the widget shows. The system and
// configuration are shared by all cases, while the emulator and its object file are replaced
// before each one. Cases end by checking subscriptions where leftovers matter, and any comparison
// with the emulator retries, because the console handles messages after the builder has already
// gone idle.
class tst_EmulatorControlWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void functions_data();
    void functions();
    void customMidiBytes();
    void customIPMessages();
    void actionRecallTexts();
    void unreachableObjectDisables();
    void relinkLeavesNoSubscription();

private:
    std::unique_ptr<cZKNetControlWidgetBase> Make(const QString &type, const QString &attributes);
    void Answer(cZKNetControlWidgetBase &widget, const QStringList &objects);
    bool WaitIdle();

    // Members are destroyed in reverse order, so the emulator stops before the directory holding
    // its object file is removed, even if cleanupTestCase has not run.
    std::unique_ptr<cClientSystem> mSystem;
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<cEmulatorProcess> mEmulator;
    std::unique_ptr<cStageTestConfig> mConfig;
    // Counts up across all cases, so two widgets alive in the same test have different ids.
    int mNextId = 1;
};

void tst_EmulatorControlWidgets::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    mSystem = std::make_unique<cClientSystem>();
    mConfig = std::make_unique<cStageTestConfig>();
}

void tst_EmulatorControlWidgets::cleanupTestCase()
{
    // Released in the reverse of the order in which they were made, with the emulator process
    // first and the client system last.
    mEmulator.reset();
    mConfig.reset();
    mSystem.reset();
}

void tst_EmulatorControlWidgets::init()
{
    // A fresh console for every case: nothing left from the one before.
    mEmulator.reset();
    // Assigning a new directory deletes the old one with its contents, which is why the previous
    // emulator is stopped first.
    mDir = std::make_unique<QTemporaryDir>();
    QFile objects(mDir->filePath(QStringLiteral("objects.txt")));
    QVERIFY(objects.open(QIODevice::WriteOnly));
    objects.write(kObjects);
    // Closing flushes the buffered text to disk. Without it the emulator could start on an empty
    // or partial object list.
    objects.close();
    mEmulator = std::make_unique<cEmulatorProcess>();
    // Qt Test runs init before each data row as well as each test function, so every row of
    // functions() gets its own process. If the start fails, the test that follows is not run and
    // the emulator's output is shown as the reason.
    QVERIFY2(mEmulator->Start(LoopbackUnitOptions()
                              + QStringList {QStringLiteral("--objects"), objects.fileName()}),
             qPrintable(mEmulator->Text()));
}

// Makes a widget the way a stored layout would: the factory for the type, then its settings from
// an XML element. Any type other than the LED and the Tessel button falls through to the Korvo
// button. The caller owns the result.
std::unique_ptr<cZKNetControlWidgetBase> tst_EmulatorControlWidgets::Make(const QString &type,
                                                                          const QString &attributes)
{
    const int id = mNextId++;
    cWidget *made = type == QStringLiteral("zknet_led")
        ? cZKNetLEDWidgetKorvo::Create(id, nullptr, *mConfig)
        : type == QStringLiteral("tsl_zknet_button")
        ? cZKNetButtonWidgetTessel::Create(id, nullptr, *mConfig)
        : cZKNetButtonWidgetKorvo::Create(id, nullptr, *mConfig);
    // The factories return the general cWidget pointer. The downcast holds because all three
    // branches create a control widget, and a new branch must do the same.
    std::unique_ptr<cZKNetControlWidgetBase> widget(static_cast<cZKNetControlWidgetBase *>(made));
    // The id fills %1 first. The two-argument arg then fills %2 and %3 in a single pass, so a
    // percent sign inside the attributes is not taken for another placeholder.
    QXmlStreamReader reader(QStringLiteral("<Widget id=\"%1\" type=\"%2\" unitId=\"0\" %3/>")
                                .arg(id)
                                .arg(type, attributes));
    // Moves the reader onto the Widget element, since ReadXml reads the attributes of the element
    // the reader stands on.
    reader.readNextStartElement();
    widget->ReadXml(reader);
    return widget;
}

// Plays the console's reply to a path request by calling the widget's receiver directly, with
// status code 0. The objects are matched by position: for "paflclear" the first is the switch that
// is written and the second the lamp that is followed.
void tst_EmulatorControlWidgets::Answer(cZKNetControlWidgetBase &widget, const QStringList &objects)
{
    widget.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                               Entries(objects));
}

bool tst_EmulatorControlWidgets::WaitIdle()
{
    // Runs the event loop briefly before asking. qWaitFor tests its condition at once, so without
    // this the builder could still count as idle before the links just requested have reached it.
    // The result is false if it stays busy for ten seconds, so callers must check it.
    QTest::qWait(20);
    return QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000);
}

void tst_EmulatorControlWidgets::functions_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("answer");
    // What the emulator holds afterwards: its objects' subscribers.
    QTest::addColumn<QStringList>("subscribers");
    // A console change and the value shown after it ("" / -1: none).
    QTest::addColumn<QString>("consoleSets");
    // Minus one only fills the column in rows without a console change; functions() compares the
    // value only when consoleSets has text.
    QTest::addColumn<int>("shown");
    // "click" or "press", and the change line that reaches the console ("": none).
    QTest::addColumn<QString>("action");
    // This is a regular expression matched against the emulator's output, which is why addresses
    // in it have escaped dots and varying fields are skipped with wildcards.
    QTest::addColumn<QString>("sent");

    const QString b = QStringLiteral("zknet_button");
    const QString l = QStringLiteral("zknet_led");
    const QStringList switchSync = L({"Switch 0 sync=1"});
    // In the rows that use this, the console first sets the switch on, so one click must turn it
    // off: a single byte 00.
    const QString switchOff
        = QStringLiteral("^change object=Switch param=0 value=false .* data=00$");
    struct sSwitch
    {
        const char *function;
        const char *attributes;
        const char *path;
    };
    // Numbers in the attributes count from one and those in the path from zero: channelNumber 2
    // gives "mute/ip/1". Settings left out take their defaults, which is where "dca/0" in the
    // "sendonoff" path comes from.
    const sSwitch switches[] = {
        {"mute", "channelType=\"ip\" channelNumber=\"2\"", "mute/ip/1"},
        {"pafl", "channelType=\"aux\" paflChannelNumber=\"2\"", "pafl/aux/0/1"},
        {"talkbackassign", "destChannelType=\"mtx\"", "talkbackassign/mtx/0"},
        {"mutegrp", "muteGrpNumber=\"3\"", "mutegrp/2"},
        {"ammchactive", "channelNumber=\"5\"", "ammchactive/4"},
        {"sendonoff", "destChannelType=\"staux\"", "sendonoff/dca/0/staux/0"},
    };
    // Each entry becomes two rows, one for the button and one for the LED. Both must link and show
    // the value alike, but only the button row clicks and expects a change line.
    for (const sSwitch &s : switches) {
        const QString attributes = QStringLiteral("function=\"%1\" %2")
                                       .arg(QLatin1String(s.function), QLatin1String(s.attributes));
        QTest::newRow(qPrintable(QStringLiteral("button ") + QLatin1String(s.function)))
            << b << attributes << QString::fromLatin1(s.path) << L({"Switch"}) << switchSync
            << "set Switch 0 on" << 1 << "click" << switchOff;
        QTest::newRow(qPrintable(QStringLiteral("led ") + QLatin1String(s.function)))
            << l << attributes << QString::fromLatin1(s.path) << L({"Switch"}) << switchSync
            << "set Switch 0 on" << 1 << ""
            << "";
    }
    // This function is shown inverted. The console's "on" gives 0 on the widget; the click makes
    // that 1, and the inverted value false goes out, so the expected line is the same as for an
    // ordinary switch.
    QTest::newRow("button amminout") << b << "function=\"amminout\" ammNumber=\"2\""
                                     << "amminout/1" << L({"Switch"}) << switchSync
                                     << "set Switch 0 on" << 0 << "click" << switchOff;
    QTest::newRow("led amminout") << l << "function=\"amminout\""
                                  << "amminout/0" << L({"Switch"}) << switchSync
                                  << "set Switch 0 on" << 0 << ""
                                  << "";
    // The two objects have separate roles. Only Lamp is subscribed to and shown, while the click
    // writes Switch, which therefore never appears among the subscribers.
    QTest::newRow("button paflclear")
        << b << "function=\"paflclear\" paflChannelNumber=\"4\""
        << "paflclear/3" << L({"Switch", "Lamp"}) << L({"Lamp 0 sync=1"}) << "set Lamp 0 on" << 1
        << "click" << switchOff;
    QTest::newRow("led paflclear") << l << "function=\"paflclear\""
                                   << "paflclear/0" << L({"Switch", "Lamp"}) << L({"Lamp 0 sync=1"})
                                   << "set Lamp 0 on" << 1 << ""
                                   << "";
    // Scene number 3 is value 2 on the console, sent as two bytes, 0002. The button shows 1 when
    // the console's current scene equals its own.
    QTest::newRow("button scenerecall") << b << "function=\"scenerecall\" sceneNumber=\"3\""
                                        << "scenerecall/2" << L({"Scene"}) << L({"Scene 0 sync=1"})
                                        << "set Scene 0 2" << 1 << "click"
                                        << "^change object=Scene param=0 value=2 .* data=0002$";
    QTest::newRow("led scenerecall")
        << l << "function=\"scenerecall\" sceneNumber=\"2\""
        << "scenerecall/1" << L({"Scene"}) << L({"Scene 0 sync=1"}) << "set Scene 0 1" << 1 << ""
        << "";
    // Levels are 16-bit values sent high byte first. One click adds 384 to the starting 22528,
    // giving 22912, which is 5980 in hex.
    QTest::newRow("button levelup")
        << b << "function=\"levelup\" channelType=\"ip\""
        << "levelup/ip/0" << L({"Level"}) << L({"Level 0 sync=1"}) << "" << -1 << "click"
        << "^change object=Level param=0 value=22912 .* data=5980$";
    // With minToMinusInf on, this step goes straight to 0. The "sendleveldown" row below has it
    // off with a minimum gain of -50, and takes an ordinary step from 22528 down by 384 to 22144.
    QTest::newRow("button leveldown")
        << b << "function=\"leveldown\" minToMinusInf=\"on\""
        << "leveldown/dca/0" << L({"Level"}) << L({"Level 0 sync=1"}) << "" << -1 << "click"
        << "^change object=Level param=0 value=0 .* data=0000$";
    QTest::newRow("button sendlevelup")
        << b << "function=\"sendlevelup\" destChannelType=\"aux\" destChannelNumber=\"2\""
        << "sendlevelup/dca/0/aux/1" << L({"Level"}) << L({"Level 0 sync=1"}) << "" << -1 << "click"
        << "^change object=Level param=0 value=22912 .* data=5980$";
    QTest::newRow("button sendleveldown")
        << b << "function=\"sendleveldown\" minGain=\"-50\" minToMinusInf=\"off\""
        << "sendleveldown/dca/0/dca/0" << L({"Level"}) << L({"Level 0 sync=1"}) << "" << -1
        << "click"
        << "^change object=Level param=0 value=22144 .* data=5680$";
    // The tempo sent depends on when the press happens, so the row accepts any number and checks
    // only that it is two bytes long. The lamp is subscribed without Sync, unlike the other
    // followed objects.
    QTest::newRow("button taptempo") << b << "function=\"taptempo\" globalLocalSource=\"local\""
                                     << "taptempo/0/local/lefths" << L({"Tempo", "Lamp"})
                                     << L({"Lamp 0 sync=0"}) << "" << -1 << "press"
                                     << "^change object=Tempo param=0 value=\\d+ .* len=2 ";
    QTest::newRow("led taptempo") << l << "function=\"taptempo\" leftRightSource=\"righths\""
                                  << "taptempo/0/global/righths" << L({"Tempo", "Lamp"})
                                  << L({"Lamp 0 sync=0"}) << "" << -1 << ""
                                  << "";
    QTest::newRow("button custmidi")
        << b << "function=\"custmidi\" midiPress=\"F8\""
        << "custmidi" << L({"Midi"}) << QStringList() << "" << -1 << "press"
        << "^change object=Midi param=0 .* data=f8$";
    // The id is sent as text, not as a number: "7" is the byte 37, followed by a terminating 00.
    // The id also goes into the path as it stands, without subtracting one.
    QTest::newRow("button actionrecall") << b << "function=\"actionrecall\" actionRecallID=\"7\""
                                         << "actionrecall/7" << L({"Recall", "Answer"})
                                         << L({"Answer 0 sync=1"}) << "" << -1 << "click"
                                         << "^change object=Recall param=0 value=7 .* data=3700$";
    QTest::newRow("led faderstart")
        << l << "function=\"faderstart\" channelType=\"ip\""
        << "faderstart/ip/0" << L({"Fader"}) << L({"Fader 0 sync=1"}) << "" << -1 << ""
        << "";
    // The second family's buttons, with the functions both families share.
    const QString t = QStringLiteral("tsl_zknet_button");
    QTest::newRow("tessel button mute on a zone")
        << t << "function=\"mute\" channelType=\"zone\" channelNumber=\"3\""
        << "mute/zone/2" << L({"Switch"}) << switchSync << "set Switch 0 on" << 1 << "click"
        << switchOff;
    QTest::newRow("tessel button crosspoint mute")
        << t << "function=\"xpmute\" channelType=\"zone\" destChannelNumber=\"4\""
        << "xpmute/zone/0/zone/3" << L({"Switch"}) << switchSync << "set Switch 0 on" << 1
        << "click" << switchOff;
    QTest::newRow("tessel button preset recall")
        << t << "function=\"scenerecall\" sceneNumber=\"3\""
        << "scenerecall/2" << L({"Scene"}) << L({"Scene 0 sync=1"}) << "set Scene 0 2" << 1
        << "click"
        << "^change object=Scene param=0 value=2 .* data=0002$";
    QTest::newRow("tessel button level up on a room")
        << t << "function=\"levelup\" channelType=\"room\""
        << "levelup/room/0" << L({"Level"}) << L({"Level 0 sync=1"}) << "" << -1 << "click"
        << "^change object=Level param=0 value=22912 .* data=5980$";
    // The family's own switches: the room combiner shows the console's
    // switch inverted; an input switch also writes a second switch, one way.
    QTest::newRow("tessel button room combiner")
        << t << "function=\"roomdivider\" roomA=\"1\" roomB=\"2\""
        << "roomdivider/0/1" << L({"Switch"}) << switchSync << "set Switch 0 on" << 0 << "click"
        << switchOff;
    QTest::newRow("tessel button gpo on a controller")
        << t << "function=\"gpo_toggle\" gpioType=\"controller\" gpioController=\"3\""
        << "gpo_toggle/2/0" << L({"Switch"}) << switchSync << "set Switch 0 on" << 1 << "click"
        << switchOff;
    QTest::newRow("tessel button input pad, two switches")
        << t << "function=\"brixip_micpre_pad\" channelNumber=\"2\""
        << "brixip_micpre_pad/1" << L({"Switch", "Other"}) << switchSync << "set Switch 0 on" << 1
        << "click"
        << "^change object=Other param=0 value=false .* data=00$";
    QTest::newRow("tessel button device control set true")
        << t
        << "function=\"device_control\" device=\"5\" deviceControl=\"10\" "
           "deviceControlMode=\"set_true\""
        << "device_control/4/9" << L({"Device"}) << L({"Device 0 sync=1"}) << "" << -1 << "press"
        << "^change object=Device param=0 .*true";
    // Source 3 is value 2 on the console. Setting Current to 1 selects a different source, so the
    // button shows 0, and the press then writes 2. Of the two objects, only Current is subscribed
    // to.
    QTest::newRow("tessel button zone selector")
        << t << "function=\"sourcesel\" zoneSelector=\"2\" zoneSource=\"3\""
        << "sourcesel/1" << L({"Count", "Current"}) << L({"Current 0 sync=1"}) << "set Current 0 1"
        << 0 << "press"
        << "^change object=Current param=0 value=2 .* data=02$";
    // The family's custom IP toggle sends its "on" message on the first press
    // (its clicks are ignored: the press toggles).
    QTest::newRow("tessel button custom IP toggle")
        << t << "function=\"custiptoggle\" customIPToggleOn=\"127.0.0.1:6000:0:01\""
        << "custiptoggle" << L({"Sender"}) << QStringList() << "" << -1 << "press"
        << "^change object=Sender param=0 value=v2 udp 127\\.0\\.0\\.1:6000 len=1 data=01 ";
    QTest::newRow("led faderonoff") << l << "function=\"faderonoff\""
                                    << "faderonoff/dca/0" << L({"Fader"}) << L({"Fader 0 sync=1"})
                                    << "set Fader 0 32768" << 1 << ""
                                    << "";
}

void tst_EmulatorControlWidgets::functions()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    QFETCH(QString, path);
    QFETCH(QStringList, answer);
    QFETCH(QStringList, subscribers);
    QFETCH(QString, consoleSets);
    QFETCH(int, shown);
    QFETCH(QString, action);
    QFETCH(QString, sent);

    auto widget = Make(type, attributes);
    widget->SetOnline();
    QVERIFY(widget->IsOnline());
    QCOMPARE(QString::fromStdString(widget->GetRequestedPath()), path);
    // Disabled by hand first, so that finding the widget enabled further down proves the finished
    // links enabled it and not that it simply started that way.
    widget->setDisabled(true);
    Answer(*widget, answer);
    QVERIFY(WaitIdle());
    // Compared with zero and not with an earlier reading, so no link may have failed before this
    // case. Qt Test runs the slots in declaration order, which puts unreachableObjectDisables,
    // where a link fails on purpose, after this one.
    QCOMPARE(GetSystemBuilder()->GetLinksFailed(), ULONG(0));
    // The builder is idle once it has sent the subscriptions; the console
    // lists them once it has taken them.
    QTRY_COMPARE(AllSubscribers(*mEmulator), subscribers);
    QCoreApplication::processEvents();
    QVERIFY(!widget->disabled());

    if (!consoleSets.isEmpty()) {
        mEmulator->Command(consoleSets);
        // The console's value must have arrived before the click, because the click toggles what
        // the widget shows. A switch shown as 1 sends false; one still at 0 would send true.
        QTRY_COMPARE(int(widget->valueAsFloat()), shown);
    }
    // Read after the console's own change, so that only lines caused by the widget can raise the
    // count.
    const int changesBefore = mEmulator->CountLines(QStringLiteral("^change "));
    if (action == QStringLiteral("click"))
        static_cast<cZKNetButtonWidget *>(widget.get())->clicked();
    else if (action == QStringLiteral("press"))
        static_cast<cZKNetButtonWidget *>(widget.get())->pressed();
    if (!sent.isEmpty())
        QVERIFY2(mEmulator->WaitForLine(sent).hasMatch(), qPrintable(mEmulator->Text().right(800)));
    else // an LED sends nothing, whatever it is shown
        widget->GetBooleanDriver()->SetValue(!widget->GetBooleanDriver()->GetValue());
    widget->SetOffline();
    QVERIFY(WaitIdle());
    QTRY_COMPARE(AllSubscribers(*mEmulator), QStringList());
    // The withdrawals went on the connection after anything the driver sent:
    // once the console has taken them, it has seen every change there was.
    if (sent.isEmpty())
        QCOMPARE(mEmulator->CountLines(QStringLiteral("^change ")), changesBefore);
}

void tst_EmulatorControlWidgets::customMidiBytes()
{
    auto widget = Make(QStringLiteral("zknet_button"),
                       QStringLiteral("function=\"custmidi\" midiPress=\"90 3C 7F\" "
                                      "midiRelease=\"80 3C 00\""));
    auto *button = static_cast<cZKNetButtonWidget *>(widget.get());
    button->SetOnline();
    Answer(*button, L({"Midi"}));
    QVERIFY(WaitIdle());
    button->pressed();
    QVERIFY(mEmulator->WaitForLine(QStringLiteral("^change object=Midi param=0 .* data=903c7f$"))
                .hasMatch());
    // Release and click come together, as they do at the end of a real click. The release bytes
    // are expected as 803c00.
    button->released();
    button->clicked();
    QVERIFY(mEmulator->WaitForLine(QStringLiteral("^change object=Midi param=0 .* data=803c00$"))
                .hasMatch());
    // The same bytes again are sent again.
    button->pressed();
    // Counts the lines instead of waiting for one, since the line from the first press would
    // satisfy a wait straight away.
    QTRY_COMPARE(
        mEmulator->CountLines(QStringLiteral("^change object=Midi param=0 .* data=903c7f$")), 2);
}

void tst_EmulatorControlWidgets::customIPMessages()
{
    for (const char *function : {"custip", "custiptoggle"}) {
        cCustomIPButton button(mNextId++, *mConfig);
        // Called by hand because the class has no factory of its own, and before ReadXml, which
        // needs the properties to exist.
        button.CreateProperties();
        QXmlStreamReader reader(
            QStringLiteral(
                "<Widget id=\"1\" type=\"test_button\" unitId=\"0\" function=\"%1\" "
                "customIPPress=\"127.0.0.1:5000:1:AA BB\" customIPRelease=\"127.0.0.1:5000:1:CC\" "
                "customIPToggleOn=\"127.0.0.1:6000:0:01\" "
                "customIPToggleOff=\"127.0.0.1:6000:0:00\"/>")
                .arg(QLatin1String(function)));
        reader.readNextStartElement();
        button.ReadXml(reader);
        button.SetOnline();
        QCOMPARE(button.GetRequestedPath(), std::string(function));
        Answer(button, L({"Sender"}));
        QVERIFY(WaitIdle());
        QVERIFY(!button.disabled());
        // Both rounds use the same emulator, so the lines of the first round are still there in
        // the second and totals are measured from this point.
        const int before = mEmulator->CountLines(QStringLiteral("^change object=Sender "));
        const bool toggle = QLatin1String(function) == QLatin1String("custiptoggle");
        button.pressed();
        button.released();
        // The toggle's second press says off; a click in between would toggle
        // the state itself (the family that offers the toggle ignores clicks).
        if (!toggle)
            button.clicked();
        button.pressed();
        // What the console receives: the records, one per message sent.
        const QString sender = QStringLiteral("^change object=Sender param=0 value=v2 \\S+ ");
        if (!toggle) {
            // Press, release, click and press give three messages: AA BB, CC and AA BB again. The
            // click adds none. The counts per message can be absolute because the toggle round
            // uses another port.
            QTRY_COMPARE(mEmulator->CountLines(QStringLiteral("^change object=Sender ")),
                         before + 3);
            QCOMPARE(
                mEmulator->CountLines(sender + QStringLiteral("127.0.0.1:5000 len=2 data=aabb")),
                2);
            QCOMPARE(mEmulator->CountLines(sender + QStringLiteral("127.0.0.1:5000 len=1 data=cc")),
                     1);
        } else {
            // The first press sends 01 and the second 00. The release between them sends nothing,
            // so two lines are expected.
            QTRY_COMPARE(mEmulator->CountLines(QStringLiteral("^change object=Sender ")),
                         before + 2);
            QCOMPARE(mEmulator->CountLines(sender + QStringLiteral("127.0.0.1:6000 len=1 data=01")),
                     1);
            QCOMPARE(mEmulator->CountLines(sender + QStringLiteral("127.0.0.1:6000 len=1 data=00")),
                     1);
        }
        // The button lives on the stack of this round, so its links are withdrawn and the builder
        // is idle before it is destroyed.
        button.SetOffline();
        QVERIFY(WaitIdle());
    }
}

void tst_EmulatorControlWidgets::actionRecallTexts()
{
    auto widget = Make(QStringLiteral("zknet_button"),
                       QStringLiteral("function=\"actionrecall\" actionRecallID=\"Show 2\""));
    auto *button = static_cast<cZKNetButtonWidgetKorvo *>(widget.get());
    button->SetOnline();
    QCOMPARE(button->GetRequestedPath(), std::string("actionrecall/Show 2"));
    Answer(*button, L({"Recall", "Answer"}));
    QVERIFY(WaitIdle());
    // The console's current answer arrives with the link (Sync).
    QTRY_COMPARE(button->GetAltStringDriver()->GetValue(), std::string("none"));
    button->clicked();
    button->clicked();
    // Clicking twice with the same text must give two lines: a recall is sent again even though
    // the value has not changed.
    QTRY_COMPARE(
        mEmulator->CountLines(QStringLiteral("^change object=Recall param=0 value=Show 2 ")), 2);
    mEmulator->Command(QStringLiteral("set Answer 0 Recalled Show 2"));
    QTRY_COMPARE(button->GetAltStringDriver()->GetValue(), std::string("Recalled Show 2"));
}

void tst_EmulatorControlWidgets::unreachableObjectDisables()
{
    // The answer names an object the console does not have: the link fails,
    // the widget is disabled, and the other link of the answer is still made.
    auto widget = Make(QStringLiteral("zknet_button"), QStringLiteral("function=\"paflclear\""));
    widget->SetOnline();
    // The builder's failure count is shared by all widgets, so the test looks for a rise and not
    // for a fixed number.
    const ULONG failedBefore = GetSystemBuilder()->GetLinksFailed();
    Answer(*widget, L({"Nowhere", "Lamp"}));
    QVERIFY(WaitIdle());
    QTRY_VERIFY(widget->disabled());
    QVERIFY(GetSystemBuilder()->GetLinksFailed() > failedBefore);
    QTRY_COMPARE(AllSubscribers(*mEmulator), L({"Lamp 0 sync=1"}));
    // A later good answer links it all and enables it.
    Answer(*widget, L({"Switch", "Lamp"}));
    QVERIFY(WaitIdle());
    QVERIFY(!widget->disabled());
    // The list is the same as after the failed answer, because Switch is written and not
    // subscribed to. The enabled state checked above is what shows that the second answer linked
    // fully.
    QTRY_COMPARE(AllSubscribers(*mEmulator), L({"Lamp 0 sync=1"}));
    widget->SetOffline();
    QVERIFY(WaitIdle());
    QTRY_COMPARE(AllSubscribers(*mEmulator), QStringList());
}

void tst_EmulatorControlWidgets::relinkLeavesNoSubscription()
{
    auto widget = Make(QStringLiteral("zknet_button"), QStringLiteral("function=\"mute\""));
    auto led = Make(QStringLiteral("zknet_led"), QStringLiteral("function=\"taptempo\""));
    widget->SetOnline();
    led->SetOnline();
    Answer(*widget, L({"Switch"}));
    Answer(*led, L({"Tempo", "Lamp"}));
    QVERIFY(WaitIdle());
    QTRY_COMPARE(AllSubscribers(*mEmulator), L({"Lamp 0 sync=0", "Switch 0 sync=1"}));

    // A setting of the path changes: new drivers, a new answer.
    widget->GetChannelNumberProperty()->setValue(2);
    QCOMPARE(widget->GetRequestedPath(), std::string("mute/dca/1"));
    Answer(*widget, L({"Other"}));
    QVERIFY(WaitIdle());
    QTRY_COMPARE(AllSubscribers(*mEmulator), L({"Lamp 0 sync=0", "Other 0 sync=1"}));

    // The console updates the answer of the same path: the drivers stay and
    // their links move.
    Answer(*widget, L({"Switch"}));
    // Other passes from the button to the LED in one step. The expected "sync=0" tells whose
    // subscription it is: the button's was made with Sync, the LED's lamp without.
    Answer(*led, L({"Tempo", "Other"}));
    QVERIFY(WaitIdle());
    QTRY_COMPARE(AllSubscribers(*mEmulator), L({"Other 0 sync=0", "Switch 0 sync=1"}));
    // The moved links carry values both ways.
    mEmulator->Command(QStringLiteral("set Switch 0 on"));
    QTRY_COMPARE(widget->value(), true);
    static_cast<cZKNetButtonWidget *>(widget.get())->clicked();
    QVERIFY(
        mEmulator
            ->WaitForLine(QStringLiteral("^change object=Switch param=0 value=false .* data=00$"))
            .hasMatch());

    // The function changes: the old drivers go, and the console hears of it.
    widget->GetFunctionProperty()->SetComboIndex(
        int(widget->GetFunctionKeys().indexOf(QStringLiteral("scenerecall"))), false);
    Answer(*widget, L({"Scene"}));
    QVERIFY(WaitIdle());
    QTRY_COMPARE(AllSubscribers(*mEmulator), L({"Other 0 sync=0", "Scene 0 sync=1"}));

    widget->SetOffline();
    // The LED is destroyed while still online, whereas the button goes offline first. Both ways of
    // ending must withdraw their subscriptions.
    led.reset();
    QVERIFY(WaitIdle());
    QTRY_COMPARE(AllSubscribers(*mEmulator), QStringList());
}

// Starts the test with a QCoreApplication, so nothing here may need a GUI application. The moc
// file is included because classes with Q_OBJECT are defined in this source and not in a header.
QTEST_GUILESS_MAIN(tst_EmulatorControlWidgets)
#include "tst_emulatorcontrolwidgets.moc"
