// The parametric-EQ widget: its initial bands, the path it asks for, its XML,
// a failed answer, and its 41 links to a console object in this process, both
// ways.

#undef QT_NO_CAST_FROM_ASCII

#include "../support/ConsoleWidgetFixture.h"
#include "ComboProperty.h"
#include "FloatProperty.h"
#include "IntProperty.h"
#include "TraceCapture.h"
#include "ZKNetPEQWidgetTessel.h"
#include "ZKNetParameterDriver.h"
#include "ZKNetValueConversions.h"

#include <QtTest/QtTest>
#include <climits>

#include <cmath>
#include <memory>

using namespace ConsoleWidgetFixture;

namespace {

// Makes the widget usable without a layout: it creates the settings itself and lets a test reach
// one by its name.
class cTestPEQ : public cZKNetPEQWidgetTessel
{
public:
    cTestPEQ(int id, const cConfigBase &config)
        : cZKNetPEQWidgetTessel(id, nullptr, config)
    {
        // Runs once the base class is built, so the settings are there before a test looks one up
        // or reads XML into the widget.
        CreateProperties();
    }
    // Returns null if no setting has the name, and also if the one found is of another type than
    // T. The tests use the result unchecked, so name and type have to match exactly.
    template<typename T>
    T *Setting(const QString &name) const
    {
        // Looks at the widget's own children only, so a property nested deeper cannot be picked up
        // by name.
        for (auto *p : findChildren<cProperty *>(Qt::FindDirectChildrenOnly))
            if (p->name() == name)
                return qobject_cast<T *>(p);
        return nullptr;
    }
};

// One console object with the PEQ's 41 parameters, as the emulator hosts it.
tNamesAndParameters PeqAnswer(const char *object, size_t entries = 41)
{
    // The place in the answer decides the link: entry k goes to driver k. The default of 41 is one
    // bypass for the whole EQ plus five parameters for each of eight bands.
    tNamesAndParameters answer;
    for (size_t k = 0; k < entries; ++k)
        answer.push_back({object, PARAMETER_BASE + k});
    return answer;
}

tBytes Word(UWORD word)
{
    // High byte first, as the console object sends and receives its words: 40000 is 0x9C40 and
    // becomes 9C, 40.
    return {UBYTE(word >> 8), UBYTE(word & 0xFF)};
}

// The status of a good answer; failedAnswerDisables passes 1 for a failed one.
const auto kOk = SurfexController::eRequestNameParamStatusCode(0);

} // namespace

// Each test declares its kernel before the widget, and the console object, where there is one,
// between them. Locals are destroyed in reverse, so the widget always goes first.
class tst_PEQWidget : public QObject
{
    Q_OBJECT

    cUnitsConfig mConfig;

private Q_SLOTS:
    void newWidgetShowsEightBands();
    void pathPrefix_data();
    void pathPrefix();
    void numberChangesAskForAFullUpdate();
    void xmlReadAndWritten();
    void xmlEdgeCases();
    void failedAnswerDisables();
    void linksAll41BothWays();
    void failedLinkDisables();
};

void tst_PEQWidget::newWidgetShowsEightBands()
{
    cTestKernel kernel;
    cTestPEQ peq(12, mConfig);
    QCOMPARE(peq.GetType(), QString("tsl_zknet_peq"));
    // The bands lie evenly on a logarithmic scale, each about 2.33 times the one before: 40, 93.3,
    // 217 and on up to 15000.
    const double expected[8] = {40, 93.3, 217, 507, 1180, 2760, 6430, 15000};
    const int gains[8] = {-6, 6, -9, 12, -9, 12, -6, 6};
    for (int band = 0; band < 8; ++band) {
        const double f = UWORDToFrequency(peq.GetBandFrequency(band));
        // Half a percent covers the rounding of the expected figures and of the frequency code.
        QVERIFY2(std::abs(f - expected[band]) / expected[band] < 0.005,
                 qPrintable(QString("band %1: %2 Hz").arg(band).arg(f)));
        // A gain word decodes to 256 steps per dB, so band 1 at -6 dB reads -1536.
        QCOMPARE(UWORDToInt(peq.GetBandGain(band)), gains[band] * 256);
        QCOMPARE(peq.GetBandWidth(band), UWORD(512));
        QCOMPARE(peq.GetBandType(band), 0);
        QVERIFY(!peq.IsBandBypassed(band));
    }
    QVERIFY(UWORDToFrequency(peq.GetBandFrequency(7)) < 15000);
    // Out of range reads as nothing.
    QCOMPARE(peq.GetBandFrequency(8), UWORD(0));
    QCOMPARE(peq.GetBandType(-1), 0);
    QVERIFY(!peq.IsFullyBypassed());
    // The drivers, in link order, with their names.
    const auto drivers = peq.LinkOrderDrivers();
    // Driver 0 is the bypass of the whole EQ. Band b, counted from 0, starts at 1 + 5 * b with
    // type, bypass, frequency, width and gain, so 38 = 1 + 7 * 5 + 2 is the frequency of band 8.
    // The names count bands from 1 and carry the widget's id.
    QCOMPARE(drivers.size(), size_t(41));
    QCOMPARE(QString(drivers[0]->GetName()), QString("tsl_zknet_peq12_bypass_driver"));
    QCOMPARE(QString(drivers[1]->GetName()), QString("tsl_zknet_peq12_1_type_driver"));
    QCOMPARE(QString(drivers[5]->GetName()), QString("tsl_zknet_peq12_1_gain_driver"));
    QCOMPARE(QString(drivers[38]->GetName()), QString("tsl_zknet_peq12_8_freq_driver"));
    QCOMPARE(QString(drivers[40]->GetName()), QString("tsl_zknet_peq12_8_gain_driver"));
    // Defaults the view reads.
    QCOMPARE(peq.backgroundColour(), QColor(0, 0, 0));
    QCOMPARE(peq.outlineColour(), QColor(0, 255, 0));
    QCOMPARE(peq.GetBandFillColour(4), QColor(56, 56, 219, 100));
    QVERIFY(peq.showLabels() && peq.IsShowHandles() && peq.IsShowScale());
    QVERIFY(peq.IsCombinedShown() && !peq.IsCombinedOnly());
}

void tst_PEQWidget::pathPrefix_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("zone");
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("prefix");
    // One digit per number setting, 1 if it is shown, so 011 means that zone and crossover are
    // shown and the input is not.
    QTest::addColumn<QString>("visible"); // Input, Zone, XOver
    QTest::newRow("input 1") << 0 << 1 << 5 << 2 << "brixpeq/ip/0"
                             << "100";
    QTest::newRow("input 64") << 0 << 64 << 1 << 1 << "brixpeq/ip/63"
                              << "100";
    // The input number 9 plays no part in a zone path. It is set all the same, so a path built
    // from the wrong setting would show it.
    QTest::newRow("zone peq") << 1 << 9 << 3 << 2 << "brixpeq/zone_peq/2"
                              << "010";
    QTest::newRow("zone geq/peq") << 2 << 9 << 7 << 2 << "brixpeq/zone_geqpeq/6"
                                  << "010";
    QTest::newRow("zone way") << 3 << 9 << 3 << 4 << "brixpeq/zone_way/2/3"
                              << "011";
    // The lowest int names no console object, and its path says so.
    QTest::newRow("input lowest int") << 0 << INT_MIN << 1 << 1 << "brixpeq/ip/-2147483649"
                                      << "100";
    // One less than INT_MIN does not fit in an int, so the step from counting by 1 to counting by
    // 0 has to be done in a wider type.
    QTest::newRow("zone way lowest int")
        << 3 << 1 << INT_MIN << INT_MIN << "brixpeq/zone_way/-2147483649/-2147483649"
        << "011";
}

void tst_PEQWidget::pathPrefix()
{
    QFETCH(int, type);
    QFETCH(int, input);
    QFETCH(int, zone);
    QFETCH(int, way);
    QFETCH(QString, prefix);
    QFETCH(QString, visible);
    cTestKernel kernel;
    cTestPEQ peq(1, mConfig);
    peq.Setting<cComboProperty>("PEQ Type")->SetComboIndex(type, false);
    // All three numbers are set for every type, including those that the type hides, so the path
    // has to pick the right ones.
    peq.Setting<cIntProperty>("Input Number")->SetIntValue(input);
    peq.Setting<cIntProperty>("Zone Number")->SetIntValue(zone);
    peq.Setting<cIntProperty>("XOver Number")->SetIntValue(way);
    QCOMPARE(QString::fromStdString(peq.BuildPathPrefix()), prefix);
    QString shown;
    for (const char *name : {"Input Number", "Zone Number", "XOver Number"})
        shown += peq.Setting<cProperty>(name)->visible() ? "1" : "0";
    QCOMPARE(shown, visible);
    // The widget's patterns name the paths of console objects: a number below
    // 1 names none.
    bool matched = false;
    // The pattern is anchored at both ends, so it has to cover the whole path. One matching
    // pattern is enough.
    for (const std::string &pattern : peq.GetParameterPathPatterns())
        matched |= QRegularExpression("^" + QString::fromStdString(pattern) + "$")
                       .match(prefix)
                       .hasMatch();
    // In these rows a minus sign appears only where a number fell below 0, and exactly those paths
    // must match no pattern.
    QCOMPARE(matched, !prefix.contains(QLatin1Char('-')));
}

void tst_PEQWidget::numberChangesAskForAFullUpdate()
{
    cTestKernel kernel;
    cTestPEQ peq(1, mConfig);
    QSignalSpy full(&peq, &cZKNetPEQWidgetTessel::FullUpdateSignal);
    QSignalSpy render(&peq, &cZKNetPEQWidgetTessel::RenderUpdateSignal);
    QSignalSpy handles(&peq, &cZKNetPEQWidgetTessel::handleSizeChanged);
    // The crossover number is not part of the path for the default input type, yet changing it
    // still asks for the full update.
    peq.Setting<cIntProperty>("XOver Number")->SetIntValue(3);
    QCOMPARE(full.size(), 1);
    peq.Setting<cProperty>("Band 3 Fill")->setStringValue("#ff0000");
    QCOMPARE(render.size(), 1);
    peq.Setting<cFloatProperty>("Handle Size")->SetFloatValue(0.03f);
    // The handle size has a signal of its own. The render count staying at 1 shows that it does
    // not also cause a redraw of the curves.
    QCOMPARE(handles.size(), 1);
    QCOMPARE(render.size(), 1);
    // Offline, a change asks nobody and keeps the drivers.
    const auto before = peq.LinkOrderDrivers();
    peq.Setting<cIntProperty>("Input Number")->SetIntValue(4);
    // Compares the driver pointers, so drivers that were destroyed and made again would fail even
    // with the same names.
    QCOMPARE(peq.LinkOrderDrivers(), before);
}

void tst_PEQWidget::xmlReadAndWritten()
{
    cTestKernel kernel;
    cTestPEQ peq(3, mConfig);
    ReadInto(peq,
             "<Widget id=\"3\" type=\"tsl_zknet_peq\" unitId=\"0\" peqLocation=\"zone_way\" "
             "input=\"7\" zone=\"5\" way=\"2\" lineCol3=\"#ff112233\" fillCol8=\"#40102030\" "
             "lineWidth=\"2.5\" showHandles=\"no\" showScale=\"no\" labelScale=\"no\" "
             "combMode=\"combOnly\" margin=\"0.125\" handleRnd=\"0\" bgCol=\"#ff000080\"/>");
    QCOMPARE(QString::fromStdString(peq.BuildPathPrefix()), QString("brixpeq/zone_way/4/1"));
    // Attribute names count bands from 1 and the getters from 0, so lineCol3 is read back as band
    // 2.
    QCOMPARE(peq.GetBandLineColour(2), QColor(0x11, 0x22, 0x33));
    // The text puts alpha first and QColor takes it last: #40102030 is red 10, green 20 and blue
    // 30 with alpha 40, all in hex.
    QCOMPARE(peq.GetBandFillColour(7), QColor(0x10, 0x20, 0x30, 0x40));
    QCOMPARE(peq.GetLineWidth(), 2.5f);
    // The labels follow the attribute labelScale. xmlEdgeCases shows that showLabels is not a key.
    QVERIFY(!peq.IsShowHandles() && !peq.IsShowScale() && !peq.showLabels());
    QVERIFY(peq.IsCombinedOnly());
    QCOMPARE(peq.margin(), 0.125f);
    QCOMPARE(peq.handleRounding(), 0.0f);
    const QString written = Written(peq);
    // Written and read back, everything stays.
    cTestPEQ copy(33, mConfig);
    ReadInto(copy, written);
    // The copy has another id, so that one attribute is rewritten before the texts are compared.
    // Any other difference means a setting was lost or changed on the way.
    QCOMPARE(Written(copy), QString(written).replace("id=\"3\"", "id=\"33\""));
    // The attribute order.
    QXmlStreamReader reader(written);
    reader.readNextStartElement();
    QStringList names;
    for (const auto &a : reader.attributes())
        names << a.name().toString();
    const int at = names.indexOf("peqLocation");
    QVERIFY(at > 0);
    QCOMPARE(names.mid(at, 8),
             (QStringList {"peqLocation", "input", "zone", "way", "fullyBypassedCol",
                           "fullyBypassedFillCol", "lineCol1", "fillCol1"}));
    QCOMPARE(names.last(), QString("margin"));
    // Six attributes from peqLocation to fullyBypassedFillCol, then a line and a fill colour for
    // each of eight bands, then 17 more up to margin. A new attribute changes this count.
    QCOMPARE(names.size() - at, 6 + 16 + 17);
    QCOMPARE(WrittenAttribute(peq, "lineWidth"), QString("2.5"));
    QCOMPARE(WrittenAttribute(peq, "way"), QString("2"));
}

void tst_PEQWidget::xmlEdgeCases()
{
    cTestKernel kernel;
    cTestPEQ peq(3, mConfig);
    // Each attribute is wrong in its own way: an unknown location, an unknown key, a ninth band, a
    // mode in the wrong case, and two numbers that do not parse.
    ReadInto(peq,
             "<Widget id=\"3\" type=\"tsl_zknet_peq\" peqLocation=\"nowhere\" "
             "showLabels=\"no\" lineCol9=\"#ff0000\" combMode=\"COMBONLY\" input=\"x7\" "
             "lineWidth=\"wide\"/>");
    // Unknown keys leave their settings; a mistyped console number reads as
    // 0, a mistyped size as the lower end of its range.
    QCOMPARE(QString::fromStdString(peq.BuildPathPrefix()), QString("brixpeq/ip/-1"));
    QVERIFY(peq.showLabels());
    // Values are matched with their case, so COMBONLY does not count as combOnly.
    QVERIFY(!peq.IsCombinedOnly());
    QCOMPARE(peq.GetLineWidth(), 1.0f);
    // The colour meant for a ninth band must not land on another one. Band index 2 is exempt, so
    // the loop speaks for the seven others.
    for (int band = 0; band < 8; ++band)
        QVERIFY(peq.GetBandLineColour(band) != QColor(255, 0, 0) || band == 2);
}

void tst_PEQWidget::failedAnswerDisables()
{
    sKernel k;
    // The object exists with all its parameters, so links could succeed. If the widget ends up
    // disabled, that comes from the status alone.
    cRecordingObject console("Console PEQ", 41);
    cTestPEQ peq(2, mConfig);
    const QStringList lines = CaptureTraceMessages([&] {
        peq.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(1),
                                                PeqAnswer("Console PEQ"));
    });
    QVERIFY(peq.disabled());
    QVERIFY(peq.GetLinkedNames().empty());
    // A failed answer is handled without a trace message.
    QVERIFY(lines.isEmpty());
    // Links are made in the background, so the builder has to be idle before a count of 0 means
    // that none was asked for.
    QTRY_VERIFY(k.BuilderIdle());
    for (ZK_NET_DATA_SCALE p = 0; p < 41; ++p)
        QCOMPARE(Subscribers(console, p), 0);
    // A later good answer enables it again.
    peq.NetObjectNamesAndParametersReceived(kOk, PeqAnswer("Console PEQ"));
    // Checked without waiting: the good answer itself enables the widget, before any of its links
    // is up.
    QVERIFY(!peq.disabled());
}

void tst_PEQWidget::linksAll41BothWays()
{
    sKernel k;
    cRecordingObject console("Console PEQ", 41);
    cTestPEQ peq(4, mConfig);
    QSignalSpy band(&peq, &cZKNetPEQWidgetTessel::BandUpdateSignal);
    QSignalSpy render(&peq, &cZKNetPEQWidgetTessel::RenderUpdateSignal);
    // Entries after the 41st are ignored.
    tNamesAndParameters answer = PeqAnswer("Console PEQ");
    // This is the 42nd entry and its parameter lies beyond the console object's 41, so linking it
    // would not succeed.
    answer.push_back({"Console PEQ", PARAMETER_BASE + 50});
    peq.NetObjectNamesAndParametersReceived(kOk, answer);
    QTRY_VERIFY(k.BuilderIdle());
    QVERIFY(!peq.disabled());
    // The names are kept as answered, including the extra entry, although only the first 41 are
    // linked.
    QCOMPARE(peq.GetLinkedNames().size(), size_t(42));
    // Every entry k is linked to driver k, both ways with a sync.
    for (ZK_NET_DATA_SCALE p = 0; p < 41; ++p)
        QTRY_COMPARE(Subscribers(console, p), 1);
    // Each link asks for its parameter's current value once, so both sides agree from the start.
    QTRY_COMPARE(console.SyncUps().size(), size_t(41));

    // Console values reach the right band and raise its update.
    Publish(console, 0, {1});
    QTRY_VERIFY(peq.IsFullyBypassed());
    // The spy has been running since before the links were made, so a count of 1 also shows that
    // linking caused no render update.
    QTRY_COMPARE(render.size(), 1);
    // Parameters follow the driver order, 1 + band * 5 + field, with the band counted from 0. The
    // gain of band 4 is therefore 1 + 15 + 4 = 20.
    Publish(console, 1 + 3 * 5 + 4, Word(0x8300)); // band 4's gain
    QTRY_COMPARE(peq.GetBandGain(3), UWORD(0x8300));
    // Looks for the band among all the signals instead of counting them, since linking may already
    // have raised some.
    QTRY_VERIFY(band.contains(QVariantList {3}));
    Publish(console, 1 + 7 * 5 + 0, {16}); // band 8's type
    QTRY_COMPARE(peq.GetBandType(7), 16);
    Publish(console, 1 + 2 * 5 + 1, {1}); // band 3's bypass
    QTRY_VERIFY(peq.IsBandBypassed(2));
    Publish(console, 1 + 0 * 5 + 3, Word(1024)); // band 1's width
    QTRY_COMPARE(peq.GetBandWidth(0), UWORD(1024));

    // The widget's own writes go to the console's parameters.
    band.clear();
    peq.SetBandFrequency(5, 40000);
    peq.SetBandGain(5, 0x8500);
    // Both signals have to be out by the time the setters return, since nothing is waited for
    // here.
    QVERIFY(band.size() >= 2);
    for (const QVariantList &args : band)
        QCOMPARE(args.at(0).toInt(), 5);
    // Index 5 is the sixth band, so frequency and gain go to parameters 28 and 30. One message
    // each means that a change is not sent twice, and waiting for it ensures that back() has
    // something to return.
    QTRY_COMPARE(Received(console, 1 + 5 * 5 + 2).size(), size_t(1));
    QCOMPARE(Received(console, 1 + 5 * 5 + 2).back(), Word(40000));
    QTRY_COMPARE(Received(console, 1 + 5 * 5 + 4).size(), size_t(1));
    QCOMPARE(Received(console, 1 + 5 * 5 + 4).back(), Word(0x8500));
}

void tst_PEQWidget::failedLinkDisables()
{
    sKernel k;
    cRecordingObject console("Console PEQ", 41);
    cTestPEQ peq(6, mConfig);
    // The answer names an object that is not there: every link fails.
    peq.NetObjectNamesAndParametersReceived(kOk, PeqAnswer("Nobody Here"));
    // The status was good, so the widget learns of the failure only when the links report back.
    // Hence the wait, where failedAnswerDisables can check at once.
    QTRY_VERIFY(peq.disabled());
    // Lets the builder finish with the failed links before the widget and the kernel are
    // destroyed.
    QTRY_VERIFY(k.BuilderIdle());
}

QTEST_GUILESS_MAIN(tst_PEQWidget)
#include "tst_peqwidget.moc"
