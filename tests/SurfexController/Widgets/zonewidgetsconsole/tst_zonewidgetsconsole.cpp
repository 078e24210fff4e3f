// The parametric EQ against the console emulator in its whole-layout mode: it
// asks the path its settings give, links its 41 drivers to the object behind
// it both ways with a sync, follows the console's values and sends its own; an
// answer that holds fewer entries links those, by position, and the other
// bands keep their values.

#undef QT_NO_CAST_FROM_ASCII

#include "ConfigClientRig.h"
#include "ConfigTestKit.h"
#include "TraceCapture.h"
#include "WidgetXml.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetPEQWidgetTessel.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetRoomsWidget.h"
#include "ZKNetUBYTEDriver.h"
#include "ZKNetUWORDDriver.h"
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
    void peqLinksWhatItsAnswerHolds_data();
    void peqLinksWhatItsAnswerHolds();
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

namespace {

// The value a PEQ driver holds, whichever its kind.
int DriverValue(const cZKNetParameterDriver *driver)
{
    if (const auto *byte = dynamic_cast<const cZKNetUBYTEDriver *>(driver))
        return byte->GetValue();
    if (const auto *word = dynamic_cast<const cZKNetUWORDDriver *>(driver))
        return word->GetValue();
    return -1;
}

// Parameter p of the emulator's PEQ object: the bypass, then per band type,
// bypass, frequency, width and gain; the first two of a band are bytes.
bool IsByteParameter(int p)
{
    return p == 0 || (p - 1) % 5 < 2;
}

// What the test sets into parameter p: no driver starts with it.
int ConsoleValue(int p)
{
    return IsByteParameter(p) ? 100 + p : 1000 + p;
}

} // namespace

void tst_ZoneWidgetsConsole::peqLinksWhatItsAnswerHolds_data()
{
    QTest::addColumn<int>("entries"); // the first entries of the console's answer
    QTest::addColumn<int>("swap"); // entry k changes places with k + 1; -1: none
    QTest::newRow("no entry") << 0 << -1;
    QTest::newRow("the PEQ bypass alone") << 1 << -1;
    QTest::newRow("bypass and band 1") << 6 << -1;
    QTest::newRow("all but band 8's gain") << 40 << -1;
    // Linked by position, as the entries come: nothing checks their order.
    QTest::newRow("band 1's type and bypass swapped, cut after band 1") << 6 << 1;
    QTest::newRow("band 1's gain before its width") << 41 << 4;
}

void tst_ZoneWidgetsConsole::peqLinksWhatItsAnswerHolds()
{
    QFETCH(int, entries);
    QFETCH(int, swap);
    const int id = mNextId++;
    // An input of its own, so the emulator makes a fresh object for the row.
    const int input = 20 + id;
    const std::string path = "brixpeq/ip/" + std::to_string(input - 1);

    // The console's whole answer for the path, through the configuration client.
    cNamesReceiver receiver;
    mClient->RequestNamesAndParameters(path, &receiver);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.mAnswers.size(), 1, 10000);
    mClient->CancelNamesAndParameters(&receiver);
    QCOMPARE(receiver.mAnswers.first().mStatus, 0);
    const tNamesAndParameters full = receiver.mAnswers.first().mEntries;
    QCOMPARE(full.size(), size_t(41));
    const QString object = mEmulator.LayoutObjectFor(QString::fromStdString(path));
    QVERIFY(!object.isEmpty());
    for (int p = 0; p < 41; ++p)
        mEmulator.Command(QStringLiteral("set %1 %2 %3").arg(object).arg(p).arg(ConsoleValue(p)));
    // Commands run in order: once this one is answered, every value is set.
    mEmulator.Command(QStringLiteral("get %1 40").arg(object));
    QVERIFY(mEmulator
                .WaitForLine(QStringLiteral("^value object=%1 param=40 value=%2$")
                                 .arg(QRegularExpression::escape(object))
                                 .arg(ConsoleValue(40)))
                .hasMatch());

    tNamesAndParameters answer(full.begin(), std::next(full.begin(), entries));
    if (swap >= 0) {
        const auto a = std::next(answer.begin(), swap);
        std::iter_swap(a, std::next(a));
    }
    auto peq = MakeWidget<cZKNetPEQWidgetTessel>(
        id, mConfig, QStringLiteral("peqLocation=\"ip\" input=\"%1\"").arg(input));
    QCOMPARE(peq->BuildPathPrefix(), path);
    const std::vector<cZKNetParameterDriver *> drivers = peq->LinkOrderDrivers();
    QCOMPARE(drivers.size(), size_t(41));
    std::vector<int> initial;
    for (const cZKNetParameterDriver *driver : drivers)
        initial.push_back(DriverValue(driver));

    peq->setDisabled(true);
    const QStringList lines = CaptureTraceMessages([&] {
        peq->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                                 answer);
    });
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    QVERIFY(!peq->disabled());
    QCOMPARE(peq->GetLinkedNames(), answer);

    // One subscription with a sync for each entry, and nothing more.
    QStringList expected;
    for (const auto &entry : answer)
        expected << QStringLiteral("%1 sync=1").arg(entry.second - PARAMETER_BASE);
    expected.sort();
    const auto subscriptions = [&] {
        QStringList all = mEmulator.Subscriptions(object);
        all.sort();
        return all;
    };
    QTRY_COMPARE_WITH_TIMEOUT(subscriptions(), expected, 10000);
    // Entry k's console value reached driver k; the drivers after the
    // answer's end kept their own.
    int k = 0;
    for (const auto &entry : answer) {
        const int p = int(entry.second - PARAMETER_BASE);
        QTRY_COMPARE_WITH_TIMEOUT(DriverValue(drivers[size_t(k)]), ConsoleValue(p), 10000);
        ++k;
    }
    for (size_t rest = answer.size(); rest < drivers.size(); ++rest)
        QCOMPARE(DriverValue(drivers[rest]), initial[rest]);
    QCoreApplication::processEvents();
    QVERIFY(!peq->disabled());

    peq.reset();
    QTRY_COMPARE_WITH_TIMEOUT(mEmulator.Subscribers(object).size(), 0, 10000);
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
