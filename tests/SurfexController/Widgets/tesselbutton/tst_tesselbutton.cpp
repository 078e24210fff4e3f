// The second family's push button: its function table, the channel types on
// offer for each function, the settings shown, the paging destinations and
// their zones, its images and its XML, its paths, its behaviour flags and the
// hold time, and the playback button's look for each state its player
// reports.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "ColourProperty.h"
#include "ConfigTestKit.h"
#include "CustomIPProperty.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "PlaybackNetObjects.h"
#include "StringProperty.h"
#include "WidgetXml.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetButtonWidgetTessel.h"
#include "ZKNetDeviceControlSwitchDriver.h"
#include "ZKNetTestKit.h"
#include "ZKNetUBYTEDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QtTest>

#include <memory>

namespace {

// A button with id 1, the number that turns up in the names of its drivers, such as
// tsl_zknet_button1_paging_zone_2. Its properties are made in the constructor, once the base class
// is complete, so a test can use the property getters straight away.
class cTestButton : public cZKNetButtonWidgetTessel
{
public:
    explicit cTestButton(const cConfigBase &config)
        : cZKNetButtonWidgetTessel(1, nullptr, config)
    {
        CreateProperties();
    }
};

// Gives the row of a key in the function table, which is the index the function combo takes. The
// row found is dereferenced with no check for the end, so the key must be in the table. indexOf()
// then compares whole rows and returns the first equal one.
int FunctionRow(const QString &key)
{
    return int(cZKNetButtonWidgetTessel::FunctionTable().indexOf(
        *std::find_if(cZKNetButtonWidgetTessel::FunctionTable().begin(),
                      cZKNetButtonWidgetTessel::FunctionTable().end(),
                      [&key](const auto &row) { return row.second == key; })));
}

// The names of the function settings shown.
QStringList Shown(const cTestButton &b)
{
    QStringList shown;
    // The function combo is in this category too, but it is what the tests change and not a
    // result, so it is left out.
    for (cProperty *p : b.GetPropertyCategory(ePropertyCategory::Function)) {
        if (p->visible() && p != b.GetFunctionProperty())
            shown << p->name();
    }
    // The paused and error looks are asked for through their own getters. Were one of them in the
    // Function category as well, its name would come out twice and the comparison in visibility()
    // would fail.
    for (cProperty *p : std::initializer_list<cProperty *> {
             b.GetPausedColourProperty(), b.GetPausedImageProperty(), b.GetErrorColourProperty(),
             b.GetErrorImageProperty()}) {
        if (p->visible())
            shown << p->name();
    }
    return shown;
}

} // namespace

class tst_TesselButton : public QObject
{
    Q_OBJECT

    std::unique_ptr<cTestKernel> mKernel;
    // One configuration serves all the tests. Buttons are handed it by reference, so it has to
    // outlive them, which a member of the test object does.
    cPlainTestConfig mConfig;

private Q_SLOTS:
    // Qt Test calls init() before each test function and before each row of a data-driven one, so
    // every run starts with a new kernel.
    void init() { mKernel = std::make_unique<cTestKernel>(); }
    // The buttons are locals of the test functions and are gone by the time this runs, so no
    // button outlives the kernel it was made under.
    void cleanup() { mKernel.reset(); }

    void newButton();
    void channelTypesFollowFunction();
    // Qt Test pairs a slot ending in _data with the test of the same name: it calls this one
    // first, then runs the test once for each row added. The two names must stay in step.
    void pagingDestinations_data();
    void pagingDestinations();
    void visibility_data();
    void visibility();
    void visibilityFollowsPlaybackAndGPIOSettings();
    void xmlReadAndWritten();
    void badValuesInXml();
    void images();
    void paths_data();
    void paths();
    void pathPatterns();
    void behaviourFlags_data();
    void behaviourFlags();
    void deviceControlPressesAndErrorLook_data();
    void deviceControlPressesAndErrorLook();
    void zoneSelectorLitForItsSource();
    void playbackLookFollowsThePlayer_data();
    void playbackLookFollowsThePlayer();
};

// Pins the defaults that other tests build on, such as mute being the function when the XML names
// none.
void tst_TesselButton::newButton()
{
    cTestButton button(mConfig);
    QCOMPARE(button.GetType(), "tsl_zknet_button");
    QCOMPARE(button.GetFunctionKeys().size(), 22);
    QCOMPARE(button.GetFunctionKeys().last(), "exit_screensaver");
    QCOMPARE(button.GetFunctionKey(), "mute");
    // Mute takes no Room, so a new button offers three of the four channel types.
    QCOMPARE(button.GetChannelTypeProperty()->comboValues(),
             (QStringList {"Control Group", "Input", "Zone"}));
    QCOMPARE(button.GetDestChannelTypeProperty()->comboValues(), QStringList {"Zone"});
    QCOMPARE(button.GetSceneNumberProperty()->name(), "Preset Number");
    // The default destination text is 1, as xmlReadAndWritten() shows. The list holds each
    // destination less one, hence 0.
    QCOMPARE(button.GetPagingDestinations(), QList<qint64> {0});
}

// Walks one button through several functions. Each step starts from the list and the row the step
// before left behind, so the order of the steps is part of the test.
void tst_TesselButton::channelTypesFollowFunction()
{
    cTestButton button(mConfig);
    auto *function = button.GetFunctionProperty();
    auto *channel = button.GetChannelTypeProperty();
    const QStringList four {"Control Group", "Input", "Zone", "Room"};
    function->SetComboIndex(FunctionRow("levelup"), false);
    QCOMPARE(channel->comboValues(), four);
    // Room is row 3 and exists only in the list of four. Choosing it here sets up both later
    // checks: paging must leave it alone, and mute must drop it.
    channel->SetComboIndex(3, false);
    QCOMPARE(button.GetChannelTypeTable().at(3).second, "room");
    // Paging uses no channel type: the list stays, and so does the row.
    function->SetComboIndex(FunctionRow("paging"), false);
    QCOMPARE(channel->comboValues(), four);
    QCOMPARE(channel->GetComboIndex(), 3);
    // The list shrinks to three rows, so row 3 no longer exists and the choice goes back to row 0,
    // Control Group.
    function->SetComboIndex(FunctionRow("mute"), false);
    QCOMPARE(channel->comboValues(), (QStringList {"Control Group", "Input", "Zone"}));
    QCOMPARE(channel->GetComboIndex(), 0);
    // These three work on a crosspoint: their source can be an input or a zone, but not a control
    // group.
    for (const char *key : {"xpmute", "sendlevelup", "sendleveldown"}) {
        function->SetComboIndex(FunctionRow(key), false);
        QCOMPARE(channel->comboValues(), (QStringList {"Input", "Zone"}));
    }
    function->SetComboIndex(FunctionRow("brixip_micpre_pad"), false);
    QCOMPARE(channel->comboValues(), QStringList {"Input"});
}

// Each row gives the text typed, the destinations it becomes, the path for source channel 2, and
// the names of the zone drivers. Numbers are typed from one and held from zero.
void tst_TesselButton::pagingDestinations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint64>>("destinations");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("zones");
    // 3 becomes 2 and 5 becomes 4. The empty part and the word are skipped and leave no gap, so
    // the path has two destinations after the source.
    QTest::newRow("numbers, an empty part and a word")
        << "3,,5,x" << QList<qint64> {2, 4} << "paging/1/2/4"
        << QStringList {"tsl_zknet_button1_paging_zone_2", "tsl_zknet_button1_paging_zone_4"};
    // With no destinations the path still carries its source, and no zone driver is made.
    QTest::newRow("empty") << "" << QList<qint64> {} << "paging/1" << QStringList {};
    // Zero is a number like any other here: it is neither skipped nor limited, and less one it
    // becomes -1 in the path and in the zone's name.
    QTest::newRow("zero") << "0" << QList<qint64> {-1} << "paging/1/-1"
                          << QStringList {"tsl_zknet_button1_paging_zone_-1"};
    // A repeated destination: its second zone takes no name (one object per
    // name), and is never linked.
    // The lowest int, less one, is still the number written in the path.
    QTest::newRow("lowest int") << "-2147483648" << QList<qint64> {-2147483649LL}
                                << "paging/1/-2147483649"
                                << QStringList {"tsl_zknet_button1_paging_zone_-2147483649"};
    // 9, 1, 9 becomes 8, 0, 8. The list is neither sorted nor stripped of repeats, so the path
    // names 8 twice; the empty text at the end is the name of the third zone.
    QTest::newRow("order kept") << "9,1,9" << QList<qint64> {8, 0, 8} << "paging/1/8/0/8"
                                << QStringList {"tsl_zknet_button1_paging_zone_8",
                                                "tsl_zknet_button1_paging_zone_0", ""};
}

void tst_TesselButton::pagingDestinations()
{
    QFETCH(QString, text);
    QFETCH(QList<qint64>, destinations);
    QFETCH(QString, path);
    QFETCH(QStringList, zones);
    cTestButton button(mConfig);
    // Channel number 2 is the paging source and gives the 1 that follows "paging/" in all the
    // expected paths.
    ReadAttributes(button, "function=\"paging\" channelNumber=\"2\"");
    // The text goes in through the property, as an edit would, so the destinations must follow a
    // change made after the XML was read.
    button.GetDestChannelsProperty()->setStringValue(text);
    QCOMPARE(button.GetPagingDestinations(), destinations);
    std::string built;
    button.BuildParameterPath(built);
    QCOMPARE(QString::fromStdString(built), path);
    // One zone per destination, made when the widget goes online.
    button.SetOnline();
    QStringList names;
    // The drivers come in the order of the destinations, so the names can be compared as a list. A
    // driver that got no name yields an empty text and still takes its place.
    for (const cZKNetBooleanSwitchDriver *zone : button.GetPagingZoneDrivers())
        names << QString::fromLatin1(zone->GetName());
    QCOMPARE(names, zones);
}

// Each row lists the settings a function leaves visible. The lists may be in any order, because
// visibility() sorts both sides before comparing.
void tst_TesselButton::visibility_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("shown");

    const QString hold = "Press/Hold Time (ms)";
    QTest::newRow("mute") << "mute" << QStringList {"Channel Type", "Channel Number", hold};
    // A crosspoint needs both ends, so the destination's type and number join those of the source.
    QTest::newRow("xpmute") << "xpmute"
                            << QStringList {"Channel Type", "Channel Number", "Dest Channel Type",
                                            "Dest Channel Number", hold};
    // The source of a page is given by its number alone: the channel type is hidden, and the
    // destinations are one text and not a type and a number.
    QTest::newRow("paging") << "paging" << QStringList {"Channel Number", "Dest Channels", hold};
    QTest::newRow("roomdivider") << "roomdivider" << QStringList {"Room A", "Room B", hold};
    // Play/pause/stop tells a short press from a long one: no hold time.
    QTest::newRow("playback") << "playback" << QStringList {"Playback Control", "Track Number",
                                                            "Playback Channel", "Repeat Mode",
                                                            "Paused Colour",    "Paused Image"};
    // Input is the one channel type this function offers, so the type is hidden and the number
    // remains.
    QTest::newRow("input pad") << "brixip_micpre_pad" << QStringList {"Channel Number", hold};
    // The GPIO controller is missing here because the type starts as local;
    // visibilityFollowsPlaybackAndGPIOSettings() covers the other type.
    QTest::newRow("gpo") << "gpo_toggle" << QStringList {"GPIO Type", "GPIO Number", hold};
    QTest::newRow("device control")
        << "device_control"
        << QStringList {"Device", "Control", hold, "Error Colour", "Error Image"};
    QTest::newRow("zone selector") << "sourcesel" << QStringList {"Zone", "Source", hold};
    QTest::newRow("exit screensaver") << "exit_screensaver" << QStringList {hold};
}

void tst_TesselButton::visibility()
{
    QFETCH(QString, function);
    QFETCH(QStringList, shown);
    cTestButton button(mConfig);
    button.GetFunctionProperty()->SetComboIndex(FunctionRow(function), false);
    QStringList expected = shown;
    // Sorting takes the editor's order out of the comparison, but a missing, extra or doubled name
    // still fails it.
    expected.sort();
    QStringList actual = Shown(button);
    actual.sort();
    // "Control Type" is in no editor list of its own: check it apart.
    QCOMPARE(button.GetControlTypeProperty()->visible(), function == "device_control");
    QCOMPARE(actual, expected);
    // No function in the data shows this setting, so it is checked once for all rows.
    QVERIFY(!button.GetPAFLNumberProperty()->visible());
}

// Some settings depend on a second choice and not on the function alone. This test changes that
// second choice and expects the visibility to follow at once, without a new function being set.
void tst_TesselButton::visibilityFollowsPlaybackAndGPIOSettings()
{
    cTestButton button(mConfig);
    // Playback starts as play/pause/stop, row 0 of its control combo, and that row needs a track.
    // Pause takes the track number away, and going back to play must bring it back.
    button.GetFunctionProperty()->SetComboIndex(FunctionRow("playback"), false);
    auto *track = button.GetTrackNumberProperty();
    QVERIFY(track->visible());
    button.GetPlaybackControlProperty()->SetComboIndex(2, false); // Pause Channel
    QVERIFY(!track->visible());
    button.GetPlaybackControlProperty()->SetComboIndex(1, false); // Play
    QVERIFY(track->visible());

    button.GetFunctionProperty()->SetComboIndex(FunctionRow("gpo_toggle"), false);
    QVERIFY(!button.GetGPIOControllerProperty()->visible());
    // Row 1 is the controller type. A GPIO on the unit itself needs no controller number, so that
    // setting appears with this step.
    button.GetGPIOTypeProperty()->SetComboIndex(1, false);
    QVERIFY(button.GetGPIOControllerProperty()->visible());

    // Custom IP shows its messages and hides the hold time.
    button.GetFunctionProperty()->SetComboIndex(FunctionRow("custiptoggle"), false);
    QVERIFY(button.GetToggleOnProperty()->visible());
    QVERIFY(!button.GetHoldTimeProperty()->visible());
}

// Covers the XML in three steps: what a new button writes, what a button takes from given
// attributes, and whether a second button that reads the written text writes the same text again.
void tst_TesselButton::xmlReadAndWritten()
{
    cTestButton button(mConfig);
    const QString written = Written(button);
    // These attributes are compared as one text, so their order counts as well as their values.
    // Adding a setting to the written XML means adding it here at its place.
    const QString tail
        = "pagingDestChannels=\"1\" roomA=\"1\" roomB=\"1\" altColour=\"#0000ff\" "
          "altImageResourceId=\"default_btn_on_0\" playbackTrack=\"1\" playbackChannel=\"left\" "
          "playbackControl=\"combo\" playbackMode=\"playtrack\" gpioType=\"local\" "
          "gpioController=\"1\" gpioNumber=\"1\" deviceControlMode=\"toggle\" device=\"1\" "
          "deviceControl=\"1\" deviceErrorColour=\"#0000ff\" "
          "deviceErrorImageResourceId=\"default_btn_on_0\" zoneSelector=\"1\" zoneSource=\"1\"/>";
    // The check covers the end of the element and leaves the attributes before it open.
    QVERIFY2(written.endsWith(tail), qPrintable(written));

    cTestButton read(mConfig);
    // Nearly every value differs from its default, so an attribute that was not read shows up in
    // the checks below.
    ReadAttributes(read,
                   "function=\"levelup\" channelType=\"room\" channelNumber=\"4\" "
                   "pagingDestChannels=\"2,7\" roomA=\"3\" roomB=\"20\" "
                   "playbackChannel=\"stereo\" playbackControl=\"stop\" "
                   "playbackMode=\"repeatall\" gpioType=\"controller\" "
                   "gpioController=\"2\" gpioNumber=\"8\" deviceControlMode=\"set_false\" "
                   "device=\"9\" deviceControl=\"100\" zoneSelector=\"3\" zoneSource=\"4\" "
                   "altImageResourceId=\"17\" deviceErrorImageResourceId=\"18\"");
    QCOMPARE(read.GetFunctionKey(), "levelup");
    QCOMPARE(read.GetChannelTypeTable().at(read.GetChannelTypeProperty()->GetComboIndex()).second,
             "room");
    // The text "2,7" is held less one, as 1 and 6.
    QCOMPARE(read.GetPagingDestinations(), (QList<qint64> {1, 6}));
    QCOMPARE(read.GetRoomBProperty()->GetIntValue(), 20); // stored without range checks
    // The combo settings are checked by row: repeatall is row 3 of the repeat modes, and set_false
    // is row 2 of the control types.
    QCOMPARE(read.GetRepeatModeProperty()->GetComboIndex(), 3);
    QCOMPARE(read.GetControlTypeProperty()->GetComboIndex(), 2);
    const QString again = Written(read);
    QVERIFY2(again.contains("function=\"levelup\"") && again.contains("channelType=\"room\"")
                 && again.contains("playbackControl=\"stop\" playbackMode=\"repeatall\" "
                                   "gpioType=\"controller\" gpioController=\"2\" "
                                   "gpioNumber=\"8\" deviceControlMode=\"set_false\" "
                                   "device=\"9\" deviceControl=\"100\""),
             qPrintable(again));
    cTestButton copy(mConfig);
    QXmlStreamReader reader(again);
    // ReadXml() is handed a reader that already stands on the widget's element, so the reader has
    // to be moved there first.
    reader.readNextStartElement();
    copy.ReadXml(reader);
    // Comparing the whole text catches any attribute that is written but not read back. One that
    // is not written at all would pass here, which is why some are also looked for by name above.
    QCOMPARE(Written(copy), again);
}

// A bad number and a bad key end differently: a number that cannot be read becomes 0, while an
// unknown or empty key leaves the setting as it was.
void tst_TesselButton::badValuesInXml()
{
    cTestButton button(mConfig);
    // The first read moves both combos off row 0. Otherwise a kept choice could not be told from
    // one that was reset to its default.
    ReadAttributes(button, "playbackControl=\"pause\" gpioType=\"controller\"");
    ReadAttributes(button,
                   "roomA=\"many\" device=\"99999999999\" playbackControl=\"rewind\" "
                   "gpioType=\"\"");
    // "many" is no number and 99999999999 is too large for an int. Both end as 0, not as the
    // default 1.
    QCOMPARE(button.GetRoomAProperty()->GetIntValue(), 0);
    QCOMPARE(button.GetDeviceProperty()->GetIntValue(), 0);
    QCOMPARE(button.GetPlaybackControlProperty()->GetComboIndex(), 2);
    QCOMPARE(button.GetGPIOTypeProperty()->GetComboIndex(), 1);
}

// The button has one alternative look but two sources for it, the paused settings and the error
// settings. The function decides which of them is in use.
void tst_TesselButton::images()
{
    cTestButton button(mConfig);
    ReadAttributes(button,
                   "onImageResourceId=\"5\" altImageResourceId=\"5\" "
                   "deviceErrorImageResourceId=\"6\"");
    // The function is still mute here, and the last resource id is the paused image.
    QCOMPARE(button.GetResourceIds().last(), "5");
    // The spy is made after the XML is read, so what it records comes from the change of function
    // alone.
    QSignalSpy alt(&button, &cZKNetButtonWidget::imageAltIdentifierChanged);
    button.GetFunctionProperty()->SetComboIndex(FunctionRow("device_control"), false);
    QVERIFY(!alt.isEmpty());
    QCOMPARE(button.GetResourceIds().last(), "6");
    QCOMPARE(button.imageAltIdentifier(), "6");
    // One id in two places is replaced in both.
    button.ReplaceResourceId("5", "50");
    QCOMPARE(button.imageOnIdentifier(), "50");
    QCOMPARE(button.GetPausedImageProperty()->stringValue(), "50");
    QCOMPARE(button.GetErrorImageProperty()->stringValue(), "6");
    button.GetErrorColourProperty()->setStringValue("#00ff00");
    // With device control as the function, the alternative colour comes from the error colour, so
    // an edit of that setting shows at once.
    QCOMPARE(button.altColour(), "#00ff00");
}

// Channel, track and device numbers are written from one in the XML and appear less one in the
// path. Attributes a row leaves out keep their defaults, mostly 1, which gives 0.
void tst_TesselButton::paths_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("path");

    QTest::newRow("mute on a zone") << "function=\"mute\" channelType=\"zone\" channelNumber=\"3\""
                                    << "mute/zone/2";
    QTest::newRow("level up on a room")
        << "function=\"levelup\" channelType=\"room\" channelNumber=\"2\""
        << "levelup/room/1";
    QTest::newRow("preset recall") << "function=\"scenerecall\" sceneNumber=\"5\""
                                   << "scenerecall/4";
    // Room is not among the channel types of mute, so the first row is used. With no channel
    // number given, the default 1 becomes 0.
    QTest::newRow("a room key for mute falls back to control group")
        << "function=\"mute\" channelType=\"room\""
        << "mute/controlgrp/0";
    QTest::newRow("room combiner") << "function=\"roomdivider\" roomA=\"2\" roomB=\"5\""
                                   << "roomdivider/1/4";
    QTest::newRow("input phantom power") << "function=\"brixip_micpre_48v\" channelNumber=\"7\""
                                         << "brixip_micpre_48v/6";
    QTest::newRow("device control")
        << "function=\"device_control\" device=\"5\" deviceControl=\"10\""
        << "device_control/4/9";
    // The path names the zone alone. The source is what a press sends, so it has no place in the
    // path.
    QTest::newRow("zone selector") << "function=\"sourcesel\" zoneSelector=\"2\" zoneSource=\"3\""
                                   << "sourcesel/1";
    // The controller number is set but must not appear, since the type is still local: GPIO number
    // 3 becomes 2 and nothing else follows.
    QTest::newRow("gpo on the unit")
        << "function=\"gpo_toggle\" gpioNumber=\"3\" gpioController=\"2\""
        << "gpo_toggle/2";
    // With a controller, its number comes before the GPIO number: controller 2 gives 1, then GPIO
    // 3 gives 2.
    QTest::newRow("gpo on a controller")
        << "function=\"gpo_toggle\" gpioType=\"controller\" gpioNumber=\"3\" "
           "gpioController=\"2\""
        << "gpo_toggle/1/2";
    QTest::newRow("paging") << "function=\"paging\" channelNumber=\"1\" pagingDestChannels=\"2,5\""
                            << "paging/0/1/4";
    // The track does not enter the path; it goes to the playback object instead.
    QTest::newRow("playback") << "function=\"playback\" playbackTrack=\"7\""
                              << "playback";
    QTest::newRow("exit screensaver") << "function=\"exit_screensaver\""
                                      << "";
}

void tst_TesselButton::paths()
{
    QFETCH(QString, settings);
    QFETCH(QString, path);
    cTestButton button(mConfig);
    ReadAttributes(button, settings);
    std::string built;
    button.BuildParameterPath(built);
    QCOMPARE(QString::fromStdString(built), path);
    // An empty path asks for nothing, so there is no pattern for it to match.
    if (path.isEmpty())
        return;
    bool matched = false;
    for (const std::string &pattern : button.GetParameterPathPatterns()) {
        // The pattern is anchored at both ends, so the whole path has to fit. Without that, a path
        // with extra parts would pass on a partial match.
        const QRegularExpression expression(
            QRegularExpression::anchoredPattern(QString::fromStdString(pattern)));
        matched = matched || expression.match(path).hasMatch();
    }
    QVERIFY2(matched, qPrintable(path));
}

// Checks the patterns much more closely than paths() does: their full list in order, and that each
// path matches a pattern of its own function, not just one of the widget's.
void tst_TesselButton::pathPatterns()
{
    // Function by function in the table's order: the patterns it adds, and
    // settings with the path they build.
    struct sRow
    {
        const char *function;
        QStringList patterns;
        const char *settings;
        const char *path;
    };
    // The rows must follow the function table, because both the keys and the joined patterns are
    // compared in order below. A new function needs its row at the same place.
    const sRow rows[] = {
        {"mute",
         {"mute/controlgrp/\\d+", "mute/ip/\\d+", "mute/zone/\\d+"},
         "channelType=\"zone\" channelNumber=\"3\"",
         "mute/zone/2"},
        {"xpmute",
         {"xpmute/ip/\\d+/zone/\\d+", "xpmute/zone/\\d+/zone/\\d+"},
         "channelType=\"ip\" channelNumber=\"2\" destChannelNumber=\"4\"",
         "xpmute/ip/1/zone/3"},
        {"scenerecall", {"scenerecall/\\d+"}, "sceneNumber=\"5\"", "scenerecall/4"},
        {"levelup",
         {"levelup/controlgrp/\\d+", "levelup/ip/\\d+", "levelup/zone/\\d+", "levelup/room/\\d+"},
         "channelType=\"room\" channelNumber=\"2\"",
         "levelup/room/1"},
        {"leveldown",
         {"leveldown/controlgrp/\\d+", "leveldown/ip/\\d+", "leveldown/zone/\\d+",
          "leveldown/room/\\d+"},
         "channelType=\"controlgrp\" channelNumber=\"12\"",
         "leveldown/controlgrp/11"},
        {"sendlevelup",
         {"sendlevelup/ip/\\d+/zone/\\d+", "sendlevelup/zone/\\d+/zone/\\d+"},
         "channelType=\"zone\" channelNumber=\"2\" destChannelNumber=\"3\"",
         "sendlevelup/zone/1/zone/2"},
        {"sendleveldown",
         {"sendleveldown/ip/\\d+/zone/\\d+", "sendleveldown/zone/\\d+/zone/\\d+"},
         "",
         "sendleveldown/ip/0/zone/0"},
        {"ammchactive", {"ammchactive/\\d+"}, "channelNumber=\"8\"", "ammchactive/7"},
        {"amminout", {"amminout/\\d+"}, "ammNumber=\"2\"", "amminout/1"},
        {"custmidi", {"custmidi"}, "", "custmidi"},
        {"custip", {"custip"}, "", "custip"},
        {"custiptoggle", {"custiptoggle"}, "", "custiptoggle"},
        {"paging",
         {"paging(/\\d+)+"},
         "channelNumber=\"1\" pagingDestChannels=\"2,5,10\"",
         "paging/0/1/4/9"},
        {"playback", {"playback"}, "playbackTrack=\"7\"", "playback"},
        {"roomdivider", {"roomdivider/\\d+/\\d+"}, "roomA=\"2\" roomB=\"5\"", "roomdivider/1/4"},
        {"brixip_polarity", {"brixip_polarity/\\d+"}, "channelNumber=\"7\"", "brixip_polarity/6"},
        {"brixip_micpre_pad", {"brixip_micpre_pad/\\d+"}, "", "brixip_micpre_pad/0"},
        {"brixip_micpre_48v",
         {"brixip_micpre_48v/\\d+"},
         "channelNumber=\"3\"",
         "brixip_micpre_48v/2"},
        {"gpo_toggle",
         {"gpo_toggle(/\\d+)+", "gpo_toggle/\\d+/\\d+"},
         "gpioType=\"controller\" gpioController=\"2\" gpioNumber=\"3\"",
         "gpo_toggle/1/2"},
        {"device_control",
         {"device_control/\\d+/\\d+"},
         "device=\"5\" deviceControl=\"10\"",
         "device_control/4/9"},
        {"sourcesel", {"sourcesel/\\d+"}, "zoneSelector=\"2\" zoneSource=\"3\"", "sourcesel/1"},
        // It builds no path; its pattern is the key alone.
        {"exit_screensaver", {"exit_screensaver"}, "", ""},
    };

    QStringList functions;
    for (const auto &row : cZKNetButtonWidgetTessel::FunctionTable())
        functions << row.second;
    QStringList expected;
    QStringList rowFunctions;
    for (const sRow &row : rows) {
        rowFunctions << row.function;
        expected << row.patterns;
    }
    // The keys are compared before the patterns, so a missing or misplaced row is reported by its
    // function and not as a long mismatch of patterns.
    QCOMPARE(rowFunctions, functions);

    cTestButton button(mConfig);
    QStringList patterns;
    for (const std::string &pattern : button.GetParameterPathPatterns())
        patterns << QString::fromStdString(pattern);
    // The count is the sum over the rows: the first five functions give 3, 2, 1, 4 and 4, which
    // makes 14, and the other seventeen give 20.
    QCOMPARE(patterns.size(), 34);
    QCOMPARE(patterns, expected);

    for (const sRow &row : rows) {
        // A new button for each row keeps the settings of one function from leaking into the path
        // of the next.
        cTestButton built(mConfig);
        ReadAttributes(built, "function=\"" + QLatin1String(row.function) + "\" " + row.settings);
        std::string path;
        built.BuildParameterPath(path);
        QCOMPARE(QString::fromStdString(path), QString::fromLatin1(row.path));
        // Screensaver exit has a pattern but builds no path, so there is nothing to match.
        if (path.empty())
            continue;
        // The path matches a pattern its own function added.
        bool matched = false;
        for (const QString &pattern : row.patterns)
            matched = matched
                || QRegularExpression(QRegularExpression::anchoredPattern(pattern))
                       .match(QString::fromStdString(path))
                       .hasMatch();
        QVERIFY2(matched, row.path);
    }
}

// Each row gives a function, extra settings and the flags expected once it is set: latching,
// inverted, the number of entries needed, and whether the hold time is ignored.
void tst_TesselButton::behaviourFlags_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("latching");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("ignoreHoldTime");
    QTest::newRow("room combiner") << "roomdivider"
                                   << "" << true << true << 1 << false;
    QTest::newRow("gpo") << "gpo_toggle"
                         << "" << true << false << 1 << false;
    QTest::newRow("input polarity") << "brixip_polarity"
                                    << "" << true << false << 1 << false;
    QTest::newRow("amm in-out") << "amminout"
                                << "" << true << true << 1 << false;
    QTest::newRow("preset recall") << "scenerecall"
                                   << "" << false << false << 1 << false;
    QTest::newRow("exit screensaver") << "exit_screensaver"
                                      << "" << false << false << 0 << false;
    // The button needs no entries however many zones are listed; the zones have drivers of their
    // own.
    QTest::newRow("paging, three zones")
        << "paging"
        << "pagingDestChannels=\"1,2,3\"" << true << false << 0 << false;
    // The same function differs by its control setting: play/pause/stop ignores the hold time,
    // while plain play in the next row keeps it.
    QTest::newRow("playback, play/pause/stop") << "playback"
                                               << "" << true << false << 3 << true;
    QTest::newRow("playback, play") << "playback"
                                    << "playbackControl=\"play\"" << true << false << 3 << false;
    QTest::newRow("custom IP") << "custip"
                               << "" << false << false << 1 << true;
    QTest::newRow("custom IP toggle") << "custiptoggle"
                                      << "" << true << false << 1 << true;
}

void tst_TesselButton::behaviourFlags()
{
    QFETCH(QString, function);
    QFETCH(QString, settings);
    QFETCH(bool, latching);
    QFETCH(bool, inverted);
    QFETCH(int, entries);
    QFETCH(bool, ignoreHoldTime);
    cTestButton button(mConfig);
    // The settings are read while the function is still mute. They are stored all the same and
    // take effect when the function is chosen below.
    ReadAttributes(button, settings);
    // From a function with other flags.
    QSignalSpy holdTime(&button, &cZKNetButtonWidget::ignoreHoldTimeChanged);
    // amminout is latching and inverted, scenerecall is neither. Passing through both means a flag
    // left over from an earlier function, set or cleared, would show in the checks.
    button.GetFunctionProperty()->SetComboIndex(FunctionRow("amminout"), false);
    button.GetFunctionProperty()->SetComboIndex(FunctionRow("scenerecall"), false);
    button.GetFunctionProperty()->SetComboIndex(FunctionRow(function), false);
    button.SetOnline(); // the drivers of the function (the unit is unknown: nothing is asked)
    QCOMPARE(button.IsLatching(), latching);
    QCOMPARE(button.IsInverted(), inverted);
    QCOMPARE(button.GetNumberOfEntriesNeeded(), entries);
    QCOMPARE(button.ignoreHoldTime(), ignoreHoldTime);
    // The signal is expected in every row, even where the hold time counts before and after, so it
    // comes with the change of function and not just with a new value.
    QVERIFY(!holdTime.isEmpty());
    // The editor hides the hold time exactly when the button ignores it.
    QCOMPARE(button.GetHoldTimeProperty()->visible(), !ignoreHoldTime);
    // The function acts on press and release: a click does nothing.
    const bool before = button.GetBooleanDriver()->GetValue();
    // Only these three are tried. A click on the other functions may act, so they are left out of
    // this check.
    if (function == "paging" || function == "playback" || function == "custiptoggle") {
        button.clicked();
        QCOMPARE(button.GetBooleanDriver()->GetValue(), before);
    }
}

// Each row gives the mode, the value before the press and the value after it. "set true stays
// true" is the row that tells setting from toggling.
void tst_TesselButton::deviceControlPressesAndErrorLook_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("after");
    QTest::newRow("toggle on") << "toggle" << false << true;
    QTest::newRow("toggle off") << "toggle" << true << false;
    QTest::newRow("set true stays true") << "set_true" << true << true;
    QTest::newRow("set false") << "set_false" << true << false;
}

void tst_TesselButton::deviceControlPressesAndErrorLook()
{
    QFETCH(QString, mode);
    QFETCH(bool, before);
    QFETCH(bool, after);
    cTestButton button(mConfig);
    ReadAttributes(button, "function=\"device_control\" deviceControlMode=\"" + mode + "\"");
    // Going online makes the drivers of the function read (the unit is unknown
    // here, so nothing is asked).
    button.SetOnline();
    auto *driver = button.GetDeviceControlDriver();
    QVERIFY(driver);
    QSignalSpy alt(&button, &cZKNetButtonWidget::altValueChanged);
    // The second argument is the health of the device control. A healthy report brings the value
    // and leaves the alternative look off.
    driver->SetValueFromNetwork(before, true);
    QCOMPARE(button.value(), before);
    QVERIFY(!button.altValue());
    // A click does nothing: the press acts.
    button.clicked();
    QCOMPARE(driver->GetValue(), before);
    button.pressed();
    QCOMPARE(driver->GetValue(), after);
    QCOMPARE(button.value(), after);
    // Not healthy: the error look.
    driver->SetValueFromNetwork(after, false);
    QVERIFY(button.altValue());
    QVERIFY(!alt.isEmpty());
    QCOMPARE(button.altColour(), button.GetErrorColourProperty()->stringValue());
}

// The button is lit when the selector's value equals its own source less one: source 3 is lit by
// 2.
void tst_TesselButton::zoneSelectorLitForItsSource()
{
    cTestButton button(mConfig);
    ReadAttributes(button, "function=\"sourcesel\" zoneSelector=\"2\" zoneSource=\"3\"");
    button.SetOnline();
    auto *driver = button.GetSelectorDriver();
    QVERIFY(driver);
    QCOMPARE(button.GetNumberOfEntriesNeeded(), 0);
    // The value 1 stands for source 2, so the selection is someone else's and the button stays
    // dark until its own press sets 2.
    driver->SetValueFromNetwork(1);
    QVERIFY(!button.value());
    button.pressed();
    QCOMPARE(int(driver->GetValue()), 2);
    QVERIFY(button.value());
    // The lowest int as the source: its number less one is below every
    // source, so the button stays dark; a press sends that number's low byte.
    cTestButton lowest(mConfig);
    ReadAttributes(lowest, "function=\"sourcesel\" zoneSelector=\"2\" zoneSource=\"-2147483648\"");
    lowest.SetOnline();
    QVERIFY(lowest.GetSelectorDriver());
    // 255 is the low byte of -2147483649, so a comparison by byte would light the button. It stays
    // dark because the full number is compared.
    lowest.GetSelectorDriver()->SetValueFromNetwork(255);
    QVERIFY(!lowest.value());
    lowest.pressed();
    QCOMPARE(int(lowest.GetSelectorDriver()->GetValue()), 255);
    QVERIFY(!lowest.value());
    // Another function drops the selector driver.
    button.GetFunctionProperty()->SetComboIndex(FunctionRow("mute"), false);
    // Going online makes the drivers a function needs, so this also shows that the selector driver
    // is not made again for mute.
    button.SetOnline();
    QVERIFY(!button.GetSelectorDriver());
}

// Each row is the second report, after a first one saying that track 3 plays. States 0, 1 and 2
// are playing, paused and stopped; the last two columns are the look expected.
void tst_TesselButton::playbackLookFollowsThePlayer_data()
{
    QTest::addColumn<int>("track");
    QTest::addColumn<bool>("sameChannel");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("value");
    QTest::addColumn<bool>("paused");
    QTest::newRow("playing") << 3 << true << 0 << true << false;
    QTest::newRow("paused: the paused look") << 3 << true << 1 << true << true;
    QTest::newRow("stopped") << 3 << true << 2 << false << false;
    // The button stands for track 3, so track 4 playing on the same channel means its own track
    // has stopped.
    QTest::newRow("another track plays: stopped") << 4 << true << 0 << false << false;
    // A report for another channel is ignored even though it says stopped: the button keeps the
    // lit look from the first report.
    QTest::newRow("another channel's report: unchanged") << 3 << false << 2 << true << false;
}

void tst_TesselButton::playbackLookFollowsThePlayer()
{
    QFETCH(int, track);
    QFETCH(bool, sameChannel);
    QFETCH(int, state);
    QFETCH(bool, value);
    QFETCH(bool, paused);
    cTestButton button(mConfig);
    ReadAttributes(button,
                   "function=\"playback\" playbackTrack=\"3\" playbackChannel=\"right\" "
                   "altImageResourceId=\"7\"");
    QVERIFY(!button.value());
    QVERIFY(!button.altValue());
    button.SetOnline();
    cSurfexControllerPlaybackNetObject *player = button.GetPlaybackObject();
    QVERIFY(player);
    QCOMPARE(player->GetName(), QByteArray("tsl_zknet_button1_playback_driver"));
    QCOMPARE(player->GetChannel(), 3);
    QCOMPARE(player->GetTrack(), 3);
    QSignalSpy shown(&button, &cZKNetControlWidgetBase::valueChanged);
    QSignalSpy alt(&button, &cZKNetButtonWidget::altValueChanged);
    // The first report lights the button. Without it, the rows that expect a dark button, or an
    // unchanged one, could pass with the second report ignored.
    player->PlaybackStateSlot(3, true, 0, "Track 3");
    player->PlaybackStateSlot(track, sameChannel, state, "Track");
    QCOMPARE(button.value(), value);
    QCOMPARE(button.altValue(), paused);
    QVERIFY(!shown.isEmpty());
    // Most rows keep the alternative look off throughout, yet the signal is expected in all of
    // them, so it must not depend on a change of the value.
    QVERIFY(!alt.isEmpty());
    // Colour and image are those of the paused settings whether or not the paused look is on;
    // altValue alone says if it is shown.
    QCOMPARE(button.altColour(), button.GetPausedColourProperty()->stringValue());
    QCOMPARE(button.imageAltIdentifier(), button.GetPausedImageProperty()->stringValue());
    // A new setting reaches the same object; the path stays.
    button.GetTrackNumberProperty()->setValue(9);
    button.GetPlaybackChannelProperty()->SetComboIndex(2, false);
    QCOMPARE(button.GetPlaybackObject(), player);
    QCOMPARE(player->GetTrack(), 9);
    QCOMPARE(player->GetChannel(), 4);
    QCOMPARE(button.GetRequestedPath(), std::string("playback"));
    // Another function: the object goes, and the look is the switch's.
    button.GetFunctionProperty()->SetComboIndex(FunctionRow("mute"), false);
    // The second SetOnline() shows that the playback object is not made again for a function that
    // has no use for it.
    button.SetOnline();
    QVERIFY(!button.GetPlaybackObject());
    QVERIFY(!button.altValue());
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_TesselButton)
#include "tst_tesselbutton.moc"
