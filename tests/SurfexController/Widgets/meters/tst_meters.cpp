// The meters in process: the metering paths of every variant, their patterns,
// settings and XML, the level link that exists only while the meter is
// visible, the gain-reduction meter's on/off link and the limiter's
// inversion, answers that are short or failed, the chromatic lamp's colours,
// demo levels, and the clip item's cover height and vertices.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "ChannelColourHelper.h"
#include "ColourProperty.h"
#include "ConfigTestKit.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "MeterClipItem.h"
#include "SizeFractionProperty.h"
#include "TraceCapture.h"
#include "WidgetXml.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetChromaticMeterWidget.h"
#include "ZKNetGRMeterWidget.h"
#include "ZKNetMeterDriver.h"
#include "ZKNetMeterWidget.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTestKit.h"

#include <QtCore/QTimer>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtQuick/QSGGeometry>
#include <QtTest/QtTest>

#include <cmath>
#include <cstdlib>
#include <memory>

using tBytes = std::vector<UBYTE>;

namespace {

// Each variant made as its creator makes it.
template<typename T>
class cMade : public T
{
public:
    // The null second argument leaves the widget without a Qt parent, so whoever makes one also
    // owns and deletes it.
    cMade(int id, const cConfigBase &config)
        : T(id, nullptr, config)
    {
        // The base constructor has finished by now, so the properties are made on a complete T.
        // The qualified name calls T's own version, without virtual dispatch.
        T::CreateProperties();
    }
};

using cKorvoMeter = cMade<cZKNetMeterWidgetKorvo>;
using cTesselMeter = cMade<cZKNetMeterWidgetTessel>;
using cKorvoChromatic = cMade<cZKNetChromaticMeterWidgetKorvo>;
using cTesselChromatic = cMade<cZKNetChromaticMeterWidgetTessel>;
using cKorvoGR = cMade<cZKNetGRMeterWidgetKorvo>;
using cTesselGR = cMade<cZKNetGRMeterWidgetTessel>;

// Any kind not matched above the last line falls through to the Tessel gain-reduction meter, so a
// mistyped kind still gives a widget. The paths test compares GetType() with the kind to catch
// that.
std::unique_ptr<cZKNetWidget> MakeVariant(const QString &kind, int id, const cConfigBase &config)
{
    if (kind == "zknet_meter")
        return std::make_unique<cKorvoMeter>(id, config);
    if (kind == "tsl_zknet_meter")
        return std::make_unique<cTesselMeter>(id, config);
    if (kind == "zknet_chrom_meter")
        return std::make_unique<cKorvoChromatic>(id, config);
    if (kind == "tsl_zknet_chrom_meter")
        return std::make_unique<cTesselChromatic>(id, config);
    if (kind == "zknet_grmeter")
        return std::make_unique<cKorvoGR>(id, config);
    return std::make_unique<cTesselGR>(id, config);
}

// The bar and chromatic meters share cZKNetMeterBase and the gain-reduction meters do not, so the
// pointer cast tells them apart by giving null. The reference cast after it throws std::bad_cast
// for a widget of neither family.
std::string PathOf(cZKNetWidget &widget)
{
    if (auto *meter = dynamic_cast<cZKNetMeterBase *>(&widget))
        return meter->BuildMeterPath();
    return dynamic_cast<cZKNetGRMeterWidget &>(widget).BuildMeterPath();
}

// Picks the family as PathOf does. For a gain-reduction meter this is the driver of the level, not
// the one of its on/off state.
cZKNetMeterDriver *LevelDriverOf(cZKNetWidget &widget)
{
    if (auto *meter = dynamic_cast<cZKNetMeterBase *>(&widget))
        return meter->GetMeterDriver();
    return dynamic_cast<cZKNetGRMeterWidget &>(widget).GetMeterDriver();
}

// The attributes of the element a widget writes.
QXmlStreamAttributes WrittenAttributes(cWidget &widget)
{
    QXmlStreamReader reader(Written(widget));
    // The reader starts before the document, so it must step to the first element before
    // attributes() has anything to return.
    reader.readNextStartElement();
    return reader.attributes();
}

// The tests use status 0 as the good answer and status 1 as the failed one; the casts make the
// enum values from plain numbers.
const auto kOk = SurfexController::eRequestNameParamStatusCode(0);
const auto kFailed = SurfexController::eRequestNameParamStatusCode(1);

// A kernel with a dispatch thread and the system builder; console-side
// objects "Console Meter" (the level) and "Console Dynamics" (an on/off state).
struct sKernel
{
    // The order matters: the kernel runs first, then the system builder is installed, and only
    // then are the console-side objects made.
    sKernel()
        : kernel(Options())
    {
        SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1));
        level.reset(new cRecordingObject("Console Meter", 2));
        onOff.reset(new cRecordingObject("Console Dynamics", 2));
    }
    // Tears down in a fixed order: dispatch stops first so that no message is being delivered
    // while the objects go, and the builder goes after them. The kernel member is destroyed last,
    // after this body has run.
    ~sKernel()
    {
        kernel.StopDispatch();
        level.reset();
        onOff.reset();
        DestroySystemBuilder();
    }
    // Static because the constructor calls it while the members are still being initialised,
    // before there is a complete sKernel to call it on.
    static cTestKernel::sOptions Options()
    {
        cTestKernel::sOptions options;
        options.mDispatchThread = true;
        return options;
    }
    // Sends one value from an object to everybody on its inform list, as a console would when the
    // value changes. The registry router stays locked during the walk, because the dispatch thread
    // may be changing subscriptions at the same time.
    static void Publish(cRecordingObject &object, const tBytes &payload)
    {
        cZKNetMessage message
            = MakeMessage(0, ZK_NET_NO_HANDLE, object.GetHandle(), PARAMETER_BASE, payload);
        LockRegistryRouter();
        object.SendToInformList(message);
        UnlockRegistryRouter();
    }
    // The level travels as two bytes, high byte first. -1536 is 0xFA00 as a UWORD, so the payload
    // is 0xFA, 0x00; the cast to unsigned before the shift keeps sign bits out of the high byte.
    void PublishLevel(SWORD raw) { Publish(*level, {UBYTE(UWORD(raw) >> 8), UBYTE(raw & 0xFF)}); }
    void PublishOnOff(bool on) { Publish(*onOff, {UBYTE(on ? 1 : 0)}); }
    // The subscribers of an object's parameter 0, and how many want datagrams.
    static std::pair<size_t, size_t> Subscribers(cRecordingObject &object)
    {
        // Counts under the router lock, since links are made and withdrawn on another thread. The
        // first number covers all entries and the second only those with the datagram flag, so {1,
        // 0} means one subscriber without datagrams.
        size_t count = 0, datagrams = 0;
        LockRegistryRouter();
        for (auto *entry = object.GetInformList(0); entry; entry = entry->mNext) {
            ++count;
            datagrams += entry->mDatagram ? 1 : 0;
        }
        UnlockRegistryRouter();
        return {count, datagrams};
    }
    // Links are made and withdrawn asynchronously by the system builder. A test has to wait for
    // this before it checks a count that already held beforehand, or the check would pass before
    // the work was done.
    bool Settled() const { return GetSystemBuilder()->IsIdle(); }

    // Declared before the objects so that it is constructed ahead of them and destroyed after
    // them.
    cTestKernel kernel;
    std::unique_ptr<cRecordingObject> level;
    std::unique_ptr<cRecordingObject> onOff;
};

// An answer with one entry is enough for a bar meter, which links only its level.
const tNamesAndParameters kLevelOnly {{"Console Meter", PARAMETER_BASE}};
// The order is part of the answer: the level comes first and the on/off state last, which is where
// the gain-reduction meter looks for it.
const tNamesAndParameters kLevelAndOnOff {{"Console Meter", PARAMETER_BASE},
                                          {"Console Dynamics", PARAMETER_BASE}};

// Drops the alpha channel and gives upper-case digits, so colours compare as texts with literals
// such as "#D35400".
QString Hex(const QColor &colour)
{
    return colour.name(QColor::HexRgb).toUpper();
}

} // namespace

// QtTest runs each private slot as a test, once for every row of the slot with the same name and
// "_data". Tests that need links replace mKernel with a local sKernel, and they reset mKernel
// first so that the two kernels do not exist together.
class tst_Meters : public QObject
{
    Q_OBJECT

    std::unique_ptr<cTestKernel> mKernel; // for the tests without a dispatch thread
    // Handed to the widgets by reference; as a member it outlives the widgets, which are locals of
    // the test functions.
    cPlainTestConfig mConfig;

private Q_SLOTS:
    // Runs before every data row as well as every plain test, so no row sees the kernel state of
    // the one before.
    void init() { mKernel = std::make_unique<cTestKernel>(); }
    // Does nothing more when the test has already reset the kernel itself.
    void cleanup() { mKernel.reset(); }

    void paths_data();
    void paths();
    void patterns();
    void meteringPointsAndVisibility();
    void xmlWrittenAsRead_data();
    void xmlWrittenAsRead();
    void chromaticXmlInWriterOrderOnly();

    void levelLinkedWhileVisible_data();
    void levelLinkedWhileVisible();
    void repeatedIdsStillLink();
    void failedAnswerDisables_data();
    void failedAnswerDisables();
    void gainReductionOnOff();
    void gainReductionShortAnswer();

    void chromaticColours_data();
    void chromaticColours();
    void chromaticMinimumAndThresholds();

    void demoLevels_data();
    void demoLevels();

    void clipHeight_data();
    void clipHeight();
    void clipHeightFollows();
    void segments_data();
    void segments();
    void coverVertices_data();
    void coverVertices();
};

// Channel numbers count from 1 in the settings and from 0 in the path, so "5" becomes 4. A text
// that is no number is not rejected and gives -1. Channel types without a choice of metering point
// have a blank in its place, and the side is added only for types that have one: fx ignores
// "righths".
void tst_Meters::paths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("path");
    struct sRow
    {
        const char *kind, *settings, *path;
    };
    const sRow rows[] = {
        {"zknet_meter", "", "meter/postpre/ip/0"},
        {"zknet_meter", "channelNumber=\"5\" meterType=\"postdelay\"", "meter/postdelay/ip/4"},
        {"zknet_meter", "channelType=\"grp\" channelNumber=\"3\" meterType=\"postfad\"",
         "meter/postfad/grp/2"},
        {"zknet_meter",
         "channelType=\"staux\" channelNumber=\"2\" meterType=\"postpeq\" "
         "leftRightSource=\"righths\"",
         "meter/postpeq/staux/1/righths"},
        {"zknet_meter", "channelType=\"fxret\" channelNumber=\"1\"", "meter/ /fxret/0/lefths"},
        {"zknet_meter", "channelType=\"stzkfx\" channelNumber=\"2\" meterType=\"postfad\"",
         "meter/ /stzkfx/1/lefths"},
        {"zknet_meter", "channelType=\"fx\" channelNumber=\"4\" leftRightSource=\"righths\"",
         "meter/ /fx/3"},
        {"zknet_meter", "channelType=\"mon\" leftRightSource=\"righths\"", "meter/ /mon/0/righths"},
        // No DCA row: the first row; a point the channel does not offer: the first point.
        {"zknet_meter", "channelType=\"dca\" meterType=\"postfad\"", "meter/postpre/ip/0"},
        {"zknet_meter", "channelNumber=\"x\"", "meter/postpre/ip/-1"},
        {"tsl_zknet_meter", "channelType=\"zone\" channelNumber=\"4\" meterType=\"postlim\"",
         "meter/postlim/zone/3"},
        {"tsl_zknet_meter", "channelType=\"zone\" meterType=\"postpre\"", "meter/postpeq/zone/0"},
        {"tsl_zknet_meter", "channelType=\"ip\" channelNumber=\"12\" meterType=\"postcomp\"",
         "meter/postcomp/ip/11"},
        {"zknet_chrom_meter", "channelType=\"stmtx\" channelNumber=\"2\" meterType=\"postgeq\"",
         "meter/postgeq/stmtx/1/lefths"},
        {"zknet_chrom_meter", "channelType=\"zkfxret\" channelNumber=\"3\"",
         "meter/ /zkfxret/2/lefths"},
        {"tsl_zknet_chrom_meter", "channelType=\"zone\" channelNumber=\"2\" meterType=\"postfad\"",
         "meter/postfad/zone/1"},
        {"zknet_grmeter", "", "grmeter/comp/ip/0"},
        {"zknet_grmeter", "meterType=\"gate\" channelType=\"stgrp\" channelNumber=\"3\"",
         "grmeter/gate/stgrp/2"},
        {"zknet_grmeter", "meterType=\"limiter\" channelType=\"mon\"", "grmeter/comp/ip/0"},
        {"tsl_zknet_grmeter", "", "grmeter/comp/ip/0"},
        {"tsl_zknet_grmeter", "meterType=\"limiter\" channelType=\"zone\" channelNumber=\"4\"",
         "grmeter/limiter/zone/3"},
    };
    // The row is named by kind and settings together, so a failure shows the exact input; the kind
    // alone would repeat.
    for (const sRow &row : rows)
        QTest::addRow("%s %s", row.kind, row.settings) << row.kind << row.settings << row.path;
}

void tst_Meters::paths()
{
    QFETCH(QString, kind);
    QFETCH(QString, settings);
    QFETCH(QString, path);
    auto widget = MakeVariant(kind, 1, mConfig);
    // Guards the table itself, since MakeVariant returns a widget even for a kind it does not
    // know.
    QCOMPARE(widget->GetType(), kind);
    // The attributes are read on top of the defaults, so whatever a row leaves out keeps its
    // default: a row with no settings gives channel index 0 of "ip".
    ReadAttributes(*widget, settings);
    QCOMPARE(QString::fromStdString(PathOf(*widget)), path);
}

void tst_Meters::patterns()
{
    struct sCase
    {
        const char *kind;
        size_t count;
        const char *first, *last;
    };
    // The counts and the first and last pattern pin both the size and the order of each list.
    // Adding a channel type or a metering point to a widget means changing its row here.
    const sCase cases[] = {
        {"zknet_meter", 75, "meter/postpre/ip/\\d+", "meter/ /mon/\\d+/righths"},
        {"tsl_zknet_meter", 11, "meter/postpre/ip/\\d+", "meter/postlim/zone/\\d+"},
        {"zknet_chrom_meter", 75, "meter/postpre/ip/\\d+", "meter/ /mon/\\d+/righths"},
        {"tsl_zknet_chrom_meter", 11, "meter/postpre/ip/\\d+", "meter/postlim/zone/\\d+"},
        {"zknet_grmeter", 16, "grmeter/comp/ip/\\d+", "grmeter/gate/stmtx/\\d+"},
        {"tsl_zknet_grmeter", 6, "grmeter/comp/ip/\\d+", "grmeter/limiter/zone/\\d+"},
    };
    for (const sCase &c : cases) {
        auto widget = MakeVariant(c.kind, 1, mConfig);
        const std::list<std::string> patterns = widget->GetParameterPathPatterns();
        QCOMPARE(patterns.size(), c.count);
        QCOMPARE(patterns.front(), std::string(c.first));
        QCOMPARE(patterns.back(), std::string(c.last));
        // Every path the widget can build matches one of its patterns.
        const QRegularExpression any("^(" + QString::fromStdString([&] {
                                         // Joins the patterns with "|" inside "^(...)$", so the
                                         // whole path must match one of them and a partial match
                                         // is not enough. The path tried is the one of the default
                                         // settings.
                                         std::string all;
                                         for (const std::string &p : patterns)
                                             all += (all.empty() ? "" : "|") + p;
                                         return all;
                                     }())
                                     + ")$");
        QVERIFY(any.match(QString::fromStdString(PathOf(*widget))).hasMatch());
    }
    // The monitor gives exactly the two blank-tap patterns.
    cKorvoMeter korvo(1, mConfig);
    // Collected in the order the widget lists them, so the comparison below also fixes left before
    // right.
    QStringList monitor;
    for (const std::string &p : korvo.GetParameterPathPatterns()) {
        if (QString::fromStdString(p).contains("/mon/"))
            monitor << QString::fromStdString(p);
    }
    QCOMPARE(monitor, (QStringList {"meter/ /mon/\\d+/lefths", "meter/ /mon/\\d+/righths"}));
}

void tst_Meters::meteringPointsAndVisibility()
{
    // A fresh Tessel meter offers four metering points; changing to the zone channel rebuilds the
    // list with five.
    cTesselMeter tessel(1, mConfig);
    QCOMPARE(tessel.GetMeterTypeProperty()->comboValues().size(), 4);
    tessel.GetChannelTypeProperty()->SetComboIndex(1, false); // "Zone"
    QCOMPARE(tessel.GetMeterTypeProperty()->comboValues(),
             (QStringList {"Post PEQ", "Post GEQ", "Post Compressor", "Post Fader",
                           "Post Full Range Limiter"}));
    // The keys run parallel to the shown texts: the last text is "Post Full Range Limiter" and the
    // last key, used in the path, is "postlim".
    QCOMPARE(tessel.GetMeterTypeKeys().last(), "postlim");
    QVERIFY(!tessel.GetSourceProperty()->visible());

    cKorvoMeter korvo(2, mConfig);
    QVERIFY(!korvo.GetSourceProperty()->visible());
    QVERIFY(korvo.GetMeterTypeProperty()->visible());
    korvo.GetChannelTypeProperty()->SetComboIndex(4, false); // "Stereo Aux"
    QVERIFY(korvo.GetSourceProperty()->visible());
    QVERIFY(korvo.GetMeterTypeProperty()->visible());
    // Chooses a later metering point on purpose. The next channel type has just one key, so index
    // 5 would be out of range there, and the last check of this test shows it went back to 0.
    korvo.GetMeterTypeProperty()->SetComboIndex(5, false);
    korvo.GetChannelTypeProperty()->SetComboIndex(12, false); // "YFX Rtn (Korvo)"
    QVERIFY(korvo.GetSourceProperty()->visible());
    QVERIFY(!korvo.GetMeterTypeProperty()->visible());
    QCOMPARE(korvo.GetMeterTypeKeys(), QStringList {" "});
    QCOMPARE(korvo.GetMeterTypeProperty()->GetComboIndex(), 0);
}

// The chromatic row lists each threshold directly before its colour and the levels in rising
// order, because the reader takes them in that order only.
void tst_Meters::xmlWrittenAsRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("settings");
    QTest::newRow("bar") << "zknet_meter"
                         << "textLabel=\"In 5\" meterType=\"postpeq\" channelType=\"staux\" "
                            "channelNumber=\"5\" meterRadius=\"0.35\" textFont=\"lato\" "
                            "textColour=\"#ff0000\" leftRightSource=\"righths\" "
                            "onImageResourceId=\"bar_pic\" showMeterScale=\"off\" "
                            "orientation=\"horizontal\"";
    QTest::newRow("chromatic")
        << "tsl_zknet_chrom_meter"
        << "textLabel=\"Z\" meterType=\"postlim\" channelType=\"zone\" channelNumber=\"7\" "
           "meterRadius=\"0.1\" textFont=\"lato\" textColour=\"#00ff00\" "
           "leftRightSource=\"lefths\" threshold_1=\"10\" color_1=\"#010203\" threshold_2=\"1\" "
           "color_2=\"#020304\" threshold_3=\"-2\" color_3=\"#030405\" threshold_4=\"-3\" "
           "color_4=\"#040506\" threshold_5=\"-4\" color_5=\"#050607\" threshold_6=\"-5\" "
           "color_6=\"#060708\" onImageResourceId=\"_basic\"";
    QTest::newRow("gain reduction")
        << "tsl_zknet_grmeter"
        << "textLabel=\"Lim\" meterType=\"limiter\" channelType=\"zone\" channelNumber=\"3\" "
           "onImageResourceId=\"gr_pic\" meterRadius=\"0.5\" textFont=\"lato\" "
           "showMeterScale=\"off\" textColour=\"#0000ff\" orientation=\"horizontal\"";
}

// Checks a round trip: settings are read into a widget, written out and compared one by one.
// Attributes the widget writes beyond those in the row are not looked at, and neither is the order
// of writing.
void tst_Meters::xmlWrittenAsRead()
{
    QFETCH(QString, kind);
    QFETCH(QString, settings);
    auto widget = MakeVariant(kind, 3, mConfig);
    ReadAttributes(*widget, settings);
    const QXmlStreamAttributes written = WrittenAttributes(*widget);
    // Wraps the bare attributes in a throwaway element so that the expected values pass through
    // the same XML parser as the written ones.
    QXmlStreamReader reader("<W " + settings + "/>");
    reader.readNextStartElement();
    for (const QXmlStreamAttribute &attribute : reader.attributes())
        QCOMPARE(written.value(attribute.name().toString()).toString(),
                 attribute.value().toString());
}

void tst_Meters::chromaticXmlInWriterOrderOnly()
{
    cKorvoChromatic lamp(4, mConfig);
    // Colour 1 before threshold 1: the threshold is not taken; a threshold of
    // level 3 before level 2 is done is not either.
    ReadAttributes(lamp,
                   "color_1=\"#112233\" threshold_1=\"5\" threshold_3=\"0\" "
                   "threshold_2=\"x\" color_2=\"#445566\"");
    // 12 is the default, which shows that the 5 was dropped.
    QCOMPARE(lamp.GetThresholdProperty(1)->GetIntValue(), 12);
    QCOMPARE(Hex(lamp.GetLevelColourProperty(1)->GetColour()), "#112233");
    // The default here is 3, so 0 shows that the threshold was taken and that "x" was read as 0.
    QCOMPARE(lamp.GetThresholdProperty(2)->GetIntValue(), 0);
    QCOMPARE(Hex(lamp.GetLevelColourProperty(2)->GetColour()), "#445566");
    // Still the default: the 0 given for level 3 came before level 2 and was skipped.
    QCOMPARE(lamp.GetThresholdProperty(3)->GetIntValue(), -20);
    QCOMPARE(lamp.GetResourceIds(), QStringList {"default_led_on_0"});
}

// One row for each of the six variants; failedAnswerDisables_data uses the same rows.
void tst_Meters::levelLinkedWhileVisible_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"zknet_meter", "tsl_zknet_meter", "zknet_chrom_meter",
                             "tsl_zknet_chrom_meter", "zknet_grmeter", "tsl_zknet_grmeter"})
        QTest::newRow(kind) << kind;
}

void tst_Meters::levelLinkedWhileVisible()
{
    QFETCH(QString, kind);
    // The kernel from init() has no dispatch thread and must be gone before sKernel starts its
    // own.
    mKernel.reset();
    sKernel k;
    auto widget = MakeVariant(kind, 7, mConfig);
    cZKNetMeterDriver *driver = LevelDriverOf(*widget);
    QCOMPARE(QString::fromLatin1(driver->GetName()), kind + "7");

    // The two families differ twice below: only the gain-reduction meter subscribes to the on/off
    // state, and only it keeps its level link when hidden here.
    const bool gainReduction = kind.contains("grmeter");
    // The gain-reduction meter takes its on/off state from the last entry.
    widget->NetObjectNamesAndParametersReceived(kOk, kLevelAndOnOff);
    QTRY_VERIFY(k.Settled());
    QVERIFY(!widget->disabled());
    QTRY_COMPARE(sKernel::Subscribers(*k.onOff).first, size_t(gainReduction ? 1 : 0));
    // One datagram subscription of the level.
    QTRY_COMPARE(sKernel::Subscribers(*k.level).first, size_t(1));
    QCOMPARE(sKernel::Subscribers(*k.level).second, size_t(1));

    // A reading of -6 dB below the reference arrives as raw -1536: 12 dB.
    k.PublishLevel(-1536);
    // The raw value is in 1/256 dB: -1536 / 256 = -6, and 18 on top gives 12. The value arrives
    // through the dispatch thread, so the test has to poll for it.
    QTRY_COMPARE(driver->GetValue(), 12.0f);
    QCOMPARE(widget->property("value").toFloat(), 12.0f);

    // Hidden: the level link goes; shown again: it comes back without a query.
    // (The gain-reduction meter changes its links on visibility only while
    // online, which a widget without a unit never is: that is tested against
    // the console emulator.)
    widget->SetIsVisible(false);
    // Waiting matters most for the gain-reduction meter: its expected count of 1 holds already, so
    // without this the next line would pass before a wrong withdrawal had happened.
    QTRY_VERIFY(k.Settled());
    QTRY_COMPARE(sKernel::Subscribers(*k.level).first, size_t(gainReduction ? 1 : 0));
    widget->SetIsVisible(true);
    QTRY_VERIFY(k.Settled());
    QTRY_COMPARE(sKernel::Subscribers(*k.level).first, size_t(1));

    // Going offline withdraws both kinds of link for every variant and forgets the names, so
    // nothing is left to link again from.
    widget->SetOffline();
    QTRY_VERIFY(k.Settled());
    QTRY_COMPARE(sKernel::Subscribers(*k.level).first, size_t(0));
    QTRY_COMPARE(sKernel::Subscribers(*k.onOff).first, size_t(0));
    QVERIFY(widget->GetLinkedNames().empty());
}

void tst_Meters::repeatedIdsStillLink()
{
    // Widget ids repeat across the layouts of a configuration: two meters of
    // one id each get a driver of their own, named as every console widget
    // names its drivers (the second one's id followed by ".2"), and both link.
    mKernel.reset();
    sKernel k;
    cKorvoMeter first(45, mConfig);
    cKorvoMeter second(45, mConfig);
    cKorvoGR third(45, mConfig);
    cKorvoGR fourth(45, mConfig);
    QCOMPARE(QString::fromLatin1(first.GetMeterDriver()->GetName()), "zknet_meter45");
    QCOMPARE(QString::fromLatin1(second.GetMeterDriver()->GetName()), "zknet_meter45.2");
    QCOMPARE(QString::fromLatin1(third.GetMeterDriver()->GetName()), "zknet_grmeter45");
    QCOMPARE(QString::fromLatin1(fourth.GetMeterDriver()->GetName()), "zknet_grmeter45.2");
    // The repeat number belongs to the widget's base name, so it stands before the "_OnOff"
    // suffix.
    QCOMPARE(QString::fromLatin1(fourth.GetOnOffDriver()->GetName()), "zknet_grmeter45.2_OnOff");
    for (cZKNetWidget *widget : std::initializer_list<cZKNetWidget *> {&first, &second})
        widget->NetObjectNamesAndParametersReceived(kOk, kLevelOnly);
    for (cZKNetWidget *widget : std::initializer_list<cZKNetWidget *> {&third, &fourth})
        widget->NetObjectNamesAndParametersReceived(kOk, kLevelAndOnOff);
    QTRY_VERIFY(k.Settled());
    // All four meters link the level, and only the two gain-reduction meters link the on/off
    // state.
    QTRY_COMPARE(sKernel::Subscribers(*k.level).first, size_t(4));
    QTRY_COMPARE(sKernel::Subscribers(*k.onOff).first, size_t(2));
    for (cZKNetWidget *widget :
         std::initializer_list<cZKNetWidget *> {&first, &second, &third, &fourth})
        QVERIFY(!widget->disabled());
}

void tst_Meters::failedAnswerDisables_data()
{
    levelLinkedWhileVisible_data();
}

void tst_Meters::failedAnswerDisables()
{
    QFETCH(QString, kind);
    mKernel.reset();
    sKernel k;
    auto widget = MakeVariant(kind, 8, mConfig);
    widget->NetObjectNamesAndParametersReceived(kOk, kLevelAndOnOff);
    QTRY_VERIFY(k.Settled());
    QTRY_COMPARE(sKernel::Subscribers(*k.level).first, size_t(1));
    // A failed answer withdraws the old link, forgets it and disables.
    widget->NetObjectNamesAndParametersReceived(kFailed, kLevelAndOnOff);
    QTRY_VERIFY(k.Settled());
    QTRY_COMPARE(sKernel::Subscribers(*k.level).first, size_t(0));
    QVERIFY(widget->disabled());
    QVERIFY(widget->GetLinkedNames().empty());
    // With the names forgotten, showing the widget again must not bring the old link back. The
    // count is 0 already, so the test lets the builder settle before it looks.
    widget->SetIsVisible(false);
    widget->SetIsVisible(true);
    QTRY_VERIFY(k.Settled());
    QCOMPARE(sKernel::Subscribers(*k.level).first, size_t(0));
    // The next good answer enables it again.
    widget->NetObjectNamesAndParametersReceived(kOk, kLevelAndOnOff);
    // Enabling happens within the call itself, so it is checked without waiting; only the link
    // takes time.
    QVERIFY(!widget->disabled());
    QTRY_VERIFY(k.Settled());
    QTRY_COMPARE(sKernel::Subscribers(*k.level).first, size_t(1));
}

void tst_Meters::gainReductionOnOff()
{
    mKernel.reset();
    sKernel k;
    cTesselGR meter(9, mConfig);
    ReadAttributes(meter, "meterType=\"limiter\"");
    QSignalSpy onChanges(&meter, &cZKNetGRMeterWidget::isOnChanged);
    QCOMPARE(QString::fromLatin1(meter.GetOnOffDriver()->GetName()), "tsl_zknet_grmeter9_OnOff");

    // Hidden when the answer comes: only the on/off state is linked, with a sync.
    meter.SetIsVisible(false);
    meter.NetObjectNamesAndParametersReceived(kOk, kLevelAndOnOff);
    QTRY_VERIFY(k.Settled());
    // One subscriber and no datagram: unlike the level, the on/off state is not subscribed as
    // datagrams.
    QTRY_COMPARE(sKernel::Subscribers(*k.onOff), std::make_pair(size_t(1), size_t(0)));
    QCOMPARE(sKernel::Subscribers(*k.level).first, size_t(0));
    QTRY_COMPARE(k.onOff->SyncUps().size(), size_t(1));

    // The limiter's parameter on means bypassed: shown as off; a compressor
    // shows it as it is.
    k.PublishOnOff(true);
    // The driver keeps the state as the console sent it. The inversion is applied only in the isOn
    // property, which is why the two disagree on the next line.
    QTRY_VERIFY(meter.GetOnOffDriver()->GetValue());
    QVERIFY(!meter.property("isOn").toBool());
    k.PublishOnOff(false);
    QTRY_VERIFY(meter.property("isOn").toBool());
    // Clears the signals of the two published states so that the count below covers the change of
    // meter type alone.
    onChanges.clear();
    // The console state is off at this point. The limiter showed that as on, and the compressor at
    // index 0 shows it as off, so isOn changes and must be signalled although nothing arrived from
    // the network.
    meter.GetMeterTypeProperty()->SetComboIndex(0, false);
    QCOMPARE(onChanges.size(), 1);
    QVERIFY(!meter.property("isOn").toBool());

    // The Korvo meter never inverts.
    cKorvoGR korvo(10, mConfig);
    // Sets the driver directly, with no link or message involved.
    korvo.GetOnOffDriver()->SetValueFromNetwork(true);
    QVERIFY(korvo.property("isOn").toBool());

    // Offline: the on/off link goes.
    meter.SetOffline();
    QTRY_VERIFY(k.Settled());
    QTRY_COMPARE(sKernel::Subscribers(*k.level).first, size_t(0));
    QTRY_COMPARE(sKernel::Subscribers(*k.onOff).first, size_t(0));
}

void tst_Meters::gainReductionShortAnswer()
{
    mKernel.reset();
    sKernel k;
    cKorvoGR meter(11, mConfig);
    meter.NetObjectNamesAndParametersReceived(kOk, kLevelAndOnOff);
    QTRY_VERIFY(k.Settled());
    QTRY_COMPARE(sKernel::Subscribers(*k.onOff).first, size_t(1));
    // Started only after the good answer has settled, so the messages counted below come from the
    // empty answer and what follows it.
    cTraceCapture trace;
    meter.NetObjectNamesAndParametersReceived(kOk, {});
    QTRY_VERIFY(k.Settled());
    // An empty answer gives one message, and it names the path that was asked for so that the
    // meter can be found.
    QCOMPARE(trace.Messages().size(), 1);
    QVERIFY2(trace.Messages().at(0).contains("grmeter/comp/ip/0"), qPrintable(trace.Text()));
    QVERIFY(meter.disabled());
    QVERIFY(meter.GetLinkedNames().empty());
    // The links of the earlier answer were withdrawn, and nothing new was made.
    QTRY_COMPARE(sKernel::Subscribers(*k.onOff).first, size_t(0));
    QCOMPARE(sKernel::Subscribers(*k.level).first, size_t(0));
    // Hiding, showing and going offline with no names left must cause no further message; the
    // count is still 1 at the end.
    meter.SetIsVisible(false);
    meter.SetIsVisible(true);
    meter.SetOffline();
    QTRY_VERIFY(k.Settled());
    QCOMPARE(trace.Messages().size(), 1);
}

void tst_Meters::chromaticColours_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<QString>("colour");
    // The factor is how far the level has climbed from the threshold it reached towards the next
    // higher one, so 0 gives the first colour and 1 the second.
    const auto blend = [](QRgb from, QRgb to, double f) {
        return Hex(cChannelColourHelper::BlendColours(QColor(from), QColor(to), f));
    };
    QTest::newRow("above level 1") << 30.0f << "#D35400";
    QTest::newRow("at level 1") << 12.0f << "#D35400";
    QTest::newRow("at level 2") << 3.0f << "#F1C40F";
    // Halfway between threshold 2 at 3 and threshold 1 at 12: (7.5 - 3) / 9 = 0.5.
    QTest::newRow("in level 2") << 7.5f << blend(0xF1C40F, 0xD35400, 0.5);
    // Level 4 runs from -40 to -20, so -30 is its middle.
    QTest::newRow("in level 4") << -30.0f << blend(0x16A085, 0x2ECC71, 0.5);
    // Level 6 runs from -78 to -50: (-64 + 78) / 28 = 0.5.
    QTest::newRow("in level 6") << -64.0f << blend(0x001326, 0x2471A3, 0.5);
    QTest::newRow("at level 6") << -78.0f << "#001326";
    QTest::newRow("below all") << -200.0f << "#001326";
    // Every comparison with NaN is false, so it reaches no threshold and gets the lowest colour.
    QTest::newRow("not a number") << std::nanf("") << "#001326";
}

void tst_Meters::chromaticColours()
{
    QFETCH(float, level);
    QFETCH(QString, colour);
    cTesselChromatic lamp(12, mConfig);
    // Until a first level arrives the lamp is light grey, which is none of the colours in the
    // table.
    QCOMPARE(Hex(lamp.meterColor()), Hex(QColor(Qt::lightGray)));
    QSignalSpy changes(&lamp, &cZKNetChromaticMeterWidget::meterColorChanged);
    lamp.GetMeterDriver()->SetValue(level);
    QCOMPARE(Hex(lamp.property("meterColor").value<QColor>()), colour);
    QCOMPARE(changes.size(), 1);
}

void tst_Meters::chromaticMinimumAndThresholds()
{
    cKorvoChromatic lamp(13, mConfig);
    QSignalSpy changes(&lamp, &cZKNetChromaticMeterWidget::meterColorChanged);
    lamp.GetMeterDriver()->SetValue(1.0f);
    QCOMPARE(changes.size(), 1);
    // Going online shows the minimum: the colour of level 6, signalled.
    lamp.SetOnline();
    QCOMPARE(Hex(lamp.meterColor()), "#001326");
    QCOMPARE(changes.size(), 2);

    // A changed threshold chooses again at once; thresholds out of order
    // still give the first level reached, blended towards the one before.
    lamp.GetMeterDriver()->SetValue(-10.0f);
    // Counted after the new level is set, so that only the signal of the threshold change is
    // measured.
    const int before = int(changes.size());
    // -10 now lies above threshold 1, so the top colour is shown unblended, although threshold 1
    // is below threshold 2.
    lamp.GetThresholdProperty(1)->SetIntValue(-15);
    QCOMPARE(changes.size(), before + 1);
    QCOMPARE(Hex(lamp.meterColor()), "#D35400");
    lamp.GetThresholdProperty(1)->SetIntValue(12);
    lamp.GetThresholdProperty(2)->SetIntValue(-20);
    lamp.GetThresholdProperty(3)->SetIntValue(-20);
    // Level 2 is reached at -20 and the one before it starts at 12, so the factor is (-10 + 20) /
    // (12 + 20) = 10 / 32.
    QCOMPARE(
        Hex(lamp.meterColor()),
        Hex(cChannelColourHelper::BlendColours(QColor(0xF1C40F), QColor(0xD35400), 10.0 / 32.0)));
    // An equal later threshold is never chosen.
    lamp.GetMeterDriver()->SetValue(-20.0f);
    // Thresholds 2 and 3 are both -20 and the search stops at level 2; exactly at the threshold
    // the blend factor is 0, which leaves its pure colour.
    QCOMPARE(Hex(lamp.meterColor()), "#F1C40F");

    // The radius is offered only for the plain lamp.
    QVERIFY(!lamp.GetRadiusProperty()->visible());
    lamp.GetOnImageProperty()->setStringValue("_basic");
    QVERIFY(lamp.GetRadiusProperty()->visible());
}

void tst_Meters::demoLevels_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<float>("low");
    QTest::addColumn<float>("high");
    QTest::newRow("bar") << "zknet_meter" << -23.0f << 10.0f;
    QTest::newRow("chromatic") << "tsl_zknet_chrom_meter" << -23.0f << 10.0f;
    QTest::newRow("gain reduction") << "zknet_grmeter" << 0.0f << 25.0f;
}

void tst_Meters::demoLevels()
{
    QFETCH(QString, kind);
    QFETCH(float, low);
    QFETCH(float, high);
    auto widget = MakeVariant(kind, 14, mConfig);
    widget->StartDemoMode();
    // The timer is reached as a child object of the widget, so the test depends on the timer
    // having the widget as its parent.
    auto *timer = widget->findChild<QTimer *>();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 20);
    timer->stop(); // the steps are driven here, not by the clock
    cZKNetMeterDriver *driver = LevelDriverOf(*widget);
    // A fixed seed makes the std::rand sequence the same in each run, so steps drawn from it
    // repeat as well.
    std::srand(28);
    float previous = driver->GetValue();
    float seenLow = previous, seenHigh = previous;
    // 5000 steps stand for 100 seconds at 20 ms each, enough for the walk to touch both limits.
    for (int step = 0; step < 5000; ++step) {
        // Invoked by name through the meta-object, because QTimer's timeout is a private signal.
        // The direct connection runs the step before the call returns.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
        const float now = driver->GetValue();
        QVERIFY2(now >= low && now <= high, qPrintable(QString::number(now)));
        QVERIFY(std::abs(now - previous) <= 5.0f);
        seenLow = std::min(seenLow, now);
        seenHigh = std::max(seenHigh, now);
        previous = now;
    }
    // The walk reaches both ends of its range.
    QCOMPARE(seenLow, low);
    QCOMPARE(seenHigh, high);
    // Visibility changes in demo mode leave the level alone.
    const float shown = driver->GetValue();
    widget->SetIsVisible(false);
    widget->SetIsVisible(true);
    QCOMPARE(driver->GetValue(), shown);
}

// The cover hides the part of the bar above the level: height * (max - current) / (max - min),
// held between 0 and the height. In the first row that is 200 * 6144 / 12288 = 100. Levels are in
// 1/256 dB, so the range -7680 to 4608 is -30 to 18 dB.
void tst_Meters::clipHeight_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("minDb");
    QTest::addColumn<int>("maxDb");
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("clip");
    QTest::newRow("halfway") << -1536 << -7680 << 4608 << 200.0f << 100.0f;
    QTest::newRow("at the top") << 4608 << -7680 << 4608 << 200.0f << 0.0f;
    QTest::newRow("above the top") << 9000 << -7680 << 4608 << 200.0f << 0.0f;
    QTest::newRow("at the bottom") << -7680 << -7680 << 4608 << 200.0f << 200.0f;
    QTest::newRow("below the bottom") << -30000 << -7680 << 4608 << 200.0f << 200.0f;
    // With a range of -40 to 18 dB, (18 + 11) / 58 = 0.5, and half of 290 is 145.
    QTest::newRow("bar meter -11 dB") << -11 * 256 << -40 * 256 << 18 * 256 << 290.0f << 145.0f;
    // An empty range would divide by zero, so the level is only compared with the limit: at or
    // above it nothing is covered, below it everything is.
    QTest::newRow("empty range, above") << 10 << 0 << 0 << 200.0f << 0.0f;
    QTest::newRow("empty range, below") << -10 << 0 << 0 << 200.0f << 200.0f;
    QTest::newRow("empty range, equal") << 0 << 0 << 0 << 200.0f << 0.0f;
    QTest::newRow("no height") << 0 << -7680 << 4608 << 0.0f << 0.0f;
}

void tst_Meters::clipHeight()
{
    QFETCH(int, current);
    QFETCH(int, minDb);
    QFETCH(int, maxDb);
    QFETCH(float, height);
    QFETCH(float, clip);
    QCOMPARE(cMeterClipItem::ClipHeightFor(current, minDb, maxDb, height), clip);

    cMeterClipItem item;
    item.setHeight(height);
    item.setMinDb(minDb);
    item.setMaxDb(maxDb);
    // Setting the range does not recompute the cover, so the last call must be a real change of
    // level; a row whose level equalled the stored one might otherwise show an old height.
    item.setCurrentDb(current == 0 ? 1 : 0); // a change, whatever the row
    item.setCurrentDb(current);
    QCOMPARE(item.clipHeight(), clip);
}

void tst_Meters::clipHeightFollows()
{
    cMeterClipItem item;
    QCOMPARE(item.minDb(), -7680);
    QCOMPARE(item.maxDb(), 4608);
    QCOMPARE(item.color(), QColor(Qt::white));
    item.setHeight(200);
    item.setCurrentDb(-1536);
    QCOMPARE(item.clipHeight(), 100.0f);
    // The range alone does not move the cover; the next level or height does.
    item.setMaxDb(-1536);
    QCOMPARE(item.clipHeight(), 100.0f);
    item.setHeight(100);
    QCOMPARE(item.clipHeight(), 0.0f);
    item.setMaxDb(4608);
    // A detour by one step makes the return to -1536 count as a change, which applies the restored
    // range: half of the height 100 is 50.
    item.setCurrentDb(-1537);
    item.setCurrentDb(-1536);
    QCOMPARE(item.clipHeight(), 50.0f);
    item.setRadius(-3);
    QCOMPARE(item.radius(), 0.0f);
}

void tst_Meters::segments_data()
{
    QTest::addColumn<float>("radius");
    QTest::addColumn<int>("segments");
    QTest::newRow("0.1") << 0.1f << 1;
    QTest::newRow("0.5") << 0.5f << 1;
    QTest::newRow("1") << 1.0f << 2;
    QTest::newRow("2") << 2.0f << 2;
    QTest::newRow("5") << 5.0f << 3;
    QTest::newRow("10") << 10.0f << 4;
    QTest::newRow("20") << 20.0f << 6;
    QTest::newRow("50") << 50.0f << 9;
    QTest::newRow("0.09: square") << 0.09f << 0;
    QTest::newRow("1e-6: square") << 1e-6f << 0;
    QTest::newRow("NaN: square") << std::nanf("") << 0;
    QTest::newRow("infinite: square") << INFINITY << 0;
}

void tst_Meters::segments()
{
    QFETCH(float, radius);
    QFETCH(int, segments);
    QCOMPARE(cMeterClipItem::SegmentsForRadius(radius), segments);
}

// Each of the four corners with n segments has n + 1 points, which gives 4 * n + 4 vertices;
// square corners need just 4.
void tst_Meters::coverVertices_data()
{
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("radius");
    QTest::addColumn<float>("clip");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("vertices");
    QTest::newRow("square") << 40.0f << 200.0f << 0.0f << 60.0f << false << 4;
    QTest::newRow("square inverted") << 40.0f << 200.0f << 0.0f << 30.0f << true << 4;
    QTest::newRow("round") << 40.0f << 200.0f << 8.0f << 60.0f << false << 4 * 4 + 4;
    QTest::newRow("round inverted") << 40.0f << 200.0f << 8.0f << 30.0f << true << 4 * 4 + 4;
    // The radius is cut to 20, half the width of 40, which takes 6 segments and so 28 vertices.
    QTest::newRow("radius cut to half the width")
        << 40.0f << 200.0f << 500.0f << 200.0f << false << 4 * 6 + 4;
    QTest::newRow("tiny radius") << 40.0f << 200.0f << 0.05f << 60.0f << false << 4;
    // Half of the width 0.1 is 0.05, which is under the smallest radius that is rounded, so the
    // cover ends up square.
    QTest::newRow("radius on a sliver") << 0.1f << 200.0f << 5.0f << 60.0f << false << 4;
    QTest::newRow("NaN radius") << 40.0f << 200.0f << std::nanf("") << 60.0f << false << 4;
    // The cut to half the width comes before the test for a finite radius, so an infinite radius
    // turns into 20 and is rounded, while NaN stays square.
    QTest::newRow("infinite radius") << 40.0f << 200.0f << INFINITY << 60.0f << true << 4 * 6 + 4;
}

void tst_Meters::coverVertices()
{
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(float, radius);
    QFETCH(float, clip);
    QFETCH(bool, inverted);
    QFETCH(int, vertices);
    // Starts with 3 vertices, a number no row expects, so BuildGeometry has to allocate the right
    // count itself.
    QSGGeometry geometry(QSGGeometry::defaultAttributes_Point2D(), 3);
    cMeterClipItem::BuildGeometry(geometry, width, height, radius, clip, inverted);
    QCOMPARE(geometry.vertexCount(), vertices);
    // Fetched only after the build, because allocating vertices replaces the buffer the pointer
    // refers to.
    const QSGGeometry::Point2D *v = geometry.vertexDataAsPoint2D();
    // The band hangs from the top, or with inversion stands on the bottom: height 200 and clip 30
    // give 170 to 200.
    const float top = inverted ? height - clip : 0.0f;
    const float bottom = inverted ? height : clip;
    // Each extreme starts at the opposite end, so the first vertices replace it and a cover that
    // is too small shows up below.
    float minY = height, maxY = 0, minX = width, maxX = 0;
    for (int i = 0; i < vertices; ++i) {
        QVERIFY2(std::isfinite(v[i].x) && std::isfinite(v[i].y), qPrintable(QString::number(i)));
        QVERIFY(v[i].x >= 0 && v[i].x <= width);
        // The small tolerance allows for float rounding in the corner points.
        QVERIFY2(v[i].y >= top - 1e-3f && v[i].y <= bottom + 1e-3f,
                 qPrintable(QString("%1: %2").arg(i).arg(v[i].y)));
        minY = std::min(minY, v[i].y);
        maxY = std::max(maxY, v[i].y);
        minX = std::min(minX, v[i].x);
        maxX = std::max(maxX, v[i].x);
    }
    // The cover spans the clip band and the full width.
    QCOMPARE(minY, top);
    QCOMPARE(maxY, bottom);
    QCOMPARE(minX, 0.0f);
    QCOMPARE(maxX, width);
    if (vertices > 4) {
        // The strip starts on the top edge inside the corner radius.
        const float r = std::min({radius, width / 2, height / 2});
        QCOMPARE(v[0].x, r);
        QCOMPARE(v[1].x, width - r);
    }
}

// Supplies main() with an application object. The .moc file has to be included after the class,
// because its Q_OBJECT stands in a source file and not in a header.
QTEST_MAIN(tst_Meters)
#include "tst_meters.moc"
