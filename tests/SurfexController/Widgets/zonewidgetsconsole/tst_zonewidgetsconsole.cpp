// The parametric EQ against the console emulator in its whole-layout mode: it
// asks the path its settings give, links its 41 drivers to the object behind
// it both ways with a sync, follows the console's values and sends its own.

#undef QT_NO_CAST_FROM_ASCII

#include "ConfigClientRig.h"
#include "ConfigTestKit.h"
#include "WidgetXml.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetPEQWidgetTessel.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetRoomsWidget.h"
#include "ZKNetValueConversions.h"

#include <QtCore/QXmlStreamReader>
#include <QtTest/QtTest>

#include <memory>

class tst_ZoneWidgetsConsole : public QObject, private cLayoutConsole
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void peqLinksItsBands_data();
    void peqLinksItsBands();
    void roomsFollowThePlanAndSwitchAPartition();

private:
    cPlainTestConfig mConfig;
    int mNextId = 1;
};

void tst_ZoneWidgetsConsole::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    QVERIFY(Start("ZoneWidgets"));
}

void tst_ZoneWidgetsConsole::peqLinksItsBands_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("path");
    QTest::newRow("input 2") << "peqLocation=\"ip\" input=\"2\""
                             << "brixpeq/ip/1";
    QTest::newRow("zone way") << "peqLocation=\"zone_way\" zone=\"3\" way=\"4\""
                              << "brixpeq/zone_way/2/3";
}

void tst_ZoneWidgetsConsole::peqLinksItsBands()
{
    QFETCH(QString, settings);
    QFETCH(QString, path);
    auto peq = MakeWidget<cZKNetPEQWidgetTessel>(mNextId++, mConfig, settings);
    QCOMPARE(QString::fromStdString(peq->BuildPathPrefix()), path);
    QSignalSpy band(peq.get(), &cZKNetPEQWidgetTessel::BandUpdateSignal);
    QVERIFY2(AskForPath(*mClient, *peq, peq->BuildPathPrefix()),
             qPrintable(mEmulator.Text().right(2000)));
    QCOMPARE(peq->GetLinkedNames().size(), size_t(41));
    const QString object = mEmulator.LayoutObjectFor(path);
    QVERIFY(!object.isEmpty());

    // 41 subscriptions, one per parameter, each with a sync; the console's
    // values arrived through them (the emulator's bands start at 100 Hz).
    QTRY_COMPARE(mEmulator.Subscribers(object).size(), 41);
    for (int p = 0; p < 41; ++p) {
        int found = 0;
        for (const QString &line : mEmulator.Subscribers(object))
            found
                += line.contains(" param=" + QString::number(p) + " ") && line.contains(" sync=1");
        QVERIFY2(found == 1, qPrintable(QString::number(p)));
    }
    QTRY_COMPARE(peq->GetBandFrequency(0), UWORD(21399));
    QTRY_COMPARE(peq->GetBandGain(7), UWORD(0x8000));

    // A console change reaches its band and asks the graph to redraw it.
    band.clear();
    mEmulator.Command("set " + object + " " + QString::number(1 + 2 * 5 + 4) + " 35840");
    QTRY_COMPARE(peq->GetBandGain(2), UWORD(35840));
    QTRY_VERIFY(band.contains(QVariantList {2}));
    mEmulator.Command("set " + object + " 0 1");
    QTRY_VERIFY(peq->IsFullyBypassed());

    // The widget's writes go to the console.
    peq->SetBandFrequency(4, 40000);
    QVERIFY2(mEmulator
                 .WaitForLine("^change object=" + QRegularExpression::escape(object)
                              + " param=" + QString::number(1 + 4 * 5 + 2) + " value=40000\\b")
                 .hasMatch(),
             qPrintable(mEmulator.Text().right(2000)));
    peq->SetBandGain(4, IntToUWORD(-15 * 256));
    QVERIFY(mEmulator
                .WaitForLine("^change object=" + QRegularExpression::escape(object)
                             + " param=" + QString::number(1 + 4 * 5 + 4)
                             + " value=" + QString::number(IntToUWORD(-15 * 256)) + "\\b")
                .hasMatch());
    peq.reset();
    QTRY_COMPARE(mEmulator.Subscribers(object).size(), 0);
}

void tst_ZoneWidgetsConsole::roomsFollowThePlanAndSwitchAPartition()
{
    std::unique_ptr<cZKNetRoomsWidget> rooms(
        static_cast<cZKNetRoomsWidget *>(cZKNetRoomsWidget::Create(mNextId++, nullptr, mConfig)));
    rooms->SetOnline(); // no unit here: the drivers exist, this test asks for them
    QVERIFY2(AskForPath(*mClient, *rooms, "rooms"), qPrintable(mEmulator.Text().right(2000)));
    const QString object = mEmulator.LayoutObjectFor("rooms");
    QVERIFY(!object.isEmpty());
    QTRY_COMPARE(mEmulator.Subscribers(object).size(), 18);
    // The emulator's plan: four rooms of 4 x 4 cells in a square.
    QTRY_COMPARE(rooms->roomTiles()->count(), 64);
    QCOMPARE(rooms->roomLinks()->count(), 4);
    QTRY_COMPARE(qobject_cast<cRoomLabel *>(rooms->roomLabels()->get(0))->text(),
                 QString("1: Room 1"));

    // A partition button linked to its divider switch: a touch goes to the console.
    auto *link = qobject_cast<cRoomLink *>(rooms->roomLinks()->get(0));
    QCOMPARE(QString::fromStdString(link->LinkPath()), QString("roomdivider/0/1"));
    LockRegistryRouter();
    link->CreateLinkDriver("tsl_zknet_rooms_test_link");
    UnlockRegistryRouter();
    mClient->RequestNamesAndParameters(link->LinkPath(), link);
    const QString divider = mEmulator.LayoutObjectFor("roomdivider/0/1");
    QVERIFY(!divider.isEmpty());
    QTRY_COMPARE(mEmulator.Subscribers(divider).size(), 1);
    link->setValue(true);
    QVERIFY2(mEmulator
                 .WaitForLine("^change object=" + QRegularExpression::escape(divider)
                              + " param=0 value=(true|1)\\b")
                 .hasMatch(),
             qPrintable(mEmulator.Text().right(2000)));

    // The console combines rooms 0 and 1: room 1's tiles take room 0's colour.
    QStringList lowest;
    for (int k = 0; k < 16; ++k)
        lowest << QString("%1").arg(k == 1 ? 0 : k, 2, 16, QChar('0'));
    mEmulator.Command("set " + object + " 1 " + lowest.join(""));
    QTRY_VERIFY([&] {
        for (int row = 0; row < rooms->roomTiles()->count(); ++row) {
            auto *tile = qobject_cast<cRoomTile *>(rooms->roomTiles()->get(row));
            if (tile->room() == 1 && tile->colour() != rooms->GetRoomColour(0))
                return false;
        }
        return true;
    }());
    // A new floor plan from the console rebuilds the models.
    mEmulator.Command("floorplan " + object + " 0 0011/0011");
    QTRY_COMPARE(rooms->roomTiles()->count(), 8);
    QCOMPARE(rooms->roomLinks()->count(), 1);
}

QTEST_GUILESS_MAIN(tst_ZoneWidgetsConsole)
#include "tst_zonewidgetsconsole.moc"
