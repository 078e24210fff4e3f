/*
 * Tests console-linked text widgets of two families, selected throughout by a `tessel` flag. The
 * earlier tests need at most a cUnitsConfig: they feed attributes to a widget, or call it
 * directly, and compare what it reports or writes. The later ones run an sKernel and follow one
 * path: read the settings, go online, hand over an answer of object names and parameters, wait
 * until the console object has subscribers, publish a value and compare the text. Links are made
 * and dropped asynchronously, hence the QTRY_ waits between steps. Each test builds its own
 * objects and shares no state with the others.
 */
#include "../support/ConsoleWidgetFixture.h"
#include "IntProperty.h"
#include "PlaybackNetObjects.h"
#include "TraceCapture.h"
#include "ZKNetMessageData.h"
#include "ZKNetStringDriver.h"
#include "ZKNetTextWidgetFamilies.h"
#include "ZKNetUBYTEDriver.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

#include <memory>

using namespace ConsoleWidgetFixture;

namespace {

// Both factories return the base cWidget, so the cast relies on each of them making a
// cZKNetTextWidget. The caller owns the result. The default id of 12 matters: the expected driver
// names and trace lines further down contain it.
std::unique_ptr<cZKNetTextWidget> MakeText(bool tessel, const cConfigBase &config, int id = 12)
{
    cWidget *widget = tessel ? cZKNetTextWidgetTessel::Create(id, nullptr, config)
                             : cZKNetTextWidgetKorvo::Create(id, nullptr, config);
    auto *text = static_cast<cZKNetTextWidget *>(widget);
    text->SetUnitId(0);
    return std::unique_ptr<cZKNetTextWidget>(text);
}

// The two-argument arg() fills both places in one pass, so a percent sign inside the attributes is
// not taken for another placeholder. The caller's attributes come after "unitId", the last of the
// fixed ones.
QString Element(bool tessel, const QString &attributes)
{
    return QStringLiteral("<Widget id=\"12\" type=\"%1\" x=\"0.1\" y=\"0.1\" width=\"0.2\" "
                          "height=\"0.1\" unitId=\"0\" %2/>")
        .arg(tessel ? QStringLiteral("tsl_zknet_text") : QStringLiteral("zknet_text"), attributes);
}

// Big-endian: the high byte goes first. Word(31872), which is 0x7C80, gives {0x7C, 0x80}.
tBytes Word(UWORD value)
{
    return tBytes {UBYTE(value >> 8), UBYTE(value & 0xFF)};
}

// A status report of a playback channel, as the unit sends it.
tBytes StatusPayload(int track, int channel, int state, const QString &name)
{
    // The order of the writes is the layout of the report: track as a word, channel and state as
    // one byte each, then the name. The casts cut off whatever does not fit, so channel and state
    // must stay within 0 to 255.
    cZKNetMessage message;
    cMessageDataWriter writer(message, 256);
    writer.WriteUWORD(UWORD(track));
    writer.WriteUBYTE(UBYTE(channel));
    writer.WriteUBYTE(UBYTE(state));
    writer.WriteQString(name);
    return PayloadOf(message);
}

} // namespace

// The console-linked text widgets of both families: their settings and XML,
// the paths they ask for, and, against the kernel in the process, the links
// their answers make and the texts that follow the console.
class tst_ZKNetText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order they are declared. A slot whose name ends in _data is
    // not a test of its own; it runs first and fills the table of the test with the same base
    // name, so the two names must change together.
    void defaults();
    void xmlReadAndWrittenBack_data();
    void xmlReadAndWrittenBack();
    void parameterPaths_data();
    void parameterPaths();
    void patterns();
    void levelTexts_data();
    void levelTexts();
    void visibility_data();
    void visibility();
    void textsFollowTheConsole_data();
    void textsFollowTheConsole();
    void oneEntryLinksBothToTheSameParameter();
    void shortAnswersDisable_data();
    void shortAnswersDisable();
    void relinkingLeavesNoSubscription();
    void offlineEmptiesANameButKeepsALevel();
    void playingTrack();
};

// Looks at a widget straight from its factory, before any XML is read and without a kernel. The
// families differ in the captions of the same settings, such as "Scene Number" against "Preset
// Number", and in the playback channel, which is asked of the Tessel class alone.
void tst_ZKNetText::defaults()
{
    cUnitsConfig config;
    for (const bool tessel : {false, true}) {
        auto widget = MakeText(tessel, config);
        QCOMPARE(widget->GetChannelTypeProperty()->stringValue(),
                 tessel ? QStringLiteral("Control Group") : QStringLiteral("DCA"));
        QCOMPARE(widget->GetFunctionProperty()->stringValue(), QStringLiteral("Channel Name"));
        QCOMPARE(widget->GetLevelTypeProperty()->stringValue(),
                 tessel ? QStringLiteral("Level") : QStringLiteral("Main Level"));
        QCOMPARE(widget->GetSceneNumberProperty()->name(),
                 tessel ? QStringLiteral("Preset Number") : QStringLiteral("Scene Number"));
        if (tessel) {
            // The cast holds only because MakeText was called with tessel set; the playback
            // channel is not reached through the common base here.
            auto *t = static_cast<cZKNetTextWidgetTessel *>(widget.get());
            QCOMPARE(t->GetPlaybackChannelProperty()->stringValue(), QStringLiteral("Mono 1"));
        }
        QCOMPARE(widget->text(), QString());
        QCOMPARE(widget->channelColour(), QStringLiteral("darkgrey"));
        QVERIFY(widget->property("showChannelColour").toBool());
        // These equal the values of Qt::AlignHCenter and Qt::AlignVCenter, in line with the
        // "center" that the "defaults" row of the XML test expects for both directions.
        QCOMPARE(widget->textAlignment(), 4);
        QCOMPARE(widget->textVerticalAlignment(), 128);
        QCOMPARE(widget->exampleText(), QStringLiteral("Example"));
        QCOMPARE(widget->backgroundColour(), QStringLiteral("#00ffffff"));
        // Drivers come into being when a widget goes online, so a new one has neither.
        QVERIFY(!widget->GetTextDriver() && !widget->GetColourDriver());
        // The settings are filed for an editor in their fixed order.
        QCOMPARE(widget->GetPropertyCategory(ePropertyCategory::Function).size(), tessel ? 8 : 7);
        QCOMPARE(widget->GetPropertyCategory(ePropertyCategory::Appearance).first()->name(),
                 QStringLiteral("Margin"));
    }
}

// Each row pairs the attributes read with the complete list expected back, in the order of
// writing. In "odd values" the key "IP" is not "ip", so the channel type becomes "dca"; the number
// "abc" becomes 0; "middle" gives "left", the first row, and not the default "center"; and the
// font size 500 comes back as 200.
void tst_ZKNetText::xmlReadAndWrittenBack_data()
{
    QTest::addColumn<bool>("tessel");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("written"); // the widget's own attributes, after "unitId"

    // With nothing to read, the full list is still written: settings left at their defaults are
    // not skipped.
    QTest::newRow("defaults")
        << false << ""
        << "channelType=\"dca\" channelNumber=\"1\" showBorderColour=\"on\" textColour=\"#000000\" "
           "textFont=\"lato\" backgroundColour=\"#00ffffff\" function=\"channelname\" "
           "destChannelType=\"dca\" destChannelNumber=\"1\" levelType=\"mainlevel\" "
           "sceneNumber=\"1\" exampleText=\"Example\" textAlignment=\"center\" "
           "textVerticalAlignment=\"center\" borderColour=\"#00ffffff\" radius=\"0\" "
           "scaleMode=\"scaled\" wrapMode=\"noWrap\" fontSize=\"20\" borderSize=\"1\" "
           "fixedBorderSize=\"1\" margin=\"0.05\"";
    // Every attribute differs from its default, so one that was not read would show up. Only the
    // text colour comes back in another form: the name "red" is written as "#ff0000". A colour
    // with transparency keeps its alpha digits in front, as in "#80102030".
    QTest::newRow("everything")
        << false
        << "channelType=\"mtx\" channelNumber=\"7\" showBorderColour=\"off\" textColour=\"red\" "
           "textFont=\"bree\" backgroundColour=\"#80102030\" function=\"channellevel\" "
           "destChannelType=\"aux\" destChannelNumber=\"3\" levelType=\"sendlevel\" "
           "sceneNumber=\"9\" exampleText=\"Vox\" textAlignment=\"right\" "
           "textVerticalAlignment=\"bottom\" borderColour=\"#00ff00\" radius=\"0.125\" "
           "scaleMode=\"fixed\" wrapMode=\"wordWrap\" fontSize=\"33.5\" borderSize=\"2\" "
           "fixedBorderSize=\"4\" margin=\"0.1\""
        << "channelType=\"mtx\" channelNumber=\"7\" showBorderColour=\"off\" "
           "textColour=\"#ff0000\" "
           "textFont=\"bree\" backgroundColour=\"#80102030\" function=\"channellevel\" "
           "destChannelType=\"aux\" destChannelNumber=\"3\" levelType=\"sendlevel\" "
           "sceneNumber=\"9\" exampleText=\"Vox\" textAlignment=\"right\" "
           "textVerticalAlignment=\"bottom\" borderColour=\"#00ff00\" radius=\"0.125\" "
           "scaleMode=\"fixed\" wrapMode=\"wordWrap\" fontSize=\"33.5\" borderSize=\"2\" "
           "fixedBorderSize=\"4\" margin=\"0.1\"";
    // Keys outside the tables select the first row; numbers are stored as they come.
    QTest::newRow("odd values")
        << false
        << "channelType=\"IP\" function=\"volume\" textAlignment=\"middle\" scaleMode=\"\" "
           "channelNumber=\"abc\" sceneNumber=\"4000\" radius=\"x\" fontSize=\"500\" "
           "textColour=\"notacolour\""
        << "channelType=\"dca\" channelNumber=\"0\" showBorderColour=\"on\" textColour=\"#000000\" "
           "textFont=\"lato\" backgroundColour=\"#00ffffff\" function=\"channelname\" "
           "destChannelType=\"dca\" destChannelNumber=\"1\" levelType=\"mainlevel\" "
           "sceneNumber=\"4000\" exampleText=\"Example\" textAlignment=\"left\" "
           "textVerticalAlignment=\"center\" borderColour=\"#00ffffff\" radius=\"0\" "
           "scaleMode=\"scaled\" wrapMode=\"noWrap\" fontSize=\"200\" borderSize=\"1\" "
           "fixedBorderSize=\"1\" margin=\"0.05\"";
    // The source type "zone" must not spill over to the destination type, which stays
    // "controlgrp". The playback channel is written last, after the margin that ends the list of
    // the other family.
    QTest::newRow("tessel playback stereo")
        << true << "function=\"playback\" playbackChannel=\"stereo\" channelType=\"zone\""
        << "channelType=\"zone\" channelNumber=\"1\" showBorderColour=\"on\" "
           "textColour=\"#000000\" textFont=\"lato\" backgroundColour=\"#00ffffff\" "
           "function=\"playback\" destChannelType=\"controlgrp\" destChannelNumber=\"1\" "
           "levelType=\"mainlevel\" sceneNumber=\"1\" exampleText=\"Example\" "
           "textAlignment=\"center\" textVerticalAlignment=\"center\" "
           "borderColour=\"#00ffffff\" radius=\"0\" scaleMode=\"scaled\" wrapMode=\"noWrap\" "
           "fontSize=\"20\" borderSize=\"1\" fixedBorderSize=\"1\" margin=\"0.05\" "
           "playbackChannel=\"stereo\"";
    // A playback channel key that is not one of the three keeps the choice.
    QTest::newRow("tessel playback channel both")
        << true << "playbackChannel=\"right\" playbackChannel=\"both\" function=\"dca\""
        << "channelType=\"controlgrp\" channelNumber=\"1\" showBorderColour=\"on\" "
           "textColour=\"#000000\" textFont=\"lato\" backgroundColour=\"#00ffffff\" "
           "function=\"channelname\" destChannelType=\"controlgrp\" destChannelNumber=\"1\" "
           "levelType=\"mainlevel\" sceneNumber=\"1\" exampleText=\"Example\" "
           "textAlignment=\"center\" textVerticalAlignment=\"center\" "
           "borderColour=\"#00ffffff\" radius=\"0\" scaleMode=\"scaled\" wrapMode=\"noWrap\" "
           "fontSize=\"20\" borderSize=\"1\" fixedBorderSize=\"1\" margin=\"0.05\" "
           "playbackChannel=\"right\"";
}

void tst_ZKNetText::xmlReadAndWrittenBack()
{
    QFETCH(bool, tessel);
    QFETCH(QString, attributes);
    QFETCH(QString, written);

    cUnitsConfig config;
    auto widget = MakeText(tessel, config);
    QString element = Element(tessel, attributes);
    // A repeated attribute is not well-formed XML; the row means two elements.
    if (attributes.contains(QStringLiteral("playbackChannel=\"right\" playbackChannel"))) {
        // The first read moves the choice from its default to "right". The second then offers
        // "both", which is no valid key, so finding "right" in the output shows that the earlier
        // choice survived and was not reset to the default.
        ReadInto(*widget, Element(tessel, QStringLiteral("playbackChannel=\"right\"")));
        element = Element(tessel, QStringLiteral("playbackChannel=\"both\" function=\"dca\""));
    }
    ReadInto(*widget, element);
    const QString text = Written(*widget);
    // The comparison starts at "unitId", so the id, type and geometry in front of it are not
    // checked here. Everything after it must match to the last character, including the order of
    // the attributes.
    const QString tail = QStringLiteral("unitId=\"0\" ") + written + QStringLiteral("/>");
    QVERIFY2(text.endsWith(tail), qPrintable(text));

    // What was written reads back to the same.
    auto second = MakeText(tessel, config);
    ReadInto(*second, text);
    QCOMPARE(Written(*second), text);
}

// Numbers are 1-based in the settings and 0-based in the paths, so channel 1 ends in "/0".
// Settings that a row leaves out keep their defaults, which is why the last row gets a
// "channelname" path without naming a function.
void tst_ZKNetText::parameterPaths_data()
{
    QTest::addColumn<bool>("tessel");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("path");

    QTest::newRow("first input's name")
        << false << "function=\"channelname\" channelType=\"ip\" channelNumber=\"1\""
        << "channelname/ip/0";
    // The source comes before the destination, and both numbers drop by one: "ip" 2 and "mtx" 4
    // become "ip/1/mtx/3".
    QTest::newRow("send level")
        << false
        << "function=\"channellevel\" levelType=\"sendlevel\" channelType=\"ip\" "
           "channelNumber=\"2\" destChannelType=\"mtx\" destChannelNumber=\"4\""
        << "channellevel/sendlevel/ip/1/mtx/3";
    // The same destination as in the row above, but a main level has none, so it must stay out of
    // the path.
    QTest::newRow("main level")
        << false
        << "function=\"channellevel\" levelType=\"mainlevel\" channelType=\"ip\" "
           "channelNumber=\"2\" destChannelType=\"mtx\" destChannelNumber=\"4\""
        << "channellevel/mainlevel/ip/1";
    QTest::newRow("scene") << false << "function=\"scenename\" sceneNumber=\"5\""
                           << "scenename/4";
    QTest::newRow("tessel preset") << true << "function=\"scenename\" sceneNumber=\"3\""
                                   << "scenename/2";
    // The chosen playback channel is not part of the path. It is applied later, when the reports
    // arrive, as playingTrack() shows.
    QTest::newRow("tessel playing track")
        << true << "function=\"playback\" playbackChannel=\"stereo\""
        << "playback";
    // "abc" is stored as 0, and one less gives -1. Such a path matches none of the patterns, since
    // their \d+ takes no minus sign.
    QTest::newRow("not a number")
        << false << "function=\"channelname\" channelType=\"ip\" channelNumber=\"abc\""
        << "channelname/ip/-1";
    // One below the smallest 32-bit int does not fit into an int, so this result needs the
    // subtraction to be done in a wider type.
    QTest::newRow("smallest int") << false << "channelType=\"ip\" channelNumber=\"-2147483648\""
                                  << "channelname/ip/-2147483649";
}

// The path depends on the settings alone: no kernel runs and the widget never goes online.
void tst_ZKNetText::parameterPaths()
{
    QFETCH(bool, tessel);
    QFETCH(QString, attributes);
    QFETCH(QString, path);

    cUnitsConfig config;
    auto widget = MakeText(tessel, config);
    ReadInto(*widget, Element(tessel, attributes));
    QCOMPARE(QString::fromStdString(widget->BuildParameterPath()), path);
}

// Checks the list of patterns itself first, then that the paths and the patterns agree. A new
// channel type or function changes the counts and positions expected here.
void tst_ZKNetText::patterns()
{
    cUnitsConfig config;
    auto korvo = MakeText(false, config);
    auto tessel = MakeText(true, config);
    const std::list<std::string> k = korvo->GetParameterPathPatterns();
    // With 14 channel types there are 14 name patterns, 14 main levels, 14 * 14 = 196 send levels
    // and one scene: 14 + 14 + 196 + 1 = 225. The groups therefore start at positions 0, 14, 28
    // and 224, which the checks below rely on.
    QCOMPARE(k.size(), size_t(225));
    QCOMPARE(k.front(), std::string("channelname/dca/\\d+"));
    QCOMPARE(*std::next(k.begin(), 13), std::string("channelname/zkfxret/\\d+"));
    QCOMPARE(*std::next(k.begin(), 14), std::string("channellevel/mainlevel/dca/\\d+"));
    QCOMPARE(*std::next(k.begin(), 28), std::string("channellevel/sendlevel/dca/\\d+/dca/\\d+"));
    QCOMPARE(*std::next(k.begin(), 223),
             std::string("channellevel/sendlevel/zkfxret/\\d+/zkfxret/\\d+"));
    QCOMPARE(k.back(), std::string("scenename/\\d+"));

    const std::list<std::string> t = tessel->GetParameterPathPatterns();
    // Three types give 3 names, 3 main levels, 3 * 3 send levels, the scene and the playback path,
    // 17 in all. The order counts as well: in the send levels the destination type changes
    // fastest.
    const std::list<std::string> expected {"channelname/controlgrp/\\d+",
                                           "channelname/ip/\\d+",
                                           "channelname/zone/\\d+",
                                           "channellevel/mainlevel/controlgrp/\\d+",
                                           "channellevel/mainlevel/ip/\\d+",
                                           "channellevel/mainlevel/zone/\\d+",
                                           "channellevel/sendlevel/controlgrp/\\d+/controlgrp/\\d+",
                                           "channellevel/sendlevel/controlgrp/\\d+/ip/\\d+",
                                           "channellevel/sendlevel/controlgrp/\\d+/zone/\\d+",
                                           "channellevel/sendlevel/ip/\\d+/controlgrp/\\d+",
                                           "channellevel/sendlevel/ip/\\d+/ip/\\d+",
                                           "channellevel/sendlevel/ip/\\d+/zone/\\d+",
                                           "channellevel/sendlevel/zone/\\d+/controlgrp/\\d+",
                                           "channellevel/sendlevel/zone/\\d+/ip/\\d+",
                                           "channellevel/sendlevel/zone/\\d+/zone/\\d+",
                                           "scenename/\\d+",
                                           "playback"};
    QCOMPARE(t, expected);

    // Every path a widget builds from numbers of at least 1 matches one pattern.
    for (cZKNetTextWidget *widget : {korvo.get(), tessel.get()}) {
        // Compiled once per widget and then tried on each path. Anchoring makes a pattern cover
        // the whole path; a plain search would also accept a path with extra text before or after
        // the match.
        QList<QRegularExpression> compiled;
        for (const std::string &pattern : widget->GetParameterPathPatterns())
            compiled.append(QRegularExpression(
                QRegularExpression::anchoredPattern(QString::fromStdString(pattern))));
        const int functions = int(widget->GetFunctions().size());
        const int types = int(widget->GetChannelTypes().size());
        for (int f = 0; f < functions; ++f) {
            // Both level types are tried for functions that have no level too: a setting the
            // function does not use must not change the number of matches.
            for (int level = 0; level < 2; ++level) {
                for (int type = 0; type < types; ++type) {
                    widget->GetFunctionProperty()->SetComboIndex(f, false);
                    widget->GetLevelTypeProperty()->SetComboIndex(level, false);
                    widget->GetChannelTypeProperty()->SetComboIndex(type, false);
                    // Runs through the types backwards, so that source and destination mostly
                    // differ. With three types the pairs are 0 and 2, 1 and 1, 2 and 0.
                    widget->GetDestChannelTypeProperty()->SetComboIndex(types - 1 - type, false);
                    // Gives 1, 38, 75 and so on, which turn into 0, 37 and 74 in the path, so \d+
                    // meets numbers of different lengths. None is below 1, which would put a minus
                    // sign into the path.
                    widget->GetChannelNumberProperty()->SetIntValue(1 + type * 37);
                    const QString path = QString::fromStdString(widget->BuildParameterPath());
                    int matches = 0;
                    for (const QRegularExpression &re : qAsConst(compiled))
                        matches += re.match(path).hasMatch() ? 1 : 0;
                    // Exactly one: no match would leave a path without a pattern, and two would
                    // make the patterns ambiguous.
                    QVERIFY2(matches == 1, qPrintable(path));
                }
            }
        }
    }
}

// The level is (word - 32768) / 256 in dB, shown with one decimal. For the word 31872, which is
// 32768 - 896, that is -896 / 256 = -3.5.
void tst_ZKNetText::levelTexts_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("text"); // null: unchanged

    // Zero is a case of its own; the formula would give -128.0 dB, the same text as for the word
    // 1.
    QTest::newRow("0") << 0 << "-Inf";
    // -32767 / 256 is about -127.996, which rounds to -128.0.
    QTest::newRow("1") << 1 << "-128.0 dB";
    QTest::newRow("32768") << 32768 << "0.0 dB";
    QTest::newRow("32640") << 32640 << "-0.5 dB";
    QTest::newRow("-3.5 dB") << 32768 - 896 << "-3.5 dB";
    // The highest word with a text: 2560 / 256 = 10.0. One step more, in the next row, yields no
    // text at all.
    QTest::newRow("35328") << 35328 << "10.0 dB";
    QTest::newRow("35329") << 35329 << QString();
    QTest::newRow("65535") << 65535 << QString();
}

// LevelText() is static and works on the word alone, so neither a widget nor a kernel is needed.
void tst_ZKNetText::levelTexts()
{
    QFETCH(int, word);
    QFETCH(QString, text);
    QCOMPARE(cZKNetTextWidget::LevelText(UWORD(word)), text);
}

// Lists the hidden settings by caption, so the Tessel rows have "Preset Number" where the others
// have "Scene Number". Anything not listed must be visible.
void tst_ZKNetText::visibility_data()
{
    QTest::addColumn<bool>("tessel");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<bool>("showsChannelColour");

    // These are hidden while the scale mode is "scaled", the default, and shown when it is
    // "fixed". "Border Scale" goes the other way, as the "send level, fixed" row shows.
    const QStringList fixedOnly {QStringLiteral("Border Size"), QStringLiteral("Font Size"),
                                 QStringLiteral("Wrap Mode")};
    // A channel name has a channel to take its colour from, so the separate border colour is
    // hidden while the channel colour is in use.
    QTest::newRow("channel name") << false << ""
                                  << (QStringList {QStringLiteral("Level Type"),
                                                   QStringLiteral("Dest Channel Type"),
                                                   QStringLiteral("Dest Channel Number"),
                                                   QStringLiteral("Scene Number"),
                                                   QStringLiteral("Border Colour")}
                                      + fixedOnly)
                                  << true;
    // A send level uses both the source and the destination, so of the function's settings only
    // the scene number is hidden. With the channel colour switched off, the border colour becomes
    // visible.
    QTest::newRow("send level, fixed, no channel colour")
        << false
        << "function=\"channellevel\" levelType=\"sendlevel\" scaleMode=\"fixed\" "
           "showBorderColour=\"off\""
        << QStringList {QStringLiteral("Scene Number"), QStringLiteral("Border Scale")} << false;
    // A scene belongs to no channel, so no channel colour is shown even though the setting for it
    // is still on, and the border colour stays available.
    QTest::newRow("scene name") << false << "function=\"scenename\""
                                << (QStringList {QStringLiteral("Channel Type"),
                                                 QStringLiteral("Channel Number"),
                                                 QStringLiteral("Level Type"),
                                                 QStringLiteral("Dest Channel Type"),
                                                 QStringLiteral("Dest Channel Number")}
                                    + fixedOnly)
                                << false;
    QTest::newRow("tessel playing track")
        << true << "function=\"playback\""
        << (QStringList {QStringLiteral("Use Channel Colour"), QStringLiteral("Channel Type"),
                         QStringLiteral("Channel Number"), QStringLiteral("Level Type"),
                         QStringLiteral("Dest Channel Type"), QStringLiteral("Dest Channel Number"),
                         QStringLiteral("Preset Number")}
            + fixedOnly)
        << false;
    QTest::newRow("tessel channel name")
        << true << ""
        << (QStringList {QStringLiteral("Level Type"), QStringLiteral("Dest Channel Type"),
                         QStringLiteral("Dest Channel Number"), QStringLiteral("Preset Number"),
                         QStringLiteral("Border Colour"), QStringLiteral("Playback Channel")}
            + fixedOnly)
        << true;
}

void tst_ZKNetText::visibility()
{
    QFETCH(bool, tessel);
    QFETCH(QString, attributes);
    QFETCH(QStringList, hidden);
    QFETCH(bool, showsChannelColour);

    cUnitsConfig config;
    auto widget = MakeText(tessel, config);
    // Must exist before the XML is read, or the signals sent during the read would be missed.
    QSignalSpy shows(widget.get(), &cZKNetTextWidget::showChannelColourChanged);
    ReadInto(*widget, Element(tessel, attributes));
    QStringList seen;
    // Only the categories numbered 2 to 4 are searched; a hidden setting filed under another one
    // would not be noticed.
    for (int category = 2; category <= 4; ++category) {
        for (cProperty *p : widget->GetPropertyCategory(ePropertyCategory(category))) {
            if (!p->visible())
                seen.append(p->name());
        }
    }
    // Both lists are sorted because the rows name the captions in a different order than the
    // categories hold them.
    seen.sort();
    hidden.sort();
    QCOMPARE(seen, hidden);
    QCOMPARE(widget->ShowsChannelColour(), showsChannelColour);
    if (!attributes.isEmpty())
        QVERIFY(shows.count() > 0);
}

// Names and levels get two entries, with the colour on the first and the value on the second, so
// their value parameter is 1. A scene name gets one entry and finds its value on parameter 0.
void tst_ZKNetText::textsFollowTheConsole_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("entries"); // the answer's entries, all on the console object
    QTest::addColumn<int>("valueParameter");
    QTest::addColumn<tBytes>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("driverName");

    QTest::newRow("channel name") << "function=\"channelname\" channelType=\"ip\"" << 2 << 1
                                  << Text("Kick") << "Kick"
                                  << "zknet_text text 12";
    // Qt Test decodes the expected literal as UTF-8, so the five bytes stand for four characters.
    // A driver that took each byte for a character would fail here.
    QTest::newRow("channel name UTF-8")
        << "function=\"channelname\"" << 2 << 1 << Text("Caf\xC3\xA9") << "Caf\xC3\xA9"
        << "zknet_text text 12";
    // Levels arrive as a word through the "uword" driver, while names use the "text" driver; the
    // last column tells the two apart.
    QTest::newRow("fader level") << "function=\"channellevel\"" << 2 << 1 << Word(32768 - 896)
                                 << "-3.5 dB"
                                 << "zknet_text uword 12";
    QTest::newRow("fader level off") << "function=\"channellevel\"" << 2 << 1 << Word(0) << "-Inf"
                                     << "zknet_text uword 12";
    QTest::newRow("scene name") << "function=\"scenename\"" << 1 << 0 << Text("Matinee")
                                << "Matinee"
                                << "zknet_text text 12";
}

void tst_ZKNetText::textsFollowTheConsole()
{
    QFETCH(QString, attributes);
    QFETCH(int, entries);
    QFETCH(int, valueParameter);
    QFETCH(tBytes, value);
    QFETCH(QString, text);
    QFETCH(QString, driverName);

    // Declared first and so destroyed last: the widget and the console object still have a kernel
    // while they are torn down.
    sKernel k;
    cUnitsConfig config;
    config.AddUnit();
    // The answer refers to this object by its name, so the string here and the one in the entries
    // must be the same.
    cRecordingObject console("Console Channel", 2);
    auto widget = MakeText(false, config);
    ReadInto(*widget, Element(false, attributes));
    widget->SetOnline();
    QVERIFY(widget->IsOnline());
    // The colour driver is there in the scene name row too, although that row's answer has no
    // entry for it.
    QVERIFY(widget->GetColourDriver());
    QCOMPARE(QString::fromLatin1(widget->GetColourDriver()->GetName()),
             QStringLiteral("zknet_text colour 12"));
    tNamesAndParameters answer;
    // Entries count from PARAMETER_BASE, whereas Subscribers() and Publish() take the plain index:
    // entry i is parameter i of the console object.
    for (int i = 0; i < entries; ++i)
        answer.emplace_back("Console Channel", PARAMETER_BASE + i);
    // Disabled on purpose, so that the check after the answer proves that a good answer enables
    // the widget again.
    widget->setDisabled(true);
    widget->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                                answer);
    QVERIFY(!widget->disabled());
    QTRY_VERIFY(sKernel::BuilderIdle());
    // Waits for the link before publishing, so that the value has a subscriber to reach. In the
    // scene name row the one subscriber on parameter 0 is the text driver; a linked colour driver
    // would make it two.
    QTRY_COMPARE(Subscribers(console, ZK_NET_DATA_SCALE(valueParameter)), 1);

    QSignalSpy changed(widget.get(), &cZKNetTextWidget::textChanged);
    Publish(console, ZK_NET_DATA_SCALE(valueParameter), value);
    QTRY_COMPARE(widget->text(), text);
    // One published value must cause one change signal, not several.
    QCOMPARE(changed.count(), 1);
    // A widget has a text driver or a level driver, depending on its function. They are different
    // types, so both are cast to QObject to give the conditional one type, and the name is then
    // read through cNetObject.
    const QObject *driver = widget->GetTextDriver()
        ? static_cast<QObject *>(widget->GetTextDriver())
        : static_cast<QObject *>(widget->GetLevelDriver());
    QCOMPARE(QString::fromLatin1(dynamic_cast<const cNetObject *>(driver)->GetName()), driverName);

    if (entries == 2) {
        // The channel's colour on the first entry's parameter.
        QSignalSpy colour(widget.get(), &cZKNetTextWidget::channelColourChanged);
        Publish(console, 0, {4});
        QTRY_COMPARE(colour.count(), 1);
        QCOMPARE(widget->channelColour(), QStringLiteral("blue"));
    }
    // A level above +10 dB leaves the text as it is.
    if (widget->GetLevelDriver()) {
        Publish(console, 1, Word(0xFFFF));
        // The text must not change and so gives nothing to wait for. Waiting for the driver's own
        // value shows that 0xFFFF has arrived before the text is compared.
        QTRY_COMPARE(widget->GetLevelDriver()->GetValue(), UWORD(0xFFFF));
        QCOMPARE(widget->text(), text);
    }
}

// With a single entry there is no separate parameter for the colour, so the colour driver and the
// text driver both subscribe to parameter 0 and it counts two subscribers.
void tst_ZKNetText::oneEntryLinksBothToTheSameParameter()
{
    sKernel k;
    cUnitsConfig config;
    config.AddUnit();
    cRecordingObject console("Console Channel", 1);
    auto widget = MakeText(false, config);
    widget->SetOnline();
    widget->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                                {{"Console Channel", PARAMETER_BASE}});
    QTRY_VERIFY(sKernel::BuilderIdle());
    QTRY_COMPARE(Subscribers(console, 0), 2);
}

// A name, a level or a scene makes do with one entry, while the playing track needs three. The
// error text quotes the requested path, hence the 0-based "dca/0" for the default channel 1.
void tst_ZKNetText::shortAnswersDisable_data()
{
    QTest::addColumn<bool>("tessel");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QString>("error"); // empty: no trace line

    QTest::newRow("name, empty answer")
        << false << "function=\"channelname\"" << 0 << 0 << true
        << "ERROR: Answer for channelname/dca/0 holds 0 entries, 1 needed; widget 12 disabled";
    QTest::newRow("level, empty answer")
        << false << "function=\"channellevel\" channelType=\"ip\"" << 0 << 0 << true
        << "ERROR: Answer for channellevel/mainlevel/ip/0 holds 0 entries, 1 needed; widget 12 "
           "disabled";
    QTest::newRow("scene, one entry") << false << "function=\"scenename\"" << 0 << 1 << false << "";
    // Status 3 disables the widget even though the two entries would be enough, and this case
    // writes no trace line.
    QTest::newRow("failed answer") << false << "" << 3 << 2 << true << "";
    QTest::newRow("playing track, two entries")
        << true << "function=\"playback\"" << 0 << 2 << true
        << "ERROR: Answer for playback holds 2 entries, 3 needed; widget 12 disabled";
    QTest::newRow("playing track, three entries")
        << true << "function=\"playback\"" << 0 << 3 << false << "";
}

void tst_ZKNetText::shortAnswersDisable()
{
    QFETCH(bool, tessel);
    QFETCH(QString, attributes);
    QFETCH(int, status);
    QFETCH(int, entries);
    QFETCH(bool, disabled);
    QFETCH(QString, error);

    sKernel k;
    cUnitsConfig config;
    config.AddUnit();
    cRecordingObject console("Console Channel", 4);
    auto widget = MakeText(tessel, config);
    ReadInto(*widget, Element(tessel, attributes));
    widget->SetOnline();
    tNamesAndParameters answer;
    for (int i = 0; i < entries; ++i)
        answer.emplace_back("Console Channel", PARAMETER_BASE + i);
    // The wait for the builder is inside the capture, so lines traced while the links are being
    // built are collected as well.
    const QStringList messages = CaptureTraceMessages([&] {
        widget->NetObjectNamesAndParametersReceived(
            SurfexController::eRequestNameParamStatusCode(status), answer);
        QTRY_VERIFY(sKernel::BuilderIdle());
    });
    QCOMPARE(widget->disabled(), disabled);
    // Compares the whole list, so an extra trace line fails the test just as a missing one does.
    QCOMPARE(messages, error.isEmpty() ? QStringList() : QStringList {error});
    // All or nothing: the playing track with two entries keeps neither of them, and a failed
    // answer keeps none of its two.
    QCOMPARE(widget->GetLinkedNames().size(), size_t(disabled ? 0 : entries));
    if (disabled) {
        QCOMPARE(widget->text(), QString());
        // Checks all four parameters of the console object, so a link made before the answer was
        // rejected would be found.
        for (ZK_NET_DATA_SCALE p = 0; p < 4; ++p)
            QCOMPARE(Subscribers(console, p), 0);
    }
}

void tst_ZKNetText::relinkingLeavesNoSubscription()
{
    sKernel k;
    cUnitsConfig config;
    config.AddUnit();
    cRecordingObject console("Console Channel", 2);
    auto widget = MakeText(false, config);
    widget->SetOnline();
    QVERIFY(widget->IsOnline());
    // Kept in a variable because the same answer is given twice. The second links therefore go to
    // the same parameters as the first, where a leftover subscription would raise the count to
    // two.
    const tNamesAndParameters answer {{"Console Channel", PARAMETER_BASE},
                                      {"Console Channel", PARAMETER_BASE + 1}};
    widget->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                                answer);
    QTRY_COMPARE(Subscribers(console, 1), 1);
    // The console's current values, as it sends them to a new subscriber.
    Publish(console, 0, {2});
    Publish(console, 1, Text("Kick"));
    QTRY_COMPARE(widget->text(), QStringLiteral("Kick"));
    // A changed channel while online: a new request and fresh drivers; the old
    // drivers' subscriptions go with them.
    widget->GetChannelNumberProperty()->SetIntValue(5);
    // Channel 5 appears as 4, so the next request already asks for the new channel.
    QCOMPARE(QString::fromStdString(widget->BuildParameterPath()),
             QStringLiteral("channelname/dca/4"));
    // The counts must fall to 0 before the second answer is given. Otherwise the old subscriptions
    // could satisfy the later checks for 1.
    QTRY_COMPARE(Subscribers(console, 0), 0);
    QTRY_COMPARE(Subscribers(console, 1), 0);
    widget->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                                answer);
    QTRY_COMPARE(Subscribers(console, 0), 1);
    QTRY_COMPARE(Subscribers(console, 1), 1);
    // Destroying the widget while it is online must release its subscriptions as well; the kernel
    // is still running to carry that out.
    widget.reset();
    QTRY_COMPARE(Subscribers(console, 0), 0);
    QTRY_COMPARE(Subscribers(console, 1), 0);
}

// Going offline clears the links in both cases, but the text differs by function: "Snare"
// disappears, while the level keeps showing "-3.5 dB".
void tst_ZKNetText::offlineEmptiesANameButKeepsALevel()
{
    sKernel k;
    cUnitsConfig config;
    config.AddUnit();
    cRecordingObject console("Console Channel", 2);
    for (const QString &function :
         {QStringLiteral("channelname"), QStringLiteral("channellevel")}) {
        // A fresh widget for each function. The wait for 0 subscribers at the end of the loop lets
        // the next round count from zero on the same console object.
        auto widget = MakeText(false, config);
        ReadInto(*widget, Element(false, QStringLiteral("function=\"%1\"").arg(function)));
        widget->SetOnline();
        widget->NetObjectNamesAndParametersReceived(
            SurfexController::eRequestNameParamStatusCode(0),
            {{"Console Channel", PARAMETER_BASE}, {"Console Channel", PARAMETER_BASE + 1}});
        QTRY_COMPARE(Subscribers(console, 1), 1);
        const bool name = function == QLatin1String("channelname");
        Publish(console, 1, name ? Text("Snare") : Word(32768 - 896));
        const QString shown = name ? QStringLiteral("Snare") : QStringLiteral("-3.5 dB");
        QTRY_COMPARE(widget->text(), shown);
        widget->SetOffline();
        QVERIFY(!widget->IsOnline());
        QVERIFY(widget->GetLinkedNames().empty());
        QCOMPARE(widget->text(), name ? QString() : shown);
        QTRY_COMPARE(Subscribers(console, 1), 0);
    }
}

// The playing track has no text driver. A playback selector object takes its place, receiving the
// status reports and filtering them by channel.
void tst_ZKNetText::playingTrack()
{
    sKernel k;
    cUnitsConfig config;
    config.AddUnit();
    cRecordingObject player("Console Player", 3);
    // The id 7 given here is the one in the selector's name below, even though the element that is
    // read says 12.
    auto widget = MakeText(true, config, 7);
    auto *tessel = static_cast<cZKNetTextWidgetTessel *>(widget.get());
    ReadInto(*widget,
             Element(true,
                     QStringLiteral("function=\"playback\" "
                                    "playbackChannel=\"stereo\"")));
    QVERIFY(!tessel->GetPlaybackSelector());
    widget->SetOnline();
    QCOMPARE(QString::fromStdString(widget->BuildParameterPath()), QStringLiteral("playback"));
    QVERIFY(!widget->GetTextDriver());
    QVERIFY(!widget->ShowsChannelColour());
    // A QPointer turns null when its object is destroyed, which is how the check after going
    // offline can tell that this very object is gone.
    QPointer<cSurfexControllerPlaybackSelectorNetObject> selector = tessel->GetPlaybackSelector();
    QVERIFY(selector);
    QCOMPARE(QString::fromLatin1(selector->GetName()),
             QStringLiteral("tsl_zknet_text7_playback_driver"));
    // The choice "stereo" appears as channel 4, so the reports meant for this widget carry a 4 in
    // their channel byte.
    QCOMPARE(selector->GetChannel(), 4);

    widget->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                                {{"Console Player", PARAMETER_BASE},
                                                 {"Console Player", PARAMETER_BASE + 1},
                                                 {"Console Player", PARAMETER_BASE + 2}});
    QTRY_VERIFY(sKernel::BuilderIdle());
    // Reports arrive on the third entry, which is why an answer of two entries is not enough for
    // this function.
    QTRY_COMPARE(Subscribers(player, 2), 1);
    // State 0 with the matching channel puts the track's name on the widget.
    Publish(player, 2, StatusPayload(3, 4, 0, QStringLiteral("Overture")));
    QTRY_COMPARE(widget->text(), QStringLiteral("Overture"));
    // Another channel's report changes nothing; stopped empties the text.
    Publish(player, 2, StatusPayload(5, 2, 0, QStringLiteral("Other")));
    // Channel 4 again, now with state 2: the text is emptied although the report still carries the
    // name.
    Publish(player, 2, StatusPayload(3, 4, 2, QStringLiteral("Overture")));
    QTRY_COMPARE(widget->text(), QString());

    // Going offline replaces the object with a fresh, unlinked one.
    widget->SetOffline();
    // Checked without waiting, so SetOffline() has to destroy the old selector before it returns;
    // deferring that to the event loop would fail here.
    QVERIFY(!selector);
    QVERIFY(tessel->GetPlaybackSelector());
    // The new selector takes its channel from the setting, so the choice of "stereo" outlasts the
    // change.
    QCOMPARE(tessel->GetPlaybackSelector()->GetChannel(), 4);
    QTRY_COMPARE(Subscribers(player, 2), 0);
}

// Supplies a main() with a QCoreApplication, so the tests need no display. The .moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ZKNetText)
#include "tst_zknettext.moc"
