// The second family's rotary: the path of every control type, the conversions
// between console words and knob positions, the channel types on offer, the
// settings shown, the older XML forms, and the links it makes to console
// objects in this process (both ways to the first, one way to a second).

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "ConfigTestKit.h"
#include "IntProperty.h"
#include "NonLinearLookup.h"
#include "WidgetXml.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetRotaryWidget.h"
#include "ZKNetTestKit.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QtTest>

#include <memory>

using tBytes = std::vector<UBYTE>;

namespace {

// A rotary with its properties made in the constructor, so the getters can be used at once. The id
// is a parameter because some tests give their rotary a number of its own.
class cTestRotary : public cZKNetRotaryWidgetTessel
{
public:
    cTestRotary(int id, const cConfigBase &config)
        : cZKNetRotaryWidgetTessel(id, nullptr, config)
    {
        CreateProperties();
    }
};

// The path is built from the settings alone, so this works on a rotary that has not gone online.
std::string PathOf(const cZKNetRotaryWidget &rotary)
{
    std::string path;
    rotary.BuildParameterPath(path);
    return path;
}

// Knob positions are compared as text with four decimals. They come from whole console words, and
// QCOMPARE on doubles would be too strict for them, above all near zero.
QString Ratio(double value)
{
    return QString::number(value, 'f', 4);
}

// The names of the settings shown, among those that depend on the control type.
QStringList Shown(const cTestRotary &r)
{
    QStringList shown;
    // The names come out in the order of this list, and visibility() compares them without
    // sorting, so its rows have to keep to the same order.
    for (cProperty *p : std::initializer_list<cProperty *> {
             r.GetLevelTypeProperty(), r.GetChannelTypeProperty(), r.GetChannelNumberProperty(),
             r.GetDestChannelTypeProperty(), r.GetDestChannelNumberProperty(),
             r.GetAudioTaperProperty(), r.GetMinGainProperty(), r.GetMaxGainProperty(),
             r.GetMinToInfProperty(), r.GetPEQLocationProperty(), r.GetPEQInputProperty(),
             r.GetPEQZoneProperty(), r.GetPEQWayProperty(), r.GetPEQBandProperty(),
             r.GetPEQControlProperty()}) {
        if (p->visible())
            shown << p->name();
    }
    return shown;
}

// A kernel with a dispatch thread, the process-wide system builder and two
// console-side objects whose parameter 0 (4096) is a level.
struct sKernel
{
    // The kernel is built in the initialiser list, before the system builder and the console
    // objects that work under it.
    sKernel()
        : kernel(Options())
    {
        SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1));
        // The names matter: the answers in the tests refer to these objects by name, and that is
        // how the rotary's links find them.
        first.reset(new cRecordingObject("Console Gain A", 2));
        second.reset(new cRecordingObject("Console Gain B", 2));
    }
    ~sKernel()
    {
        // The dispatch thread stops first, so it cannot deliver a message to an object that is
        // being deleted. The builder goes after the objects, and the kernel last, as a member.
        kernel.StopDispatch();
        first.reset();
        second.reset();
        DestroySystemBuilder();
    }
    // Static because it is called from the initialiser list, before any member exists.
    static cTestKernel::sOptions Options()
    {
        cTestKernel::sOptions options;
        options.mDispatchThread = true;
        return options;
    }
    // Plays the part of a console object whose level has changed: it sends the word to whoever is
    // subscribed. With no subscribers, nothing is delivered.
    static void Publish(cRecordingObject &console, UWORD word)
    {
        // The word travels high byte first, so 0x9800 becomes 0x98, 0x00.
        const tBytes payload {UBYTE(word >> 8), UBYTE(word & 0xFF)};
        cZKNetMessage message
            = MakeMessage(0, ZK_NET_NO_HANDLE, console.GetHandle(), PARAMETER_BASE, payload);
        // The subscriber list can change on the dispatch thread, so the registry lock is held
        // while the list is used, here and in Subscribers().
        LockRegistryRouter();
        console.SendToInformList(message);
        UnlockRegistryRouter();
    }
    // Collects the payloads of the level messages alone. Other messages, which carry another
    // method, would upset the counts the tests compare.
    static std::vector<tBytes> Received(const cRecordingObject &console)
    {
        std::vector<tBytes> values;
        for (const cZKNetMessage &message : console.Messages()) {
            if (message.mMethod == PARAMETER_BASE)
                values.push_back(PayloadOf(message));
        }
        return values;
    }
    // Counts the subscriptions to parameter 0 by walking its linked list. On a console object this
    // tells whether the rotary listens to it; on the rotary's driver, how many objects follow the
    // knob.
    static size_t Subscribers(const cNetObject &console)
    {
        size_t count = 0;
        LockRegistryRouter();
        for (auto *entry = console.GetInformList(0); entry; entry = entry->mNext)
            ++count;
        UnlockRegistryRouter();
        return count;
    }
    bool BuilderIdle() const { return GetSystemBuilder()->IsIdle(); }

    // Declared first, so it is made before the console objects and destroyed after them.
    cTestKernel kernel;
    std::unique_ptr<cRecordingObject> first;
    std::unique_ptr<cRecordingObject> second;
};

// Status 0 is a successful answer; singleEntryMakesOneLink() uses 1 for a failed one.
const auto kOk = SurfexController::eRequestNameParamStatusCode(0);

} // namespace

class tst_TesselRotary : public QObject
{
    Q_OBJECT

    std::unique_ptr<cTestKernel> mKernel; // for the tests without a dispatch thread
    cPlainTestConfig mConfig;

private Q_SLOTS:
    // A new kernel for each test and each data row. The tests that need a dispatch thread drop it
    // and make their own.
    void init() { mKernel = std::make_unique<cTestKernel>(); }
    void cleanup() { mKernel.reset(); }

    void paths_data();
    void paths();
    void conversions_data();
    void conversions();
    void consoleWordsShown_data();
    void consoleWordsShown();
    void channelTypesFollowControlType();
    void visibility_data();
    void visibility();
    void xmlReadAndWritten();
    void settingChangesRelinkOnlyOnline();

    void secondEntryLinkedOneWay();
    void singleEntryMakesOneLink();
};

// Each row gives the settings, the path they build and the control type the rotary ends up with.
// Numbers count from one in the settings and from zero in the path.
void tst_TesselRotary::paths_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("control");

    // The old level type reads as the new one, but the path keeps the word mainlevel. Channel 3
    // becomes 2.
    QTest::newRow("no control type: old level, now Level")
        << "channelType=\"zone\" channelNumber=\"3\""
        << "mainlevel/zone/2"
        << "brixlevel";
    // The old level type covered two cases, told apart by levelType. sendlevel turns it into the
    // crosspoint type, with both ends in the path.
    QTest::newRow("old level of a send: XPoint Level")
        << "controlType=\"level\" levelType=\"sendlevel\" channelType=\"ip\" channelNumber=\"5\" "
           "destChannelType=\"zone\" destChannelNumber=\"2\""
        << "sendlevel/ip/4/zone/1"
        << "brixxplevel";
    // Balance offers zones alone, so the input type is replaced while the number is kept: 7
    // becomes 6.
    QTest::newRow("old output balance on an input reads as zone")
        << "controlType=\"outputBal\" channelType=\"ip\" channelNumber=\"7\""
        << "outputBal/mainlevel/zone/6"
        << "brixoutputBal";
    // Room is the exception among the level paths: it starts with brixlevel, while zones, inputs
    // and control groups start with mainlevel.
    QTest::newRow("level, room") << "controlType=\"brixlevel\" channelType=\"room\""
                                 << "brixlevel/room/0"
                                 << "brixlevel";
    QTest::newRow("level, control group")
        << "controlType=\"brixlevel\" channelType=\"controlgrp\" channelNumber=\"9\""
        << "mainlevel/controlgrp/8"
        << "brixlevel";
    QTest::newRow("crosspoint from a zone")
        << "controlType=\"brixxplevel\" channelType=\"zone\" channelNumber=\"2\" "
           "destChannelNumber=\"4\""
        << "sendlevel/zone/1/zone/3"
        << "brixxplevel";
    QTest::newRow("crosspoint from a room falls back to input")
        << "controlType=\"brixxplevel\" channelType=\"room\""
        << "sendlevel/ip/0/zone/0"
        << "brixxplevel";
    QTest::newRow("input gain") << "controlType=\"brixip_micpre_gain\" channelNumber=\"12\""
                                << "brixip_micpre_gain/11"
                                << "brixip_micpre_gain";
    // The channel type is not part of a trim path, so the fallback to input leaves just the
    // number, 2 less one.
    QTest::newRow("input trim, zone falls back to input")
        << "controlType=\"brixip_trim\" channelType=\"zone\" channelNumber=\"2\""
        << "brixip_trim/1"
        << "brixip_trim";
    // The path holds location, channel, band and control in that order: input 3 gives 2 and band 2
    // gives 1.
    QTest::newRow("peq on an input")
        << "controlType=\"brixpeq\" peqLocation=\"ip\" peqInput=\"3\" peqBand=\"2\" "
           "peqControl=\"q\""
        << "brixpeq/ip/2/1/q"
        << "brixpeq";
    QTest::newRow("peq on a zone")
        << "controlType=\"brixpeq\" peqLocation=\"zone_peq\" peqZone=\"6\" peqControl=\"width\""
        << "brixpeq/zone_peq/5/0/width"
        << "brixpeq";
    QTest::newRow("peq on a zone's geq/peq")
        << "controlType=\"brixpeq\" peqLocation=\"zone_geqpeq\" peqZone=\"2\" peqBand=\"8\""
        << "brixpeq/zone_geqpeq/1/7/freq"
        << "brixpeq";
    // A crossover way adds a number between zone and band: zone 2, way 3 and band 4 give 1, 2 and
    // 3.
    QTest::newRow("peq on a crossover way")
        << "controlType=\"brixpeq\" peqLocation=\"zone_way\" peqZone=\"2\" peqWay=\"3\" "
           "peqBand=\"4\" peqControl=\"gain\""
        << "brixpeq/zone_way/1/2/3/gain"
        << "brixpeq";
    // Neither key is known, so the location stays an input and the control stays the frequency.
    // The numbers left out are 1 and appear as 0.
    QTest::newRow("unknown peq keys keep the defaults")
        << "controlType=\"brixpeq\" peqLocation=\"aux\" peqControl=\"slope\""
        << "brixpeq/ip/0/0/freq"
        << "brixpeq";
    QTest::newRow("unknown control type reads as old level")
        << "controlType=\"pan\" channelType=\"ip\""
        << "mainlevel/ip/0"
        << "brixlevel";
}

void tst_TesselRotary::paths()
{
    QFETCH(QString, settings);
    QFETCH(QString, path);
    QFETCH(QString, control);
    cTestRotary rotary(1, mConfig);
    ReadAttributes(rotary, settings);
    QCOMPARE(rotary.GetControlTypeKey(), control);
    QCOMPARE(QString::fromStdString(PathOf(rotary)), path);
    // The control-type combo holds the six current types again.
    QCOMPARE(rotary.GetControlTypeProperty()->comboValues().size(), 6);
    // Every path built matches one of the widget's own patterns.
    bool matched = false;
    for (const std::string &pattern : rotary.GetParameterPathPatterns()) {
        const QRegularExpression expression(
            QRegularExpression::anchoredPattern(QString::fromStdString(pattern)));
        matched = matched || expression.match(path).hasMatch();
    }
    QVERIFY2(matched, qPrintable(path));
}

// Each row turns the knob to a position, then gives the console word expected and the position
// read back. Gain words are 0x8000 at 0 dB with 256 steps to the dB.
void tst_TesselRotary::conversions_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<double>("written");
    QTest::addColumn<int>("word");
    QTest::addColumn<double>("shown");

    const QString gain = "controlType=\"brixip_micpre_gain\"";
    QTest::newRow("input gain bottom") << gain << 0.0 << 0x8500 << 0.0;
    QTest::newRow("input gain top") << gain << 1.0 << 0xBC00 << 1.0;
    QTest::newRow("input gain past the top") << gain << 1.5 << 0xBC00 << 1.0;
    QTest::newRow("input gain below the bottom") << gain << -0.5 << 0x8500 << 0.0;
    // The range runs from 5 to 60 dB, so halfway is 5 + 27.5 = 32.5 dB. Times 256 that is 0x2080,
    // and added to 0x8000 it gives 0xA080.
    QTest::newRow("input gain 32.5 dB") << gain << 0.5 << 0xA080 << 0.5;
    const QString trim = "controlType=\"brixip_trim\"";
    // The trim runs from -24 to +24 dB: 0x6800 is 24 steps of 0x100 below 0x8000, and 0x9800 as
    // many above.
    QTest::newRow("trim bottom") << trim << 0.0 << 0x6800 << 0.0;
    QTest::newRow("trim centre") << trim << 0.5 << 0x8000 << 0.5;
    QTest::newRow("trim past the top") << trim << 2.0 << 0x9800 << 1.0;
    QTest::newRow("balance centre") << "controlType=\"brixoutputBal\"" << 0.5 << 37 << 0.5;
    QTest::newRow("balance right") << "controlType=\"brixoutputBal\"" << 1.0 << 74 << 1.0;
    const QString peq = "controlType=\"brixpeq\" peqControl=";
    QTest::newRow("peq frequency bottom") << peq + "\"freq\"" << 0.0 << 10699 << 0.0;
    QTest::newRow("peq frequency top") << peq + "\"freq\"" << 1.0 << 56622 << 1.0;
    // Positions outside 0 to 1 are limited before they are sent, so the word stays at the end of
    // its range and the knob reads back as 1.
    QTest::newRow("peq frequency past the top") << peq + "\"freq\"" << 1.2 << 56622 << 1.0;
    QTest::newRow("peq gain centre is 0 dB") << peq + "\"gain\"" << 0.5 << 0x8000 << 0.5;
    // 0x7100 is 0x0F00 below 0x8000, which is 15 dB.
    QTest::newRow("peq gain bottom") << peq + "\"gain\"" << 0.0 << 0x7100 << 0.0;
    QTest::newRow("peq q top") << peq + "\"q\"" << 1.0 << 3072 << 1.0;
    QTest::newRow("peq q below the bottom") << peq + "\"q\"" << -1.0 << 128 << 0.0;
    QTest::newRow("peq width quarter") << peq + "\"width\"" << 0.25 << 224 << 0.25;
    QTest::newRow("level, taper top") << "controlType=\"brixlevel\"" << 1.0 << 0x8A00 << 1.0;
    // With the taper off, the position runs straight from -40 to 10 dB: 0.8 of 50 is 40, which
    // lands on 0 dB.
    QTest::newRow("crosspoint, linear 0 dB")
        << "controlType=\"brixxplevel\" audioTaper=\"off\" minGain=\"-40\" maxGain=\"10\"" << 0.8
        << 0x8000 << 0.8;
}

void tst_TesselRotary::conversions()
{
    QFETCH(QString, settings);
    QFETCH(double, written);
    QFETCH(int, word);
    QFETCH(double, shown);

    cTestRotary rotary(1, mConfig);
    ReadAttributes(rotary, settings);
    // The position is set through the Qt property, as the screen would do it. setProperty()
    // returns false if the value cannot be set, so a misspelt name fails here.
    QVERIFY(rotary.setProperty("value", written));
    QCOMPARE(int(rotary.GetLevelDriver()->GetValue()), word);
    QCOMPARE(Ratio(rotary.value()), Ratio(shown));
}

// The opposite direction: a word arrives from the console and the knob has to show it, even when
// it is outside the range the knob can send.
void tst_TesselRotary::consoleWordsShown_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("word");
    QTest::addColumn<double>("shown");

    // Input gain and trim are not limited: the knob turns past its stops.
    QTest::newRow("input gain at 0 dB")
        << "controlType=\"brixip_micpre_gain\"" << 0x8000 << -5.0 / 55;
    // 0xC600 is 70 dB, 65 dB above the bottom of the range, which puts the knob past 1.
    QTest::newRow("input gain at 70 dB")
        << "controlType=\"brixip_micpre_gain\"" << 0xC600 << 65.0 / 55;
    // 0x6200 is -30 dB, 6 dB below the bottom of a range 48 dB wide.
    QTest::newRow("trim at -30 dB") << "controlType=\"brixip_trim\"" << 0x6200 << -6.0 / 48;
    // Unlike gain and trim, the PEQ and balance types are limited when shown: 0x9000 is +16 dB,
    // and the knob stays at the top.
    QTest::newRow("peq gain above +15 dB")
        << "controlType=\"brixpeq\" peqControl=\"gain\"" << 0x9000 << 1.0;
    QTest::newRow("peq width above its range")
        << "controlType=\"brixpeq\" peqControl=\"width\"" << 2000 << 1.0;
    QTest::newRow("balance above 74") << "controlType=\"brixoutputBal\"" << 90 << 1.0;
    // Through the taper, 0 dB sits at step 196 of 255, about 0.7686.
    QTest::newRow("level 0 dB through the taper")
        << "controlType=\"brixlevel\"" << 0x8000 << 196.0 / 255;
}

void tst_TesselRotary::consoleWordsShown()
{
    QFETCH(QString, settings);
    QFETCH(int, word);
    QFETCH(double, shown);

    cTestRotary rotary(1, mConfig);
    ReadAttributes(rotary, settings);
    // The word enters at the driver as if it came from the network, so the conversion for sending
    // plays no part in the result.
    rotary.GetLevelDriver()->SetValueFromNetwork(UWORD(word));
    QCOMPARE(Ratio(rotary.value()), Ratio(shown));
}

void tst_TesselRotary::channelTypesFollowControlType()
{
    cTestRotary rotary(1, mConfig);
    auto *channel = rotary.GetChannelTypeProperty();
    auto *control = rotary.GetControlTypeProperty();
    const QStringList all {"Input", "Zone", "Room", "Control Group"};
    QCOMPARE(channel->comboValues(), all);
    QCOMPARE(rotary.GetDestChannelTypeProperty()->comboValues(), QStringList {"Zone"});

    // Room is a good starting point because the lists of the other types, apart from level, lack
    // it and force a new choice.
    channel->SetComboIndex(2, false); // Room
    QCOMPARE(rotary.GetChannelTypeKey(), "room");
    QSignalSpy channelChanged(channel, &cProperty::valueChanged);
    // The list shrinks to one entry and Room is gone, so the choice falls to Input and the change
    // is announced once.
    control->SetComboIndex(3, false); // Input Gain
    QCOMPARE(channel->comboValues(), QStringList {"Input"});
    QCOMPARE(rotary.GetChannelTypeKey(), "ip");
    QCOMPARE(channelChanged.size(), 1);
    control->SetComboIndex(4, false); // Input Trim: the same list, nothing changes
    QCOMPARE(channelChanged.size(), 1);
    control->SetComboIndex(5, false); // PEQ keeps whatever list was there
    QCOMPARE(channel->comboValues(), QStringList {"Input"});
    control->SetComboIndex(1, false); // XPoint Level
    QCOMPARE(channel->comboValues(), (QStringList {"Input", "Zone"}));
    // The list no longer holds Input, so the key has to become zone although the row was and stays
    // 0.
    control->SetComboIndex(2, false); // Output Balance
    QCOMPARE(channel->comboValues(), QStringList {"Zone"});
    QCOMPARE(rotary.GetChannelTypeKey(), "zone");
    control->SetComboIndex(0, false);
    QCOMPARE(channel->comboValues(), all);
    // No Tessel type drives a pan: the level types lose the balance row.
    QCOMPARE(rotary.GetLevelTypeKeys(), (QStringList {"mainlevel", "sendlevel"}));
}

// The names are listed in the order in which Shown() asks for them.
void tst_TesselRotary::visibility_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("shown");

    const QStringList linear {"Min Gain", "Max Gain", "Min = -Inf"};
    // The taper is on by default, and it hides the gain limits.
    QTest::newRow("level, taper") << "controlType=\"brixlevel\""
                                  << QStringList {"Channel Type", "Channel Number", "Audio Taper"};
    QTest::newRow("crosspoint, linear") << "controlType=\"brixxplevel\" audioTaper=\"off\""
                                        << QStringList {"Channel Type",      "Channel Number",
                                                        "Dest Channel Type", "Dest Channel Number",
                                                        "Audio Taper",       "Min Gain",
                                                        "Max Gain",          "Min = -Inf"};
    // Turning the taper off brings out the gain limits for level types alone. Balance and input
    // gain show neither the limits nor the taper setting itself.
    QTest::newRow("balance, linear") << "controlType=\"brixoutputBal\" audioTaper=\"off\""
                                     << QStringList {"Channel Type", "Channel Number"};
    QTest::newRow("input gain, linear") << "controlType=\"brixip_micpre_gain\" audioTaper=\"off\""
                                        << QStringList {"Channel Type", "Channel Number"};
    QTest::newRow("peq on an input")
        << "controlType=\"brixpeq\""
        << QStringList {"PEQ Type", "PEQ Input Number", "PEQ Band Number", "PEQ Control"};
    // A crossover way is the one location that shows the way number, and like the other zone
    // locations it shows the zone in place of the input.
    QTest::newRow("peq on a crossover way")
        << "controlType=\"brixpeq\" peqLocation=\"zone_way\""
        << QStringList {"PEQ Type", "PEQ Zone Number", "PEQ XOver Number", "PEQ Band Number",
                        "PEQ Control"};
    QTest::newRow("peq on a zone")
        << "controlType=\"brixpeq\" peqLocation=\"zone_peq\""
        << QStringList {"PEQ Type", "PEQ Zone Number", "PEQ Band Number", "PEQ Control"};
}

void tst_TesselRotary::visibility()
{
    QFETCH(QString, settings);
    QFETCH(QStringList, shown);
    cTestRotary rotary(1, mConfig);
    ReadAttributes(rotary, settings);
    QCOMPARE(Shown(rotary), shown);
}

void tst_TesselRotary::xmlReadAndWritten()
{
    cTestRotary rotary(4, mConfig);
    ReadAttributes(rotary,
                   "controlType=\"brixpeq\" peqLocation=\"zone_way\" peqInput=\"x\" "
                   "peqZone=\"70\" peqWay=\"2\" peqBand=\"5\" peqControl=\"gain\"");
    // Numbers are stored without range checks; a word that is no number is 0.
    QCOMPARE(rotary.GetPEQInputProperty()->GetIntValue(), 0);
    QCOMPARE(rotary.GetPEQZoneProperty()->GetIntValue(), 70);
    const QString written = Written(rotary);
    // The input is written back as 0, the number stored, and not as the word that was read.
    QVERIFY2(written.endsWith("controlType=\"brixpeq\" peqLocation=\"zone_way\" peqInput=\"0\" "
                              "peqZone=\"70\" peqWay=\"2\" peqBand=\"5\" peqControl=\"gain\"/>"),
             qPrintable(written));
    // PEQ uses no channel types, but they are written all the same, with their defaults.
    QVERIFY2(written.contains("channelType=\"ip\"") && written.contains("destChannelType=\"zone\""),
             qPrintable(written));
    // The copy has the same id, so nothing that depends on the id can make the two texts differ.
    cTestRotary copy(4, mConfig);
    QXmlStreamReader reader(written);
    reader.readNextStartElement();
    copy.ReadXml(reader);
    QCOMPARE(Written(copy), written);

    // A crosspoint from a zone keeps both channel keys through a round trip.
    cTestRotary crosspoint(5, mConfig);
    ReadAttributes(crosspoint,
                   "controlType=\"brixxplevel\" channelType=\"zone\" "
                   "destChannelType=\"zone\" destChannelNumber=\"3\"");
    QVERIFY2(Written(crosspoint)
                 .contains("channelType=\"zone\" channelNumber=\"1\" "
                           "destChannelType=\"zone\" destChannelNumber=\"3\""),
             qPrintable(Written(crosspoint)));
}

void tst_TesselRotary::settingChangesRelinkOnlyOnline()
{
    // Offline, a PEQ setting changes the path but asks nothing and links nothing.
    cTestRotary rotary(1, mConfig);
    ReadAttributes(rotary, "controlType=\"brixpeq\"");
    // Band 3 gives 2 in the path, and row 3 of the PEQ controls is q. Both changes must be in the
    // path at once, though nothing is linked.
    rotary.GetPEQBandProperty()->SetIntValue(3);
    rotary.GetPEQControlProperty()->SetComboIndex(3, false);
    QCOMPARE(PathOf(rotary), std::string("brixpeq/ip/0/2/q"));
    QVERIFY(!rotary.IsOnline());
    QVERIFY(rotary.GetLinkedNames().empty());
}

void tst_TesselRotary::secondEntryLinkedOneWay()
{
    // The plain kernel from init() goes first, so that the one with the dispatch thread is the
    // only kernel alive.
    mKernel.reset();
    sKernel k;
    // Declared after the kernel and its console objects, so it is destroyed while they still
    // exist.
    cTestRotary rotary(6, mConfig);
    ReadAttributes(rotary, "controlType=\"brixip_trim\"");
    const tNamesAndParameters answer {{"Console Gain A", PARAMETER_BASE},
                                      {"Console Gain B", PARAMETER_BASE}};
    // The answer is handed over directly, as if the console had replied to a request for the path.
    // No network is involved.
    rotary.NetObjectNamesAndParametersReceived(kOk, answer);
    QTRY_VERIFY(k.BuilderIdle());
    QVERIFY(!rotary.disabled());
    // Both ways with a sync to the first, one way without a sync to the second.
    QTRY_COMPARE(k.first->SyncUps().size(), size_t(1));
    QCOMPARE(k.second->SyncUps().size(), size_t(0));
    QCOMPARE(sKernel::Subscribers(*k.first), size_t(1));
    QCOMPARE(sKernel::Subscribers(*k.second), size_t(0));
    // Both console objects follow the rotary's driver, though the driver itself listens to the
    // first alone.
    QTRY_COMPARE(sKernel::Subscribers(*rotary.GetLevelDriver()), size_t(2));

    // The knob writes both.
    rotary.setProperty("value", 0.5);
    QTRY_COMPARE(sKernel::Received(*k.first).size(), size_t(1));
    QTRY_COMPARE(sKernel::Received(*k.second).size(), size_t(1));
    QCOMPARE(sKernel::Received(*k.second).back(), (tBytes {0x80, 0x00}));
    // Only the first moves the knob; the driver passes its new word on to the second.
    sKernel::Publish(*k.first, 0x9800);
    QTRY_COMPARE(rotary.value(), 1.0);
    QTRY_COMPARE(sKernel::Received(*k.second).size(), size_t(2));
    QCOMPARE(sKernel::Received(*k.second).back(), (tBytes {0x98, 0x00}));
    sKernel::Publish(*k.second, 0x6800);
    // That nothing happens cannot be polled for, so a short wait gives a wrong delivery the time
    // to arrive before the check.
    QTest::qWait(50);
    QCOMPARE(rotary.value(), 1.0);

    // A new answer withdraws both links before it makes its own.
    rotary.NetObjectNamesAndParametersReceived(kOk, {{"Console Gain A", PARAMETER_BASE}});
    QTRY_VERIFY(k.BuilderIdle());
    QTRY_COMPARE(sKernel::Subscribers(*rotary.GetLevelDriver()), size_t(1));
    rotary.setProperty("value", 0.0);
    // The first object has received two words, both from the knob. The word it published itself
    // did not come back to it.
    QTRY_COMPARE(sKernel::Received(*k.first).size(), size_t(2));
    QTest::qWait(50);
    QCOMPARE(sKernel::Received(*k.second).size(), size_t(2));
    // One subscriber and not two: the old link was withdrawn, not added to.
    QTRY_COMPARE(sKernel::Subscribers(*k.first), size_t(1));

    // Going offline withdraws the rest.
    rotary.SetOffline();
    QTRY_VERIFY(k.BuilderIdle());
    QTRY_COMPARE(sKernel::Subscribers(*k.first), size_t(0));
}

void tst_TesselRotary::singleEntryMakesOneLink()
{
    mKernel.reset();
    sKernel k;
    cTestRotary rotary(7, mConfig);
    ReadAttributes(rotary, "controlType=\"brixpeq\" peqControl=\"freq\"");
    // The answer names the second object, so a link made to the first one by position would show.
    rotary.NetObjectNamesAndParametersReceived(kOk, {{"Console Gain B", PARAMETER_BASE}});
    // An idle builder has sent the subscription; the console takes it on the dispatch thread.
    QTRY_VERIFY(k.BuilderIdle());
    QTRY_COMPARE(sKernel::Subscribers(*k.second), size_t(1));
    QCOMPARE(sKernel::Subscribers(*k.first), size_t(0));
    rotary.setProperty("value", 1.0);
    QTRY_COMPARE(sKernel::Received(*k.second).size(), size_t(1));
    // The top of the frequency range is 56622, which is 0xDD2E.
    QCOMPARE(sKernel::Received(*k.second).back(), (tBytes {0xDD, 0x2E}));
    QTest::qWait(50);
    QVERIFY(sKernel::Received(*k.first).empty());
    // A failed answer withdraws the link and disables the knob.
    rotary.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(1),
                                               {});
    QTRY_VERIFY(k.BuilderIdle());
    QVERIFY(rotary.disabled());
    QTRY_COMPARE(sKernel::Subscribers(*k.second), size_t(0));
}

// Runs under a QCoreApplication, so the timers and the event loop that the QTRY checks wait on are
// there without a display.
QTEST_GUILESS_MAIN(tst_TesselRotary)
#include "tst_tesselrotary.moc"
