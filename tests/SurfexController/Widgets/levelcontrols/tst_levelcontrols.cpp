// Faders and the first family's rotary: positions and console words through
// the taper and linearly, the scale marks, the paths they ask for, their XML,
// and the one link each makes to a console object in this process, both ways.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "ConfigTestKit.h"
#include "IntProperty.h"
#include "LevelWidgetTables.h"
#include "NonLinearLookup.h"
#include "StringProperty.h"
#include "TraceCapture.h"
#include "WidgetXml.h"
#include "ZKNetFaderWidget.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetRotaryWidget.h"
#include "ZKNetTestKit.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using tBytes = std::vector<UBYTE>;

namespace {

// A fader and a rotary that can be made, read from XML and answered without
// a unit; the kernel and the system builder are in this process.
class cTestFader : public cZKNetFaderWidgetKorvo
{
public:
    cTestFader(int id, const cConfigBase &config)
        : cZKNetFaderWidgetKorvo(id, nullptr, config)
    {
        // Run once the base part is complete, so that the settings exist before a test reads XML
        // into them or asks for one. The two classes below do the same for their own widgets.
        CreateProperties();
    }
};

class cTestTesselFader : public cZKNetFaderWidgetTessel
{
public:
    cTestTesselFader(int id, const cConfigBase &config)
        : cZKNetFaderWidgetTessel(id, nullptr, config)
    {
        CreateProperties();
    }
};

class cTestRotary : public cZKNetRotaryWidgetKorvo
{
public:
    cTestRotary(int id, const cConfigBase &config)
        : cZKNetRotaryWidgetKorvo(id, nullptr, config)
    {
        CreateProperties();
    }
};

// The (label, ratio) pairs of a fader's scale, ratios to 4 places.
QStringList Marks(const cZKNetFaderWidget &fader)
{
    QStringList marks;
    auto *list = fader.GetScaleList();
    for (int row = 0; row < list->rowCount(); ++row) {
        auto *mark = qobject_cast<cFaderScaleObject *>(list->get(row));
        marks << mark->label() + "@" + QString::number(mark->ratio(), 'f', 4);
    }
    return marks;
}

// Expected and actual positions go through the same formatting and are compared as text.
// Differences beyond the fourth decimal are thereby ignored, and a failure prints readable
// numbers.
QString Ratio(double value)
{
    return QString::number(value, 'f', 4);
}

// A kernel with a dispatch thread, the process-wide system builder and a
// console-side object "Console Fader" whose parameter 0 (4096) is a level.
struct sKernel
{
    // The kernel is built in the initialiser list, before the builder and the console object that
    // need it. Options() is static because no member exists yet at that point.
    sKernel()
        : kernel(Options())
    {
        SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1));
        console.reset(new cRecordingObject("Console Fader", 2));
    }
    ~sKernel()
    {
        // Dispatching stops first, so that no message is being delivered while its target is
        // destroyed. The console object and the builder follow, and the kernel goes last, as a
        // member, after this body has run.
        kernel.StopDispatch();
        console.reset();
        DestroySystemBuilder();
    }
    static cTestKernel::sOptions Options()
    {
        cTestKernel::sOptions options;
        // Messages are then delivered on another thread. Tests using this struct must wait for an
        // effect with the QTRY macros instead of checking it straight after the call.
        options.mDispatchThread = true;
        return options;
    }
    void ConsolePublishes(UWORD word)
    {
        // The word travels with its high byte first: 0x8A00 becomes the bytes 0x8A, 0x00.
        const tBytes payload {UBYTE(word >> 8), UBYTE(word & 0xFF)};
        cZKNetMessage message
            = MakeMessage(0, ZK_NET_NO_HANDLE, console->GetHandle(), PARAMETER_BASE, payload);
        // The lock is held for the whole walk along the subscribers, since links are made and
        // withdrawn while the dispatch thread runs. ConsoleSubscribers() takes the same lock to
        // count them.
        LockRegistryRouter();
        console->SendToInformList(message);
        UnlockRegistryRouter();
    }
    std::vector<tBytes> ConsoleReceived() const
    {
        std::vector<tBytes> values;
        for (const cZKNetMessage &message : console->Messages()) {
            // Keeps only values written to parameter 0, in the order they arrived, so the last
            // element is the newest. Other messages to the object are left out of the count.
            if (message.mMethod == PARAMETER_BASE)
                values.push_back(PayloadOf(message));
        }
        return values;
    }
    // The handles the console object informs of its parameter 0.
    size_t ConsoleSubscribers() const
    {
        size_t count = 0;
        LockRegistryRouter();
        for (auto *entry = console->GetInformList(0); entry; entry = entry->mNext)
            ++count;
        UnlockRegistryRouter();
        return count;
    }
    // Links are made and withdrawn in the background, so this is polled before a subscriber count
    // is trusted.
    bool BuilderIdle() const { return GetSystemBuilder()->IsIdle(); }

    // Declared before the console object so that it is constructed earlier and destroyed later.
    cTestKernel kernel;
    std::unique_ptr<cRecordingObject> console;
};

// The form in which an answer names its target: the object's name with a parameter id. It matches
// the object made in sKernel and the parameter that ConsolePublishes() and ConsoleReceived() use.
const tNamesAndParameters kConsoleFader {{"Console Fader", PARAMETER_BASE}};

} // namespace

// Two kinds of test share this class. Most use the plain kernel from init(), where calls take
// effect at once. The three link tests discard it and build an sKernel, so that two kernels never
// exist side by side.
class tst_LevelControls : public QObject
{
    Q_OBJECT

    std::unique_ptr<cTestKernel> mKernel; // for the tests without a dispatch thread
    // One configuration for the whole run. It is not renewed between tests, and the widgets take
    // it by const reference.
    cPlainTestConfig mConfig;

private Q_SLOTS:
    void init() { mKernel = std::make_unique<cTestKernel>(); }
    void cleanup() { mKernel.reset(); }

    void tables();
    void newFader();
    void faderWrites_data();
    void faderWrites();
    void faderShows_data();
    void faderShows();
    void roundScaleStep_data();
    void roundScaleStep();
    void scaleMarks_data();
    void scaleMarks();
    void minToInfRelabelsOnlyTheBottom();
    void paths_data();
    void paths();
    void patterns();
    void xmlReadAndWritten();
    void orientationFromXmlKeepsGeometry();
    void rotaryConversions_data();
    void rotaryConversions();
    void rotaryControlTypeRefillsLevelTypes();
    void rotaryVisibility();

    void linkedBothWays();
    void answerWithFailureOrNothing();
    void overLongConsoleNameFailsTheLink();
};

void tst_LevelControls::tables()
{
    namespace t = LevelWidgetTables;
    // The first family's lists share rows but start and stop apart.
    QCOMPARE(t::KorvoFaderChannelTypes().size(), 14);
    QCOMPARE(t::KorvoFaderChannelTypes().first().second, "dca");
    QCOMPARE(t::KorvoFaderChannelTypes().last().second, "zkfxret");
    QCOMPARE(t::KorvoMeterChannelTable().size(), 14);
    QCOMPARE(t::KorvoMeterChannelTable().first().first, "Input");
    QCOMPARE(t::KorvoMeterChannelTable().last().first, "Monitor");
    QCOMPARE(t::KorvoGainReductionChannelTypes().size(), 8);
    QCOMPARE(t::KorvoGainReductionChannelTypes().last().first, "Stereo Matrix");
    QCOMPARE(t::TesselGainReductionChannelTypes().last().first, "Zones");
    QCOMPARE(t::TesselRotaryControlTypesWhileReading().first().first, "OldLevel");
    QCOMPARE(t::TesselRotaryControlTypesWhileReading().size(), 8);
    // Every key is unique within its table.
    for (const tComboOptionTable *table :
         {&t::KorvoFaderChannelTypes(), &t::KorvoMeterChannelTable(), &t::RotaryLevelTypes(),
          &t::TesselRotaryControlTypesWhileReading(), &t::TesselRotaryPEQTypes()}) {
        // A key is what the XML stores and what selects a row on reading. If two rows shared one,
        // the later row could be written but would never be found again. The set drops duplicates,
        // so equal sizes prove there are none.
        const QStringList keys = t::Keys(*table);
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    }
    // Row 2 lies past the end of this table. KeyAt() answers with an empty string there instead of
    // reading beyond the table.
    QCOMPARE(t::KeyAt(t::FaderOrientation(), 2), QString());
}

void tst_LevelControls::newFader()
{
    cTestFader fader(3, mConfig);
    // An untouched fader stands at 0 dB. On the taper that is entry 196 of 0 to 255, about 0.7686,
    // and the driver's word is 0x8000.
    QCOMPARE(Ratio(fader.value()), Ratio(196.0 / 255));
    QCOMPARE(fader.GetLevelDriver()->GetValue(), UWORD(0x8000));
    // The widget's id is part of the driver's name, which keeps the drivers of several faders
    // apart.
    QCOMPARE(QByteArray(fader.GetLevelDriver()->GetName()), QByteArray("zknet_fader3"));
    QVERIFY(fader.showFaderScale());
    QCOMPARE(fader.orientation(), "vertical");
    QCOMPARE(Marks(fader).size(), 9);
    QCOMPARE(fader.GetLevelTypeKey(), "mainlevel");
    QCOMPARE(fader.GetChannelTypeKey(), "dca");
    QVERIFY(fader.IsAudioTaperOn());
    QVERIFY(!fader.IsMinToInfOn());
    QCOMPARE(fader.GetResourceIds(),
             (QStringList {"default_gen_fader_0", "default_fader_control_0"}));
    // Taper on: the gain range is not offered; a send level offers its destination.
    QVERIFY(!fader.GetMinGainProperty()->visible());
    QVERIFY(!fader.GetDestChannelTypeProperty()->visible());
    fader.GetLevelTypeProperty()->SetComboIndex(1, false);
    QVERIFY(fader.GetDestChannelTypeProperty()->visible());
    // Row 1 of this setting is "off". Without the taper the gain range decides the conversion, so
    // the minimum and the choice of minus infinity are now offered.
    fader.GetAudioTaperProperty()->SetComboIndex(1, false);
    QVERIFY(fader.GetMinGainProperty()->visible());
    QVERIFY(fader.GetMinToInfProperty()->visible());
}

void tst_LevelControls::faderWrites_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("word");
    QTest::addColumn<double>("stored");

    // Linear words have 256 steps per dB around 0x8000 for 0 dB, so 10 dB is 0x8A00 and -40 dB is
    // 0x5800. The taper has 256 entries instead, and its top also ends at 0x8A00.
    const UWORD *taper = cNonLinearLookup::TaperTable();
    QTest::newRow("taper, top") << "" << 1.0 << 0x8A00 << 1.0;
    QTest::newRow("taper, bottom") << "" << 0.0 << 0x0000 << 0.0;
    // Half of 255 is 127.5, and the expected word is entry 127: the position is cut down to a
    // table entry and not rounded up.
    QTest::newRow("taper, half") << "" << 0.5 << int(taper[127]) << 0.5;
    QTest::newRow("taper, above the top") << "" << 1.5 << 0x8A00 << 1.0;
    QTest::newRow("taper, below the bottom") << "" << -3.0 << 0x0000 << 0.0;
    // A position that is not a number is treated as the bottom, both for the word and for the
    // stored position. It must not be kept, because NaN never equals itself and each later write
    // would look like a change.
    QTest::newRow("taper, not a number") << "" << qQNaN() << 0x0000 << 0.0;
    const QString linear = "audioTaper=\"off\" minGain=\"-40\" maxGain=\"10\"";
    // With a range of -40 to 10 dB, position 0.8 is -40 + 0.8 * 50 = 0 dB, hence 0x8000.
    QTest::newRow("linear, 0 dB") << linear << 0.8 << 0x8000 << 0.8;
    QTest::newRow("linear, bottom") << linear << 0.0 << 0x5800 << 0.0;
    QTest::newRow("linear, bottom is -inf") << linear + " minToInf=\"on\"" << 0.0 << 0 << 0.0;
    // Only the very bottom becomes minus infinity. Position 0.001 is 0.05 dB above -40, which is
    // 12.8 steps, cut to 12, and 0x5800 + 12 is 0x580C.
    QTest::newRow("linear, just above the bottom")
        << linear + " minToInf=\"on\"" << 0.001 << 0x580C << 0.001;
    // Read as they come: ranges past the word are held to its ends.
    QTest::newRow("linear, past the top")
        << "audioTaper=\"off\" minGain=\"0\" maxGain=\"200\"" << 1.0 << 0xFFFD << 1.0;
    // -200 dB works out as 32768 - 51200, a negative number, which would wrap round to a loud
    // level if it were simply cut to 16 bits. It is held at 0 instead, as the row above is held
    // near the top.
    QTest::newRow("linear, past the bottom")
        << "audioTaper=\"off\" minGain=\"-200\" maxGain=\"0\"" << 0.0 << 0 << 0.0;
    // One level only: every position writes it, nothing divides by zero.
    QTest::newRow("empty range") << "audioTaper=\"off\" minGain=\"-10\" maxGain=\"-10\"" << 0.7
                                 << 0x7600 << 0.7;
}

void tst_LevelControls::faderWrites()
{
    QFETCH(QString, settings);
    QFETCH(double, position);
    QFETCH(int, word);
    QFETCH(double, stored);

    cTestFader fader(1, mConfig);
    ReadAttributes(fader, settings);
    QSignalSpy changed(&fader, &cZKNetFaderWidget::valueChanged);
    // Writes through the Qt property, the way QML does. setProperty() returns false for a name
    // that is not a declared property, so a rename is noticed here.
    QVERIFY(fader.setProperty("value", position));
    QCOMPARE(int(fader.GetLevelDriver()->GetValue()), word);
    // The knob keeps the written position, not the quantised word's.
    QCOMPARE(fader.value(), stored);
    // The same position again sends and announces nothing.
    const int announced = int(changed.size());
    // Repeats the stored position and not the one first given: a row that wrote 1.5 holds 1.0 now,
    // and that is the value a further write has to equal. The count is compared with its earlier
    // state, since the rows need not agree on how many signals the first write causes.
    QVERIFY(fader.setProperty("value", stored));
    QCOMPARE(int(changed.size()), announced);
}

void tst_LevelControls::faderShows_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("word");
    QTest::addColumn<double>("position");

    QTest::newRow("taper, 0 dB") << "" << 0x8000 << 196.0 / 255;
    // 0x7FFF lies just below the entry for 0 dB and is shown at that entry, 196, and not at the
    // one beneath it. Words above the table's last entry show the top, as the next row checks.
    QTest::newRow("taper, between entries") << "" << 0x7FFF << 196.0 / 255;
    QTest::newRow("taper, top of the word") << "" << 0xFFFF << 1.0;
    QTest::newRow("taper, -40 dB") << "" << 0x5800 << 31.0 / 255;
    const QString linear = "audioTaper=\"off\" minGain=\"-40\" maxGain=\"10\"";
    QTest::newRow("linear, 0 dB") << linear << 0x8000 << 0.8;
    // 0x5000 is -48 dB, below the -40 dB minimum, and the knob rests at 0. The row after it has
    // 0x8B00, 11 dB, which is above the maximum and rests at 1.
    QTest::newRow("linear, below the range") << linear << 0x5000 << 0.0;
    QTest::newRow("linear, above the range") << linear << 0x8B00 << 1.0;
    // With equal limits the position would be a division by zero. The fader shows 0 for it, while
    // writing in such a range keeps the position given.
    QTest::newRow("empty range") << "audioTaper=\"off\" minGain=\"5\" maxGain=\"5\"" << 0x8500
                                 << 0.0;
    // The formula also works for swapped limits: (0 - 10) / (-40 - 10) is 0.2.
    QTest::newRow("inverted range")
        << "audioTaper=\"off\" minGain=\"10\" maxGain=\"-40\"" << 0x8000 << 0.2;
}

void tst_LevelControls::faderShows()
{
    QFETCH(QString, settings);
    QFETCH(int, word);
    QFETCH(double, position);

    cTestFader fader(1, mConfig);
    ReadAttributes(fader, settings);
    // A new conversion applies from the next change of the word.
    fader.GetLevelDriver()->SetValueFromNetwork(UWORD(word ^ 1));
    // The driver starts at 0x8000, so sending that word alone would be no change and the knob
    // would not be recalculated. The call before differs in the lowest bit, which makes this one a
    // change whatever the driver held.
    fader.GetLevelDriver()->SetValueFromNetwork(UWORD(word));
    // Ruled out separately so that a division by zero is reported as such and not as a difference
    // between two texts.
    QVERIFY(!std::isnan(fader.value()));
    QCOMPARE(Ratio(fader.value()), Ratio(position));
}

void tst_LevelControls::roundScaleStep_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("step");
    // Below 7.5 the step is the nearest whole number, from there on the nearest multiple of ten:
    // 7.4 gives 7, 7.5 gives 10 and 15.0 gives 20. The result is at least 1, also for negative
    // input and NaN, since a step of 0 would never reach the end of the scale.
    const QList<QPair<double, int>> rows {{0.5, 1},  {1.0, 1},    {2.5, 3},   {7.4, 7},
                                          {7.5, 10}, {14.9, 10},  {15.0, 20}, {17.25, 20},
                                          {-3.0, 1}, {qQNaN(), 1}};
    for (const auto &[x, step] : rows)
        QTest::newRow(qPrintable(QString::number(x))) << x << step;
}

void tst_LevelControls::roundScaleStep()
{
    QFETCH(double, x);
    QFETCH(int, step);
    QCOMPARE(cZKNetFaderWidget::RoundScaleStep(x), step);
}

void tst_LevelControls::scaleMarks_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("marks");

    const auto r = [](double v) { return Ratio(v); };
    // Labels carry no sign, so "5" and "10" occur both above and below the 0 dB mark and only the
    // ratio tells them apart. The infinity sign marks the bottom.
    QTest::newRow("taper") << "" << QStringList {"10@" + r(1),           "5@" + r(231.0 / 255),
                                                 "0@" + r(196.0 / 255),  "5@" + r(157.0 / 255),
                                                 "10@" + r(124.0 / 255), "20@" + r(93.0 / 255),
                                                 "30@" + r(62.0 / 255),  "40@" + r(31.0 / 255),
                                                 "\u221E@" + r(0)};
    // The range is -128 to 10 dB, 138 dB in all. An eighth of it is 17.25, which rounds to a step
    // of 20. Inner marks come first, starting from 0, and the two ends are appended after them.
    QStringList wide;
    for (int v : {0, -20, -40, -60, -80, -100, -120})
        wide << QString::number(-v) + "@" + r((v + 128) / 138.0);
    wide << "10@" + r(1) << "128@" + r(0);
    QTest::newRow("default range, linear") << "audioTaper=\"off\"" << wide;
    // An eighth of 50 dB is 6.25, so the step is 6. The sequence is 0, then upwards while below
    // 10, then downwards while above -40, then the ends. With minToInf on, the bottom reads as
    // infinity in place of 40.
    QStringList forty;
    for (int v : {0, 6, -6, -12, -18, -24, -30, -36})
        forty << QString::number(std::abs(v)) + "@" + r((v + 40) / 50.0);
    forty << "10@" + r(1) << "\u221E@" + r(0);
    QTest::newRow("-40..10, -inf")
        << "audioTaper=\"off\" minGain=\"-40\" maxGain=\"10\" minToInf=\"on\"" << forty;
    // Zero is itself the lower end here, so it appears once, as the last mark, and not among the
    // inner ones.
    QStringList positive;
    for (int v = 1; v <= 7; ++v)
        positive << QString::number(v) + "@" + r(v / 8.0);
    positive << "8@" + r(1) << "0@" + r(0);
    QTest::newRow("0..8") << "audioTaper=\"off\" minGain=\"0\" maxGain=\"8\"" << positive;
    // Zero lies outside this range. The inner marks start one step of 2 below the top, at -6, and
    // stop at -18, before the lower end.
    QStringList negative;
    for (int v = -6; v > -20; v -= 2)
        negative << QString::number(-v) + "@" + r((v + 20) / 16.0);
    negative << "4@" + r(1) << "20@" + r(0);
    QTest::newRow("-20..-4") << "audioTaper=\"off\" minGain=\"-20\" maxGain=\"-4\"" << negative;
    // No inner marks are made when the limits are equal, and the same holds for swapped limits in
    // the next row. The two ends are always there, so the bottom label can be replaced in any
    // range.
    QTest::newRow("empty range") << "audioTaper=\"off\" minGain=\"3\" maxGain=\"3\""
                                 << QStringList {"3@" + r(1), "3@" + r(0)};
    QTest::newRow("inverted range") << "audioTaper=\"off\" minGain=\"5\" maxGain=\"-5\""
                                    << QStringList {"5@" + r(1), "5@" + r(0)};
    // The whole range of the setting's int: no overflow while stepping.
    QStringList whole;
    // An eighth of 2147483648 is 268435456, rounded to the nearest ten. 64-bit numbers are used
    // because the eighth step below zero, -2147483680, no longer fits an int, and neither does the
    // label 2147483648.
    const qint64 step = 268435460;
    for (qint64 v = -step; v > -2147483648LL; v -= step)
        whole << QString::number(-v) + "@" + r((v + 2147483648.0) / 2147483648.0);
    whole << "0@" + r(1) << "2147483648@" + r(0);
    QTest::newRow("whole int range")
        << "audioTaper=\"off\" minGain=\"-2147483648\" maxGain=\"0\"" << whole;
}

void tst_LevelControls::scaleMarks()
{
    QFETCH(QString, settings);
    QFETCH(QStringList, marks);
    cTestFader fader(1, mConfig);
    ReadAttributes(fader, settings);
    QCOMPARE(Marks(fader), marks);
}

void tst_LevelControls::minToInfRelabelsOnlyTheBottom()
{
    cTestFader fader(1, mConfig);
    ReadAttributes(fader, "audioTaper=\"off\" minGain=\"-40\" maxGain=\"10\"");
    auto *list = fader.GetScaleList();
    // Kept to compare identities: if this address is still in row 0 after the change, the marks
    // were not rebuilt. The bottom mark is found as the last row because the ends are appended
    // after the inner marks.
    QObject *first = list->get(0);
    auto *bottom = qobject_cast<cFaderScaleObject *>(list->get(list->rowCount() - 1));
    QSignalSpy relabelled(bottom, &cFaderScaleObject::labelChanged);
    // Row 0 is "on". Only the meaning of the lowest position changes, so one label is replaced in
    // place and items bound to the other marks are left alone.
    fader.GetMinToInfProperty()->SetComboIndex(0, false);
    QCOMPARE(list->get(0), first); // not rebuilt
    QCOMPARE(bottom->label(), "\u221E");
    QCOMPARE(relabelled.size(), 1);
    fader.GetMinToInfProperty()->SetComboIndex(1, false);
    QCOMPARE(bottom->label(), "40");
    // A range change rebuilds the marks.
    fader.GetMaxGainProperty()->SetIntValue(0);
    QCOMPARE(Marks(fader).constLast(), "40@" + Ratio(0));
    // The range is now -40 to 0 with a step of 5: seven inner marks from 5 to 35 plus the two
    // ends. The mark pointers taken earlier are not used any more, since their objects belonged to
    // the former list of marks.
    QCOMPARE(Marks(fader).size(), 9);
}

void tst_LevelControls::paths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("path");

    // Paths count channels from 0 while the settings count from 1. The channel number is not
    // given, so its default of 1 becomes 0 in the path.
    QTest::newRow("fader, main level") << "fader"
                                       << "channelType=\"ip\""
                                       << "mainlevel/ip/0";
    // A send level names both ends of the route, source first, and each number is lowered by one:
    // input 3 to aux 2 becomes ip/2 and aux/1.
    QTest::newRow("fader, send level")
        << "fader"
        << "levelType=\"sendlevel\" channelType=\"ip\" channelNumber=\"3\" "
           "destChannelType=\"aux\" destChannelNumber=\"2\""
        << "sendlevel/ip/2/aux/1";
    QTest::newRow("fader, unknown keys") << "fader"
                                         << "levelType=\"x\" channelType=\"y\""
                                         << "mainlevel/dca/0";
    // "abc" reads as 0, and lowering it by one gives -1. The path is built with that number as it
    // stands.
    QTest::newRow("fader, number that is not one") << "fader"
                                                   << "channelNumber=\"abc\""
                                                   << "mainlevel/dca/-1";
    QTest::newRow("tessel fader, zone") << "tessel"
                                        << "channelType=\"zone\" channelNumber=\"4\""
                                        << "mainlevel/zone/3";
    QTest::newRow("tessel fader, crosspoint")
        << "tessel"
        << "levelType=\"sendlevel\" channelType=\"ip\" destChannelType=\"zone\" "
           "destChannelNumber=\"2\""
        << "sendlevel/ip/0/zone/1";
    // A level knob asks for the same path as a fader. A pan knob, in the rows below, puts "pan/"
    // in front of the level type, which keeps the two parameters of one channel apart.
    QTest::newRow("rotary, level") << "rotary"
                                   << "controlType=\"level\" channelType=\"ip\""
                                   << "mainlevel/ip/0";
    QTest::newRow("rotary, send level")
        << "rotary"
        << "controlType=\"level\" levelType=\"sendlevel\" channelType=\"ip\" "
           "channelNumber=\"3\" destChannelType=\"aux\" destChannelNumber=\"2\""
        << "sendlevel/ip/2/aux/1";
    QTest::newRow("rotary, pan") << "rotary"
                                 << "channelType=\"ip\""
                                 << "pan/mainlevel/ip/0";
    QTest::newRow("rotary, output balance") << "rotary"
                                            << "levelType=\"outputBal\" channelType=\"main\""
                                            << "pan/outputBal/main/0";
    // An unknown control type falls back to the first row, which is pan and not level.
    QTest::newRow("rotary, unknown control type is pan")
        << "rotary"
        << "controlType=\"tilt\" channelType=\"ip\""
        << "pan/mainlevel/ip/0";
}

void tst_LevelControls::paths()
{
    QFETCH(QString, kind);
    QFETCH(QString, settings);
    QFETCH(QString, path);
    std::string built;
    if (kind == "fader") {
        cTestFader fader(1, mConfig);
        ReadAttributes(fader, settings);
        built = fader.BuildParameterPath();
    } else if (kind == "tessel") {
        cTestTesselFader fader(1, mConfig);
        ReadAttributes(fader, settings);
        built = fader.BuildParameterPath();
    } else {
        // The rotary fills a string passed to it, while the faders return theirs, so the branches
        // differ in form but leave the result in the same place.
        cTestRotary rotary(1, mConfig);
        ReadAttributes(rotary, settings);
        rotary.BuildParameterPath(built);
    }
    QCOMPARE(QString::fromStdString(built), path);
}

void tst_LevelControls::patterns()
{
    cTestFader korvo(1, mConfig);
    cTestTesselFader tessel(2, mConfig);
    cTestRotary rotary(3, mConfig);
    const std::list<std::string> k = korvo.GetParameterPathPatterns();
    const std::list<std::string> t = tessel.GetParameterPathPatterns();
    const std::list<std::string> r = rotary.GetParameterPathPatterns();
    // One pattern for each of the 14 main levels and one for each of the 14 * 14 send routes make
    // 210.
    QCOMPARE(k.size(), size_t(210));
    QCOMPARE(k.front(), std::string("mainlevel/dca/\\d+"));
    QCOMPARE(k.back(), std::string("sendlevel/zkfxret/\\d+/zkfxret/\\d+"));
    QCOMPARE(t.size(), size_t(20));
    QCOMPARE(t.front(), std::string("mainlevel/controlgrp/\\d+"));
    // This fits two groups of 224, with and without "pan/" in front, each made of 14 main levels,
    // 196 send routes and 14 output balances.
    QCOMPARE(r.size(), size_t(448));
    QCOMPARE(r.front(), std::string("pan/mainlevel/dca/\\d+"));
    QCOMPARE(r.back(), std::string("outputBal/zkfxret/\\d+"));
    // Every path a widget builds matches one of its own patterns.
    const auto matches = [](const std::list<std::string> &patterns, const std::string &path) {
        for (const std::string &pattern : patterns) {
            // Anchoring demands that the pattern covers the whole path. Without it
            // "mainlevel/dca/\d+" would also accept a longer path that merely contains such a
            // part.
            const QRegularExpression expression(
                QRegularExpression::anchoredPattern(QString::fromStdString(pattern)));
            if (expression.match(QString::fromStdString(path)).hasMatch())
                return true;
        }
        return false;
    };
    ReadAttributes(rotary, "levelType=\"outputBal\" channelType=\"stmtx\" channelNumber=\"9\"");
    std::string path;
    rotary.BuildParameterPath(path);
    QVERIFY2(matches(r, path), path.c_str());
    ReadAttributes(korvo, "levelType=\"sendlevel\" channelType=\"fxret\" destChannelType=\"mon\"");
    // "mon" is not a fader channel: the destination reads as the first row.
    QCOMPARE(korvo.BuildParameterPath(), std::string("sendlevel/fxret/0/dca/0"));
    // The fallback to the first row matters here: the destination that is used is one from the
    // table, so the path still fits a pattern although the setting's text did not.
    QVERIFY(matches(k, korvo.BuildParameterPath()));
}

void tst_LevelControls::xmlReadAndWritten()
{
    cTestFader fader(7, mConfig);
    ReadAttributes(fader,
                   "textLabel=\"Vocal 1\" levelType=\"sendlevel\" channelType=\"stgrp\" "
                   "channelNumber=\"12\" destChannelType=\"mtx\" destChannelNumber=\"3\" "
                   "minGain=\"-200\" maxGain=\"6\" minToInf=\"maybe\" audioTaper=\"off\" "
                   "offImageResourceId=\"17\" onImageResourceId=\"18\" textFont=\":4\" "
                   "textColour=\"#ff0000\" controlColour=\"#00ff00\" "
                   "overlayColour=\"#400000ff\" showFaderScale=\"off\" "
                   "orientation=\"horizontal\" unknown=\"1\"");
    // Ranges guide an editor only; an unknown on/off key is "On", not the default.
    QCOMPARE(fader.GetMinGain(), -200);
    QVERIFY(fader.IsMinToInfOn());
    QCOMPARE(fader.text(), "Vocal 1");
    // The picture for "off" comes first, then the one for "on". The default ids in newFader()
    // follow the same order.
    QCOMPARE(fader.GetResourceIds(), (QStringList {"17", "18"}));
    const QString written = Written(fader);
    const QString expected
        = "unitId=\"0\" textLabel=\"Vocal 1\" levelType=\"sendlevel\" channelType=\"stgrp\" "
          "channelNumber=\"12\" destChannelType=\"mtx\" destChannelNumber=\"3\" minGain=\"-200\" "
          "maxGain=\"6\" minToInf=\"on\" audioTaper=\"off\" offImageResourceId=\"17\" "
          "onImageResourceId=\"18\" textFont=\":4\" textColour=\"#ff0000\" "
          "controlColour=\"#00ff00\" overlayColour=\"#400000ff\" showFaderScale=\"off\" "
          "orientation=\"horizontal\"/>";
    // Only the end of the text is compared, which leaves out the element's name and the attributes
    // shared by widgets. The unknown attribute is not written back, and "maybe" has become "on".
    QVERIFY2(written.endsWith(expected), qPrintable(written));

    // Written and read back, a second fader writes the same.
    cTestFader copy(7, mConfig);
    QXmlStreamReader reader(written);
    // ReadXml() needs the reader to stand on the element. The written text goes in whole this
    // time, shared attributes included, and the copy has the same id, so the complete texts can be
    // compared.
    reader.readNextStartElement();
    copy.ReadXml(reader);
    QCOMPARE(Written(copy), written);

    // One id in both places is replaced in both.
    fader.ReplaceResourceId("17", "30");
    // The "off" picture is 30 by now, and this makes 17 the "on" picture. The second replacement
    // must therefore change only that one, which the pair 30 and 31 confirms.
    ReadAttributes(fader, "onImageResourceId=\"17\"");
    fader.ReplaceResourceId("17", "31");
    QCOMPARE(fader.GetResourceIds(), (QStringList {"30", "31"}));

    cTestRotary rotary(8, mConfig);
    ReadAttributes(rotary, "controlType=\"level\" channelNumber=\"5\"");
    QVERIFY2(Written(rotary).endsWith("overlayColour=\"#66ffff00\" controlType=\"level\"/>"),
             qPrintable(Written(rotary)));
}

void tst_LevelControls::orientationFromXmlKeepsGeometry()
{
    cTestFader fader(1, mConfig);
    // Stands for an editor showing the fader 20 by 200 pixels on a page of 1000 by 800. The later
    // turn calculates with these pixel sizes.
    fader.setCurrentEditorPixelSizes(20, 200, 1000, 800);
    QSignalSpy turned(&fader, &cZKNetFaderWidget::orientationChanged);
    ReadAttributes(fader, "width=\"0.02\" height=\"0.25\" orientation=\"horizontal\"");
    QCOMPARE(turned.size(), 1);
    // The element already holds the geometry of the turned widget. Swapping the sides while
    // reading would turn the box a second time each time the file is loaded.
    QCOMPARE(fader.widthFraction(), 0.02f);
    QCOMPARE(fader.heightFraction(), 0.25f);
    // Turned by an editor, the box turns with it.
    fader.GetOrientationProperty()->SetComboIndex(0, false);
    QCOMPARE(turned.size(), 2);
    // The sides are swapped in pixels and then divided by the page: 200/1000 is 0.2 and 20/800 is
    // 0.025. Swapping the fractions would give 0.25 and 0.02, which on a page that is not square
    // changes the widget's shape.
    QCOMPARE(fader.widthFraction(), 200.0f / 1000);
    QCOMPARE(fader.heightFraction(), 20.0f / 800);
}

void tst_LevelControls::rotaryConversions_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<double>("written");
    QTest::addColumn<int>("word");
    QTest::addColumn<double>("shown");

    // A pan word runs from 0 at the left to 74 at the right, so the centre is 37. It has nothing
    // to do with the dB scale of a level.
    QTest::newRow("pan, centre") << "" << 0.5 << 37 << 0.5;
    QTest::newRow("pan, right") << "" << 1.0 << 74 << 1.0;
    QTest::newRow("pan, left") << "" << 0.0 << 0 << 0.0;
    QTest::newRow("level, taper top") << "controlType=\"level\"" << 1.0 << 0x8A00 << 1.0;
    QTest::newRow("level, taper bottom") << "controlType=\"level\"" << 0.0 << 0 << 0.0;
    const QString linear
        = "controlType=\"level\" audioTaper=\"off\" minGain=\"-40\" maxGain=\"10\"";
    QTest::newRow("level, linear 0 dB") << linear << 0.8 << 0x8000 << 0.8;
    QTest::newRow("level, linear -inf") << linear + " minToInf=\"on\"" << 0.0 << 0 << 0.0;
    // Unlike the fader, the rotary does not keep the position given. It writes 0 dB and then shows
    // what that word stands for, which in a range without width is 0.
    QTest::newRow("level, empty range")
        << "controlType=\"level\" audioTaper=\"off\" minGain=\"0\" maxGain=\"0\"" << 0.6 << 0x8000
        << 0.0;
}

void tst_LevelControls::rotaryConversions()
{
    QFETCH(QString, settings);
    QFETCH(double, written);
    QFETCH(int, word);
    QFETCH(double, shown);

    cTestRotary rotary(1, mConfig);
    ReadAttributes(rotary, settings);
    QSignalSpy changed(&rotary, &cZKNetRotaryWidget::valueChanged);
    QVERIFY(rotary.setProperty("value", written));
    QCOMPARE(int(rotary.GetLevelDriver()->GetValue()), word);
    // The knob shows the word's position, reached through the driver.
    QCOMPARE(Ratio(rotary.value()), Ratio(shown));
    const int announced = int(changed.size());
    // The comparison has to be made on the word and not only on the position. In the empty range
    // the knob shows 0, so writing 0.6 again is a new position but the same word, and nothing may
    // be announced.
    QVERIFY(rotary.setProperty("value", written));
    QCOMPARE(int(changed.size()), announced);
}

void tst_LevelControls::rotaryControlTypeRefillsLevelTypes()
{
    cTestRotary rotary(1, mConfig);
    QCOMPARE(rotary.GetControlTypeKey(), "pan");
    QCOMPARE(rotary.GetLevelTypeKeys(), (QStringList {"mainlevel", "sendlevel", "outputBal"}));
    // Picks the output balance, a level type that exists for pan only. The next step changes the
    // control type while this row is selected, so the selection has to move.
    rotary.GetLevelTypeProperty()->SetComboIndex(2, false);
    rotary.GetControlTypeProperty()->SetComboIndex(1, false); // Level
    QCOMPARE(rotary.GetLevelTypeKeys(), (QStringList {"mainlevel", "sendlevel"}));
    // The selected key is missing from the shorter list, so the first row is taken. In the other
    // direction, further down, "sendlevel" is in both lists and stays selected.
    QCOMPARE(rotary.GetLevelTypeKey(), "mainlevel");
    rotary.GetLevelTypeProperty()->SetComboIndex(1, false);
    rotary.GetControlTypeProperty()->SetComboIndex(0, false); // Pan again
    QCOMPARE(rotary.GetLevelTypeKeys().size(), 3);
    QCOMPARE(rotary.GetLevelTypeKey(), "sendlevel");
    // Before any console value a pan knob shows the driver's 0xFFFF: fully clockwise.
    // (An answer shows the driver's word at once.)
    cTestRotary fresh(2, mConfig);
    // The knob has not yet taken over the driver's word. That happens with the answer below, even
    // though the answer names no parameter.
    QCOMPARE(fresh.value(), 0.0);
    fresh.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0), {});
    QCOMPARE(fresh.value(), 1.0);
    fresh.GetLevelDriver()->SetValueFromNetwork(90);
    // 90 is beyond the right end at 74, and so is 0xFFFF. Both are held at 1 and do not push the
    // knob past its travel.
    QCOMPARE(fresh.value(), 1.0);
}

void tst_LevelControls::rotaryVisibility()
{
    cTestRotary rotary(1, mConfig);
    // The level settings appear in stages: pan offers none of them, a level knob offers the taper,
    // and the gain range needs the taper switched off as well. A range hidden this way has no
    // effect on the conversion.
    QVERIFY(!rotary.GetAudioTaperProperty()->visible());
    QVERIFY(!rotary.GetMinGainProperty()->visible());
    rotary.GetControlTypeProperty()->SetComboIndex(1, false);
    QVERIFY(rotary.GetAudioTaperProperty()->visible());
    QVERIFY(!rotary.GetMinGainProperty()->visible());
    rotary.GetAudioTaperProperty()->SetComboIndex(1, false);
    QVERIFY(rotary.GetMinGainProperty()->visible());
    // The control type leads its category because the settings after it depend on it.
    QCOMPARE(rotary.GetPropertyCategory(ePropertyCategory::Function).first(),
             rotary.GetControlTypeProperty());
}

void tst_LevelControls::linkedBothWays()
{
    mKernel.reset();
    // Declared before the widgets so that it outlives them: they withdraw their links on
    // destruction or by later calls, for which the kernel and the builder must still be there.
    sKernel k;
    cTestFader fader(5, mConfig);
    QSignalSpy changed(&fader, &cZKNetFaderWidget::valueChanged);
    fader.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                              kConsoleFader);
    // QTRY_VERIFY runs the event loop while it waits. The link is completed by the builder in the
    // background, and a plain check at this point would depend on timing.
    QTRY_VERIFY(k.BuilderIdle());
    QVERIFY(!fader.disabled());
    // Both ways with a sync: the console was asked for its value.
    QTRY_COMPARE(k.console->SyncUps().size(), size_t(1));
    QCOMPARE(k.ConsoleSubscribers(), size_t(1));

    // A console value moves the knob.
    k.ConsolePublishes(0x8000);
    QTRY_COMPARE(Ratio(fader.value()), Ratio(196.0 / 255));
    k.ConsolePublishes(0x8A00);
    QTRY_COMPARE(fader.value(), 1.0);

    // A drag sends the quantised word and keeps the finger's position.
    fader.setProperty("value", 0.5);
    QTRY_COMPARE(k.ConsoleReceived().size(), size_t(1));
    // The drag to 0.5 sends entry 127 of the taper. Shown back, that word would be 127/255, about
    // 0.498, and the knob would jump under the finger, which is why 0.5 is expected to stay.
    const UWORD half = cNonLinearLookup::TaperTable()[127];
    QCOMPARE(k.ConsoleReceived().back(), (tBytes {UBYTE(half >> 8), UBYTE(half & 0xFF)}));
    QCOMPARE(fader.value(), 0.5);

    // A second answer withdraws the first link before it makes its own; going
    // offline withdraws it again.
    fader.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                              kConsoleFader);
    QTRY_VERIFY(k.BuilderIdle());
    // Still one subscriber and not two. A leftover first link would deliver each console value
    // twice and remain after the widget has gone offline.
    QTRY_COMPARE(k.ConsoleSubscribers(), size_t(1));
    fader.SetOffline();
    QTRY_VERIFY(k.BuilderIdle());
    QTRY_COMPARE(k.ConsoleSubscribers(), size_t(0));
    QVERIFY(fader.GetLinkedNames().empty());

    // The rotary links the same way and follows the console's pan value.
    cTestRotary rotary(6, mConfig);
    rotary.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                               kConsoleFader);
    // The fader's link is gone by now, so the single subscriber counted next can only be the
    // rotary.
    QTRY_VERIFY(k.BuilderIdle());
    QTRY_COMPARE(k.ConsoleSubscribers(), size_t(1));
    k.ConsolePublishes(37);
    QTRY_COMPARE(rotary.value(), 0.5);
    rotary.setProperty("value", 1.0);
    // The newest entry is at first still the word from the fader's drag, so the list is not empty
    // and the check is repeated until the rotary's bytes arrive. 74 fits the low byte, and the
    // high byte is 0.
    QTRY_COMPARE(k.ConsoleReceived().back(), (tBytes {0, 74}));
    QTRY_COMPARE(rotary.value(), 1.0);
}

void tst_LevelControls::answerWithFailureOrNothing()
{
    mKernel.reset();
    sKernel k;
    cTestFader fader(5, mConfig);
    fader.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                              kConsoleFader);
    QTRY_VERIFY(k.BuilderIdle());
    QTRY_COMPARE(k.ConsoleSubscribers(), size_t(1));
    // A failed answer withdraws the link and disables the widget.
    fader.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(1),
                                              kConsoleFader);
    // Checked without waiting: the widget reacts to a failed answer within the call, although the
    // names came with it. Only the withdrawal at the console takes time, hence the QTRY checks
    // below.
    QVERIFY(fader.disabled());
    QVERIFY(fader.GetLinkedNames().empty());
    QTRY_VERIFY(k.BuilderIdle());
    QTRY_COMPARE(k.ConsoleSubscribers(), size_t(0));
    // An empty answer enables it and links nothing; the knob shows the driver's word.
    fader.GetLevelDriver()->SetValueFromNetwork(0x8000);
    fader.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0), {});
    QVERIFY(!fader.disabled());
    QCOMPARE(Ratio(fader.value()), Ratio(196.0 / 255));
    // Waiting for the builder comes first. The subscriber count is already 0, so checking it at
    // once would pass even if a link were still on its way.
    QTRY_VERIFY(k.BuilderIdle());
    QCOMPARE(k.ConsoleSubscribers(), size_t(0));
    // Three pairs: only the first is linked.
    fader.NetObjectNamesAndParametersReceived(
        SurfexController::eRequestNameParamStatusCode(0),
        {{"Console Fader", PARAMETER_BASE}, {"Other", 4100}, {"Third", 4101}});
    QTRY_VERIFY(k.BuilderIdle());
    // The pairs "Other" and "Third" name objects that do not exist here. Trying to link them would
    // fail and disable the widget, so its staying enabled shows that they were left alone.
    QTRY_COMPARE(k.ConsoleSubscribers(), size_t(1));
    QVERIFY(!fader.disabled());
    // A console object that is not there: the link fails and disables the widget.
    fader.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                              {{"Nobody Here", PARAMETER_BASE}});
    // The answer itself is valid, and that the name leads nowhere turns out only when the builder
    // tries to make the link. The widget is therefore disabled later and not within the call.
    QTRY_VERIFY(fader.disabled());
}

void tst_LevelControls::overLongConsoleNameFailsTheLink()
{
    mKernel.reset();
    sKernel k;
    cTestFader fader(5, mConfig);
    // 300 characters are more than a link accepts for an object name. The name has to be refused
    // as a whole, since a shortened one could match some other object.
    const std::string name(300, 'x');
    const QStringList trace = CaptureTraceMessages([&] {
        fader.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                                  {{name, PARAMETER_BASE}});
        // Lets queued work run while the messages are still being captured, so that a report made
        // from the event loop is not missed.
        QCoreApplication::processEvents();
    });
    // Known as soon as the capture ends, in contrast to a name that is merely unknown, because no
    // search for the object is needed. No subscriber may appear afterwards either.
    QVERIFY(fader.disabled());
    QVERIFY2(!trace.isEmpty(), "the refusal is reported");
    QTRY_VERIFY(k.BuilderIdle());
    QCOMPARE(k.ConsoleSubscribers(), size_t(0));
    // Withdrawing it later sends nothing and reports nothing more.
    const QStringList later = CaptureTraceMessages([&] { fader.SetOffline(); });
    QVERIFY(later.size() <= 1);
    // Going offline clears the failure along with the link, so the widget is not left disabled by
    // an answer that no longer applies.
    QVERIFY(!fader.disabled());
}

// Starts a plain QCoreApplication without a GUI. Its event loop is what the QTRY checks run while
// they wait for the builder and the dispatch thread.
QTEST_GUILESS_MAIN(tst_LevelControls)
#include "tst_levelcontrols.moc"
