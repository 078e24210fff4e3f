// Faders and the rotaries of both families against the console emulator in its
// whole-layout mode: each asks the path its settings give, links its driver to
// the object behind it both ways with a sync, follows the console's value and
// sends its own; a second answer or going offline leaves no stale
// subscription on the console.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "ConfigClientRig.h"
#include "ConfigTestKit.h"
#include "IntProperty.h"
#include "WidgetXml.h"
#include "ZKNetFaderWidget.h"
#include "ZKNetRotaryWidget.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtTest/QtTest>

#include <memory>

class tst_LevelControlsConsole : public QObject, private cLayoutConsole
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void linkedToTheConsole_data();
    void linkedToTheConsole();
    void relinkAndOffline();

private:
    cPlainTestConfig mConfig;
    int mNextId = 1;
};

void tst_LevelControlsConsole::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    QVERIFY(Start("LevelControls"));
}

void tst_LevelControlsConsole::linkedToTheConsole_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("consoleWord");
    QTest::addColumn<double>("shown");
    QTest::addColumn<double>("moved");
    QTest::addColumn<int>("sentWord");

    QTest::newRow("fader, main level")
        << "fader"
        << "channelType=\"ip\" channelNumber=\"1\""
        << "mainlevel/ip/0" << 0x8000 << 196.0 / 255 << 1.0 << 0x8A00;
    QTest::newRow("fader, send level, linear")
        << "fader"
        << "levelType=\"sendlevel\" channelType=\"ip\" channelNumber=\"3\" destChannelType=\"aux\" "
           "destChannelNumber=\"2\" audioTaper=\"off\" minGain=\"-40\" maxGain=\"10\""
        << "sendlevel/ip/2/aux/1" << 0x8000 << 0.8 << 0.0 << 0x5800;
    QTest::newRow("tessel fader, zone")
        << "tessel"
        << "channelType=\"zone\" channelNumber=\"4\""
        << "mainlevel/zone/3" << 0x5800 << 31.0 / 255 << 196.0 / 255 << 0x8000;
    QTest::newRow("rotary, level") << "rotary"
                                   << "controlType=\"level\" channelType=\"main\""
                                   << "mainlevel/main/0" << 0x8A00 << 1.0 << 0.0 << 0;
    QTest::newRow("rotary, pan") << "rotary"
                                 << "channelType=\"ip\" channelNumber=\"2\""
                                 << "pan/mainlevel/ip/1" << 37 << 0.5 << 1.0 << 74;
    QTest::newRow("rotary, output balance") << "rotary"
                                            << "levelType=\"outputBal\" channelType=\"main\""
                                            << "pan/outputBal/main/0" << 0 << 0.0 << 0.5 << 37;
    // The second family's rotary, one row per control type.
    QTest::newRow("tessel rotary, room level")
        << "tsl rotary"
        << "controlType=\"brixlevel\" channelType=\"room\" channelNumber=\"2\""
        << "brixlevel/room/1" << 0x8000 << 196.0 / 255 << 1.0 << 0x8A00;
    QTest::newRow("tessel rotary, crosspoint")
        << "tsl rotary"
        << "controlType=\"brixxplevel\" channelType=\"ip\" channelNumber=\"5\" "
           "destChannelNumber=\"2\""
        << "sendlevel/ip/4/zone/1" << 0x8A00 << 1.0 << 0.0 << 0;
    QTest::newRow("tessel rotary, output balance")
        << "tsl rotary"
        << "controlType=\"brixoutputBal\" channelNumber=\"3\""
        << "outputBal/mainlevel/zone/2" << 37 << 0.5 << 1.0 << 74;
    QTest::newRow("tessel rotary, input gain")
        << "tsl rotary"
        << "controlType=\"brixip_micpre_gain\" channelNumber=\"4\""
        << "brixip_micpre_gain/3" << 0x8500 << 0.0 << 1.0 << 0xBC00;
    QTest::newRow("tessel rotary, input trim") << "tsl rotary"
                                               << "controlType=\"brixip_trim\""
                                               << "brixip_trim/0" << 0x8000 << 0.5 << 0.0 << 0x6800;
    QTest::newRow("tessel rotary, crossover band gain")
        << "tsl rotary"
        << "controlType=\"brixpeq\" peqLocation=\"zone_way\" peqZone=\"2\" peqWay=\"3\" "
           "peqBand=\"4\" peqControl=\"gain\""
        << "brixpeq/zone_way/1/2/3/gain" << 0x8000 << 0.5 << 1.0 << 0x8F00;
}

void tst_LevelControlsConsole::linkedToTheConsole()
{
    QFETCH(QString, kind);
    QFETCH(QString, settings);
    QFETCH(QString, path);
    QFETCH(int, consoleWord);
    QFETCH(double, shown);
    QFETCH(double, moved);
    QFETCH(int, sentWord);

    std::unique_ptr<cZKNetLevelControlWidgetBase> widget;
    std::string built;
    if (kind == "fader") {
        auto fader = MakeWidget<cZKNetFaderWidgetKorvo>(mNextId++, mConfig, settings);
        built = fader->BuildParameterPath();
        widget = std::move(fader);
    } else if (kind == "tessel") {
        auto fader = MakeWidget<cZKNetFaderWidgetTessel>(mNextId++, mConfig, settings);
        built = fader->BuildParameterPath();
        widget = std::move(fader);
    } else if (kind == "tsl rotary") {
        auto rotary = MakeWidget<cZKNetRotaryWidgetTessel>(mNextId++, mConfig, settings);
        rotary->BuildParameterPath(built);
        widget = std::move(rotary);
    } else {
        auto rotary = MakeWidget<cZKNetRotaryWidgetKorvo>(mNextId++, mConfig, settings);
        rotary->BuildParameterPath(built);
        widget = std::move(rotary);
    }
    QCOMPARE(QString::fromStdString(built), path);
    QVERIFY2(AskForPath(*mClient, *widget, built), qPrintable(mEmulator.Text().right(2000)));
    const QString object = mEmulator.LayoutObjectFor(path);
    QVERIFY(!object.isEmpty());

    // One subscription, on parameter 0, with a sync, not as datagrams; the
    // console's first value arrived through it.
    QTRY_COMPARE(mEmulator.Subscribers(object).size(), 1);
    const QString subscription = mEmulator.Subscribers(object).first();
    QVERIFY2(subscription.contains(" param=0 ") && subscription.contains(" datagram=0")
                 && subscription.contains(" sync=1"),
             qPrintable(subscription));

    // A console value moves the control. The console has taken it once it
    // says so: the command goes through its input, which a move sent before
    // that line could overtake (the control may hold this word already).
    mEmulator.Command("set " + object + " 0 " + QString::number(consoleWord));
    QVERIFY2(mEmulator
                 .WaitForLine("^set object=" + QRegularExpression::escape(object)
                              + " param=0 value=" + QString::number(consoleWord) + "$")
                 .hasMatch(),
             qPrintable(mEmulator.Text().right(2000)));
    QTRY_COMPARE(int(widget->GetLevelDriver()->GetValue()), consoleWord);
    QTRY_COMPARE(QString::number(widget->property("value").toDouble(), 'f', 4),
                 QString::number(shown, 'f', 4));

    // A moved control sends its word to the console.
    widget->setProperty("value", moved);
    QVERIFY2(mEmulator
                 .WaitForLine("^change object=" + QRegularExpression::escape(object)
                              + " param=0 value=" + QString::number(sentWord) + "\\b")
                 .hasMatch(),
             qPrintable(mEmulator.Text().right(2000)));
    mEmulator.Command("get " + object + " 0");
    QVERIFY2(
        mEmulator
            .WaitForLine("^value object=" + QRegularExpression::escape(object) + " param=0 value=")
            .hasMatch(),
        qPrintable(mEmulator.Text().right(2000)));
    // The console holds the moved word, written once: no later write took it
    // back.
    QCOMPARE(mEmulator.CountLines("^change object=" + QRegularExpression::escape(object) + " "), 1);
    QVERIFY2(mEmulator
                 .WaitForLine("^value object=" + QRegularExpression::escape(object)
                                  + " param=0 value=" + QString::number(sentWord) + "$",
                              0)
                 .hasMatch(),
             qPrintable(mEmulator.Text().right(2000)));
    widget->SetOffline();
    QTRY_COMPARE(mEmulator.Subscribers(object).size(), 0);
}

void tst_LevelControlsConsole::relinkAndOffline()
{
    auto fader = MakeWidget<cZKNetFaderWidgetKorvo>(mNextId++, mConfig,
                                                    "channelType=\"stgrp\" channelNumber=\"5\"");
    QVERIFY(AskForPath(*mClient, *fader, fader->BuildParameterPath()));
    const QString first = mEmulator.LayoutObjectFor("mainlevel/stgrp/4");
    QTRY_COMPARE(mEmulator.Subscribers(first).size(), 1);
    // The same answer again: the old link goes before the new one is made.
    const QString unsubscribed
        = "^unsubscribe object=" + QRegularExpression::escape(first) + " param=";
    const QString subscribed = "^subscribe object=" + QRegularExpression::escape(first) + " param=";
    const int unsubscribedBefore = mEmulator.CountLines(unsubscribed);
    const int subscribedBefore = mEmulator.CountLines(subscribed);
    QVERIFY(AskForPath(*mClient, *fader, fader->BuildParameterPath()));
    QTRY_COMPARE(mEmulator.CountLines(unsubscribed), unsubscribedBefore + 1);
    QTRY_COMPARE(mEmulator.CountLines(subscribed), subscribedBefore + 1);
    QCOMPARE(mEmulator.Subscribers(first).size(), 1);

    // Another channel: the new object is linked, the old one let go.
    fader->GetChannelNumberProperty()->SetIntValue(6);
    QVERIFY(AskForPath(*mClient, *fader, fader->BuildParameterPath()));
    const QString second = mEmulator.LayoutObjectFor("mainlevel/stgrp/5");
    QTRY_COMPARE(mEmulator.Subscribers(second).size(), 1);
    QTRY_COMPARE(mEmulator.Subscribers(first).size(), 0);

    // A refused path disables the widget and withdraws the link.
    mClient->RequestNamesAndParameters("nowhere/ip/0", fader.get());
    QTRY_VERIFY(fader->disabled());
    QTRY_COMPARE(mEmulator.Subscribers(second).size(), 0);
    // The only complaint is about the path no widget rule answers.
    QCOMPARE(mEmulator.CountLines("^error: "), mEmulator.CountLines("^error: .*nowhere/ip/0"));
}

QTEST_GUILESS_MAIN(tst_LevelControlsConsole)
#include "tst_levelcontrolsconsole.moc"
