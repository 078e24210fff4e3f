// Meters against the console emulator in its whole-layout mode: each asks the
// metering path its settings give, links its level driver for datagrams only
// while it is visible (the emulator's subscription list shows the link go and
// come back), shows the readings that arrive, and the gain-reduction meter
// links its on/off state with a sync while it is online, inverted for the
// limiter of the second family.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "ConfigClientRig.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetChromaticMeterWidget.h"
#include "ZKNetGRMeterWidget.h"
#include "ZKNetMeterDriver.h"
#include "ZKNetMeterWidget.h"

#include <QtCore/QXmlStreamReader>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Makes the meter class that a table row names and feeds it the row's settings as if they came
// from a layout file. The last branch takes every text not matched above, so a new kind needs its
// own branch before it, or it silently becomes the Tessel gain-reduction meter.
std::unique_ptr<cZKNetWidget> MakeWidget(const QString &kind, int id, const cConfigBase &config,
                                         const QString &attributes)
{
    cWidget *made = nullptr;
    if (kind == "zknet_meter")
        made = cZKNetMeterWidgetKorvo::Create(id, nullptr, config);
    else if (kind == "tsl_zknet_meter")
        made = cZKNetMeterWidgetTessel::Create(id, nullptr, config);
    else if (kind == "zknet_chrom_meter")
        made = cZKNetChromaticMeterWidgetKorvo::Create(id, nullptr, config);
    else if (kind == "tsl_zknet_chrom_meter")
        made = cZKNetChromaticMeterWidgetTessel::Create(id, nullptr, config);
    else if (kind == "zknet_grmeter")
        made = cZKNetGRMeterWidgetKorvo::Create(id, nullptr, config);
    else
        made = cZKNetGRMeterWidgetTessel::Create(id, nullptr, config);
    // The cast is unchecked, so each class made above has to derive from cZKNetWidget. From here
    // on the caller owns the widget, and it goes when the test function ends.
    std::unique_ptr<cZKNetWidget> widget(static_cast<cZKNetWidget *>(made));
    // The attributes are pasted in unescaped, so a row has to supply them in finished XML form,
    // name and quoted value, separated by spaces.
    QXmlStreamReader reader("<Widget id=\"" + QString::number(id) + "\" type=\"" + kind + "\" "
                            + attributes + "/>");
    // The reader starts in front of the document; this step puts it on the Widget element before
    // ReadXml takes over.
    reader.readNextStartElement();
    widget->ReadXml(reader);
    return widget;
}

// Level meters and gain-reduction meters are reached through different classes, so the pointer
// cast tries the first and the reference cast takes the second. A widget that is neither ends in
// std::bad_cast instead of a null pointer.
std::string PathOf(cZKNetWidget &widget)
{
    if (auto *meter = dynamic_cast<cZKNetMeterBase *>(&widget))
        return meter->BuildMeterPath();
    return dynamic_cast<cZKNetGRMeterWidget &>(widget).BuildMeterPath();
}

// Makes the same choice as PathOf. meteringLinks fetches this pointer once and reads it through
// hiding and showing, so a widget has to keep one level driver for all of that time.
cZKNetMeterDriver *LevelDriverOf(cZKNetWidget &widget)
{
    if (auto *meter = dynamic_cast<cZKNetMeterBase *>(&widget))
        return meter->GetMeterDriver();
    return dynamic_cast<cZKNetGRMeterWidget &>(widget).GetMeterDriver();
}

} // namespace

// The tests share one console session, whose client, emulator and event record come from the
// private base. Each test therefore takes its widget offline at the end, and those that link to a
// console object also wait until its subscription list is empty.
class tst_MetersConsole : public QObject, private cLayoutConsole
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void meteringLinks_data();
    void meteringLinks();
    void gainReductionOnOff_data();
    void gainReductionOnOff();
    void chromaticLampFollowsReadings();
    void meterRepeaterReadings();

private:
    // Handed by reference to every widget made by MakeWidget, so it has to outlive them all.
    std::unique_ptr<cIdleUnitConfig> mConfig;
    // Counts on over rows and tests, so no two widgets of a run share an id. In a full run the
    // eight rows of meteringLinks take 1 to 8 and the first on/off row gets 9.
    int mNextId = 1;
};

void tst_MetersConsole::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    mKernel = std::make_unique<cApplicationKernel>();
    mConfig = std::make_unique<cIdleUnitConfig>();
    // One metering source, named after the meter paths that look it up; the
    // readings stream without a line per datagram.
    QVERIFY(Start("Meters", {"--quiet-sends", "--metering-source", "postpre/grp:4"}));
    // The sources have to be known before any test runs, because meterRepeaterReadings depends on
    // the client holding postpre/grp. If the event does not come within 8 seconds, initTestCase
    // fails and Qt Test runs none of the tests.
    mClient->RequestMeteringSources();
    QTRY_COMPARE_WITH_TIMEOUT(mEvents->Count("MeteringSetupComplete"), 1, 8000);
}

// The widgets are locals of their tests and are gone by now, so nothing still refers to the
// configuration when it is released.
void tst_MetersConsole::cleanupTestCase()
{
    mClient.reset();
    mConfig.reset();
}

void tst_MetersConsole::meteringLinks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("path");
    QTest::addColumn<float>("minimum");
    struct sRow
    {
        const char *kind, *settings, *path;
        float minimum;
    };
    // Channel numbers count from 1 in the settings and from 0 in the path, so channelNumber 5
    // gives ip/4. Rows that leave an attribute out pin its default: the fxret row gets channel 0,
    // lefths and a single space as its meter type. The last column is what the meter shows without
    // a reading.
    const sRow rows[] = {
        {"zknet_meter", "channelNumber=\"5\" meterType=\"postdelay\"", "meter/postdelay/ip/4",
         -40.0f},
        {"zknet_meter",
         "channelType=\"staux\" channelNumber=\"2\" meterType=\"postpeq\" "
         "leftRightSource=\"righths\"",
         "meter/postpeq/staux/1/righths", -40.0f},
        {"zknet_meter", "channelType=\"fxret\"", "meter/ /fxret/0/lefths", -40.0f},
        {"tsl_zknet_meter", "channelType=\"zone\" channelNumber=\"3\" meterType=\"postlim\"",
         "meter/postlim/zone/2", -40.0f},
        {"zknet_chrom_meter", "channelType=\"main\" meterType=\"postfad\"", "meter/postfad/main/0",
         -200.0f},
        {"tsl_zknet_chrom_meter", "channelType=\"zone\" channelNumber=\"8\"",
         "meter/postpeq/zone/7", -200.0f},
        {"zknet_grmeter", "meterType=\"gate\" channelType=\"stgrp\" channelNumber=\"3\"",
         "grmeter/gate/stgrp/2", 18.0f},
        {"tsl_zknet_grmeter", "meterType=\"limiter\" channelType=\"zone\" channelNumber=\"4\"",
         "grmeter/limiter/zone/3", 18.0f},
    };
    // The path doubles as the row's name, so it should stay unique for a failure to point at one
    // row.
    for (const sRow &row : rows)
        QTest::newRow(row.path) << row.kind << row.settings << row.path << row.minimum;
}

void tst_MetersConsole::meteringLinks()
{
    QFETCH(QString, kind);
    QFETCH(QString, settings);
    QFETCH(QString, path);
    QFETCH(float, minimum);
    auto widget = MakeWidget(kind, mNextId++, *mConfig, settings);
    cZKNetMeterDriver *driver = LevelDriverOf(*widget);
    // Plants a leftover reading. 5 differs from all the minimums in the table (-40, -200 and 18),
    // so the comparison after SetOnline can only pass if going online resets the driver.
    driver->SetValue(5.0f);
    widget->SetOnline();
    QVERIFY(widget->IsOnline());
    // Nothing stale is shown until the link delivers.
    QCOMPARE(driver->GetValue(), minimum);
    QCOMPARE(QString::fromStdString(PathOf(*widget)), path);
    QVERIFY2(AskForPath(*mClient, *widget, PathOf(*widget)),
             qPrintable(mEmulator.Text().right(2000)));
    // The path says what is metered, while subscriptions and set commands go by the console
    // object's own name. An empty name means that there is no object to test against.
    const QString object = mEmulator.LayoutObjectFor(path);
    QVERIFY(!object.isEmpty());

    // The level: one subscription of parameter 0, as datagrams, no sync.
    const auto levelLines = [&] { return mEmulator.Subscribers(object).filter(" param=0 "); };
    // The lambda fetches the list anew on each call, which lets the macro poll until the
    // subscription has crossed the network. The spaces around the filter text keep a number such
    // as 10 from matching 1.
    QTRY_COMPARE(levelLines().size(), 1);
    QVERIFY2(levelLines().first().contains(" datagram=1")
                 && levelLines().first().contains(" sync=0"),
             qPrintable(levelLines().first()));

    // Readings arrive by datagram and move the meter.
    for (const char *reading : {"-7.5", "12", "-39.25"}) {
        mEmulator.Command("set \"" + object + "\" 0 " + reading);
        // Only the driver is waited for. The widget's value property is then compared at once, so
        // both have to change in the same step.
        QTRY_COMPARE(driver->GetValue(), QString(reading).toFloat());
        QCOMPARE(widget->property("value").toFloat(), QString(reading).toFloat());
    }

    // Hidden: the level link goes at once, and comes back when shown.
    widget->SetIsVisible(false);
    QTRY_COMPARE(levelLines().size(), 0);
    widget->SetIsVisible(true);
    // No wait here: the minimum has to be back before the new link delivers anything. The last
    // reading was -39.25, so a driver that kept it would fail even against -40.
    QCOMPARE(driver->GetValue(), minimum);
    QTRY_COMPARE(levelLines().size(), 1);
    mEmulator.Command("set \"" + object + "\" 0 3.5");
    QTRY_COMPARE(driver->GetValue(), 3.5f);

    widget->SetOffline();
    // The list is not filtered by parameter, so a gain-reduction meter has to drop its on/off link
    // as well as its level link.
    QTRY_COMPARE(mEmulator.Subscribers(object).size(), 0);
    QVERIFY(!widget->IsOnline());
}

// The gate row of the second family shows that the inversion belongs to the limiter and not to the
// whole family. The first row gives no meterType and so relies on the default.
void tst_MetersConsole::gainReductionOnOff_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("inverted");
    QTest::newRow("korvo compressor") << "zknet_grmeter"
                                      << "channelNumber=\"6\"" << false;
    QTest::newRow("tessel gate") << "tsl_zknet_grmeter"
                                 << "meterType=\"gate\" channelNumber=\"2\"" << false;
    QTest::newRow("tessel limiter")
        << "tsl_zknet_grmeter"
        << "meterType=\"limiter\" channelType=\"zone\" channelNumber=\"5\"" << true;
}

void tst_MetersConsole::gainReductionOnOff()
{
    QFETCH(QString, kind);
    QFETCH(QString, settings);
    QFETCH(bool, inverted);
    auto widget = MakeWidget(kind, mNextId++, *mConfig, settings);
    auto &meter = dynamic_cast<cZKNetGRMeterWidget &>(*widget);
    meter.SetOnline();
    QVERIFY(AskForPath(*mClient, meter, meter.BuildMeterPath()));
    const QString object
        = mEmulator.LayoutObjectFor(QString::fromStdString(meter.BuildMeterPath()));
    QVERIFY(!object.isEmpty());
    // The on/off state: parameter 1, with a sync, not as datagrams; the
    // console's state (on) arrived through the sync.
    QTRY_COMPARE(mEmulator.Subscribers(object).filter(" param=1 ").size(), 1);
    const QString onOff = mEmulator.Subscribers(object).filter(" param=1 ").first();
    QVERIFY2(onOff.contains(" datagram=0") && onOff.contains(" sync=1"), qPrintable(onOff));
    // The driver holds the console's state as sent, and isOn is derived from it. With the console
    // at true, a compressor or gate reads true and the limiter false.
    QTRY_VERIFY(meter.GetOnOffDriver()->GetValue());
    QCOMPARE(meter.property("isOn").toBool(), !inverted);

    // Created only after the first state has settled, so the signal waited for below comes from
    // the command and not from the sync.
    QSignalSpy changes(&meter, &cZKNetGRMeterWidget::isOnChanged);
    mEmulator.Command("set \"" + object + "\" 1 false");
    QTRY_VERIFY(!changes.isEmpty());
    QCOMPARE(meter.property("isOn").toBool(), inverted);

    // Reduction readings move the bar; hidden, only the on/off link stays.
    mEmulator.Command("set \"" + object + "\" 0 8");
    QTRY_COMPARE(meter.property("value").toFloat(), 8.0f);
    meter.SetIsVisible(false);
    QTRY_COMPARE(mEmulator.Subscribers(object).filter(" param=0 ").size(), 0);
    // Compared without waiting, because this link must never have gone while the level link was
    // being dropped.
    QCOMPARE(mEmulator.Subscribers(object).filter(" param=1 ").size(), 1);
    // While hidden, this meter keeps its last reading, 8, and falls back to 18 only when shown
    // again. The plain meter in meterRepeaterReadings already drops to its bottom on hiding.
    QCOMPARE(meter.property("value").toFloat(), 8.0f);
    meter.SetIsVisible(true);
    QCOMPARE(meter.property("value").toFloat(), 18.0f);
    QTRY_COMPARE(mEmulator.Subscribers(object).filter(" param=0 ").size(), 1);

    meter.SetOffline();
    QTRY_COMPARE(mEmulator.Subscribers(object).size(), 0);
}

void tst_MetersConsole::chromaticLampFollowsReadings()
{
    auto widget = MakeWidget("zknet_chrom_meter", mNextId++, *mConfig,
                             "channelType=\"aux\" channelNumber=\"9\" meterType=\"postfad\"");
    auto &lamp = dynamic_cast<cZKNetChromaticMeterWidget &>(*widget);
    lamp.SetOnline();
    // Before any reading the lamp has the colour that -90 gives below. Colours are compared by
    // name, as red, green and blue text, so alpha plays no part.
    QCOMPARE(lamp.meterColor().name(), QColor(0x001326).name());
    QVERIFY(AskForPath(*mClient, lamp, lamp.BuildMeterPath()));
    const QString object = mEmulator.LayoutObjectFor("meter/postfad/aux/8");
    QTRY_COMPARE(mEmulator.Subscribers(object).size(), 1);
    // The readings fall from step to step and no two neighbours share a colour, so a wait cannot
    // be met by the colour of the reading before.
    const std::pair<const char *, QRgb> readings[]
        = {{"14", 0xD35400},  {"3", 0xF1C40F},   {"-20", 0x2ECC71},
           {"-40", 0x16A085}, {"-50", 0x2471A3}, {"-90", 0x001326}};
    for (const auto &[reading, colour] : readings) {
        mEmulator.Command("set \"" + object + "\" 0 " + reading);
        QTRY_COMPARE(lamp.meterColor().name(), QColor(colour).name());
    }
    lamp.SetOffline();
    QTRY_COMPARE(mEmulator.Subscribers(object).size(), 0);
}

void tst_MetersConsole::meterRepeaterReadings()
{
    // A path the unit's metering sources hold is answered with the client's
    // meter repeater, whose readings come from the source's stream.
    auto widget = MakeWidget("zknet_meter", mNextId++, *mConfig,
                             "channelType=\"grp\" channelNumber=\"3\" meterType=\"postpre\"");
    auto &meter = dynamic_cast<cZKNetMeterBase &>(*widget);
    meter.SetOnline();
    QVERIFY(AskForPath(*mClient, meter, meter.BuildMeterPath()));
    QCOMPARE(QString::fromStdString(meter.GetLinkedNames().front().first),
             "Meters_MeteringClient_Repeater");
    // The second part of a linked name carries the channel counted from 0, so channelNumber 3 adds
    // 2 to the base.
    QCOMPARE(meter.GetLinkedNames().front().second, 4096ul + 2);
    mEmulator.Command("source-meter postpre/grp -12 2");
    QTRY_COMPARE(meter.value(), -12.0f);
    mEmulator.Command("source-meter postpre/grp -30 1");
    // A polling macro would pass at once, since nothing is supposed to change. The fixed wait
    // gives the reading for channel 1 time to arrive and do harm.
    QTest::qWait(200);
    QCOMPARE(meter.value(), -12.0f); // another channel's reading

    // Hidden, the meter shows its bottom and no reading reaches it.
    meter.SetIsVisible(false);
    QCOMPARE(meter.value(), -40.0f);
    mEmulator.Command("source-meter postpre/grp 4 2");
    QTest::qWait(300);
    QCOMPARE(meter.value(), -40.0f);
    meter.SetIsVisible(true);
    // No command is sent after showing, so the 4 that was set while the meter was hidden has to
    // reach it through the restored link.
    QTRY_COMPARE(meter.value(), 4.0f);
    meter.SetOffline();
}

// No windows are needed, so a core application supplies the event loop. The moc output is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_MetersConsole)
#include "tst_metersconsole.moc"
