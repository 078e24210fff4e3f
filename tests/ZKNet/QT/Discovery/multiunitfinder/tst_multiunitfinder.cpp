/*
 * Checks how cMultiUnitFinder turns sightings of units into one list with found and lost signals.
 * Sightings come as tagged datagrams on the answer port, as direct answers to queries broadcast by
 * its child cUnitFinder objects, or from the tests calling UnitSeen. A tick sends the queries and
 * ages the list; ticks are given by hand through TimerFired except in livenessWindow. A find name
 * has to be added first, since sightings under other names are dropped. Where a datagram should
 * have no effect, a marker unit sent after it shows that it has been read.
 */
#include "DiscoveryTestSupport.h"
#include "TraceCapture.h"
#include "ZKNetDiscoveryMessages.h"
#include "ZKNetMultiUnitFinder.h"
#include "ZKNetUnitFinder.h"

#include <QtCore/QPointer>
#include <QtTest/QtTest>

namespace {

// A tick interval the timer never reaches during a test: ticks are then given by hand.
constexpr int kNoTicks = 3600 * 1000;

const QString kVireo = QStringLiteral("Vireo Find");
const QString kQuarn = QStringLiteral("Quarn Find");
const QHostAddress kUnitAddress(QStringLiteral("127.0.0.2"));

// Takes the name first, while sUnit itself starts with the address. Units compare equal even when
// their information differs, so the tests can leave info out of expected lists and must check that
// text separately where it matters.
sUnit Unit(const QString &name, const QString &findName = kVireo,
           const QHostAddress &address = kUnitAddress, const QString &info = QString())
{
    return sUnit {address, name, findName, info};
}

// Reads the first argument of each recorded signal, in the order the signals were sent. It works
// for UnitFound and UnitLost alike, as both carry an sUnit.
QList<sUnit> UnitsOf(const QSignalSpy &spy)
{
    QList<sUnit> units;
    for (const QList<QVariant> &arguments : spy)
        units.append(arguments.first().value<sUnit>());
    return units;
}

// Sends tagged answers to the discovery port from the unit's address.
struct sAnswerSide
{
    cUdpPeer socket;

    bool Bind(const QHostAddress &address = kUnitAddress) { return socket.Bind(address, 0); }
    void Send(const QByteArray &datagram)
    {
        // The destination is the same whatever address the socket is bound to. Only the source
        // address, set by Bind, tells the finder which unit is speaking.
        socket.Send(datagram, kUnitAddress, kDiscoveryAnswerPort);
    }
};

// A unit that hears the broadcast queries and answers from its own address.
struct sQueriedUnit
{
    cUdpPeer queries;
    cUdpPeer answers;

    bool Bind()
    {
        return queries.Bind(QHostAddress(QHostAddress::AnyIPv4), kDiscoveryQueryPort,
                            QAbstractSocket::ShareAddress)
            && answers.Bind(kUnitAddress, 0);
    }
    // Answers the latest query whose payload starts with findName.
    bool Answer(const QString &findName, const QByteArray &payload)
    {
        // Searches backwards so that the newest query wins. The prefix test accepts a bare query
        // as well as one with more bytes after the name. The query stays in the list, so one query
        // can be answered several times; without a match the result is false and nothing is sent.
        for (qsizetype i = queries.mReceived.size() - 1; i >= 0; --i) {
            const QNetworkDatagram &query = queries.mReceived.at(i);
            if (query.data().startsWith(findName.toUtf8())) {
                // The reply goes to the address and port the query came from, which is the
                // finder's own socket, not to the discovery answer port.
                answers.Send(payload, query.senderAddress(), quint16(query.senderPort()));
                return true;
            }
        }
        return false;
    }
};

cUnitFinder *FinderOf(cMultiUnitFinder &multi, const QString &findName)
{
    const QList<cUnitFinder *> finders = multi.findChildren<cUnitFinder *>();
    for (cUnitFinder *finder : finders) {
        // A removed finder stays a child until its deferred deletion runs, so stopped ones are
        // skipped; otherwise a name that was removed and added again could give the old finder.
        if (finder->GetFindName() == findName && !finder->IsStopped())
            return finder;
    }
    return nullptr;
}

// Spins without the event loop until the finder's socket has a datagram waiting.
bool WaitForPendingAnswer(cUnitFinder *finder)
{
    // Exactly one socket is expected, so that there is no doubt which one to watch. Running the
    // event loop here would let the finder read the datagram at once, and the callers need it
    // still unread when they go on.
    const QList<QUdpSocket *> sockets = finder->findChildren<QUdpSocket *>();
    if (sockets.size() != 1)
        return false;
    QDeadlineTimer deadline(5000);
    while (!sockets.first()->hasPendingDatagrams()) {
        if (deadline.hasExpired())
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace

// Each test builds its finder on the stack, so it is gone before the next test starts.
// discoveryPortTakenIsRetried depends on that: it can take the answer port for itself only when no
// earlier finder still holds it.
class tst_MultiUnitFinder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void taggedAnswers_data();
    void taggedAnswers();
    void repeatedAnswerFindsOnce();
    void otherAddressOrFindNameIsOtherUnit();
    void unitSeenTwoWaysIsOneUnit();
    void unregisteredFindNameIgnored();

    void livesFiveTicks_data();
    void livesFiveTicks();
    void livenessWindow_data();
    void livenessWindow();
    void seenListCapacity();

    void removeFindName();
    void removeAllFindNames();
    void foundUnitQueries();

    void removeNameInsideUnitFoundFromDiscoveryPort();
    void removeNameInsideUnitFoundFromFinder();
    void changeNamesWhileTickQueries();
    void removeNamesInsideUnitLostWhileAgeing();
    void readFoundListInsideSignals();

    void discoveryPortTakenIsRetried();
};

void tst_MultiUnitFinder::initTestCase()
{
    DISCOVERY_REQUIRE_PRIVATE_NETWORK();
    KeepLoopbackSendOrder();
    // QSignalSpy keeps signal arguments as QVariant, which needs sUnit known to the meta-type
    // system before the first spy records one.
    qRegisterMetaType<sUnit>();
}

// Rows with found set to false expect only the marker unit to appear, so their unitName is not
// compared with anything.
void tst_MultiUnitFinder::taggedAnswers_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("unitName");
    QTest::addColumn<QString>("info");
    QTest::addColumn<bool>("errorLine");

    const QString unit = QStringLiteral("Stage Left");
    QTest::newRow("answer") << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk A\0") << true << unit
                            << "Desk A" << false;
    // The last field may end with the datagram instead of a zero.
    QTest::newRow("information without its zero")
        << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk A") << true << unit << "Desk A" << false;
    QTest::newRow("lone zero: empty information")
        << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0\0") << true << unit << QString() << false;
    QTest::newRow("bytes after the fourth field")
        << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk A\0Desk B\0\x01\x02") << true << unit
        << "Desk A" << false;
    QTest::newRow("UTF-8 unit name") << Bytes("ZK_UFV2\0Vireo Find\0B\xc3\xbchne 1\0Desk A\0")
                                     << true << QStringLiteral("B\u00fchne 1") << "Desk A" << false;
    QTest::newRow("control characters in the information are passed on")
        << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk\tA\0") << true << unit << "Desk\tA"
        << false;
    // Without the second zero of the "lone zero" row there is no fourth field at all. A missing
    // field rejects the answer, while an empty one is accepted.
    QTest::newRow("ends after the unit name")
        << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0") << false << unit << QString() << false;
    QTest::newRow("other tag") << Bytes("ZK_UFV1\0Vireo Find\0Stage Left\0Desk A\0") << false
                               << unit << QString() << false;
    QTest::newRow("tag in lower case") << Bytes("zk_ufv2\0Vireo Find\0Stage Left\0Desk A\0")
                                       << false << unit << QString() << false;
    QTest::newRow("longer tag") << Bytes("ZK_UFV2X\0Vireo Find\0Stage Left\0Desk A\0") << false
                                << unit << QString() << false;
    QTest::newRow("unregistered find name") << Bytes("ZK_UFV2\0Quarn Find\0Stage Left\0Desk A\0")
                                            << false << unit << QString() << false;
    QTest::newRow("find name in other case") << Bytes("ZK_UFV2\0vireo find\0Stage Left\0Desk A\0")
                                             << false << unit << QString() << false;
    QTest::newRow("empty datagram") << QByteArray() << false << unit << QString() << false;
    QTest::newRow("a query") << Bytes("Vireo Find\0V2\0") << false << unit << QString() << false;
    // The one rejected row that must also write an error line: the others are ignored silently.
    // The same kind of character in the information does no harm.
    QTest::newRow("control character in the unit name")
        << Bytes("ZK_UFV2\0Vireo Find\0Stage\rLeft\0Desk A\0") << false << unit << QString()
        << true;
}

// Sends the datagram under test, then a valid answer from "Marker", and waits for the latter. The
// row "answer" must give the list Stage Left, Marker, and the row "other tag" must give Marker
// alone; the signals must match the list in content and order.
void tst_MultiUnitFinder::taggedAnswers()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, found);
    QFETCH(QString, unitName);
    QFETCH(QString, info);
    QFETCH(bool, errorLine);

    cMultiUnitFinder multi(nullptr, kNoTicks);
    // Checked first because without the port no datagram arrives and the test would only end in a
    // timeout.
    QVERIFY(multi.IsDiscoveryPortBound());
    multi.AddFindName(kVireo, false);
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);
    sAnswerSide unitSide;
    QVERIFY(unitSide.Bind());

    bool markerFound = false;
    const QStringList trace = CaptureTraceMessages([&] {
        unitSide.Send(datagram);
        unitSide.Send(Bytes("ZK_UFV2\0Vireo Find\0Marker\0\0"));
        markerFound = QTest::qWaitFor([&] {
            return !foundSpy.isEmpty()
                && foundSpy.last().first().value<sUnit>().unitName == QLatin1String("Marker");
        });
    });
    // Verified out here because QVERIFY returns from the function it stands in; inside the lambda
    // it would leave only the lambda and the test would go on.
    QVERIFY(markerFound);

    QList<sUnit> expected;
    if (found)
        expected.append(Unit(unitName, kVireo, kUnitAddress, info));
    expected.append(Unit(QStringLiteral("Marker")));
    QCOMPARE(multi.GetFoundUnits(), expected);
    QCOMPARE(UnitsOf(foundSpy), expected);
    // Addresses are plain IPv4, equal to what a user would type; the information
    // text is passed on as it came.
    QCOMPARE(multi.GetFoundUnits().first().address.protocol(), QAbstractSocket::IPv4Protocol);
    // In a rejected row the first unit is the marker, whose information is empty. The check is
    // separate because comparing units does not cover info.
    QCOMPARE(multi.GetFoundUnits().first().info, found ? info : QString());
    if (errorLine) {
        QCOMPARE(trace.size(), 1);
        // Only the start of the line is compared. The carriage return in the name is expected as
        // the readable text \x0d.
        QVERIFY2(trace.first().startsWith(
                     QLatin1String("ERROR: Discovery answer from 127.0.0.2 to \"Vireo Find\" "
                                   "ignored: the unit name \"Stage\\x0dLeft\"")),
                 qPrintable(trace.first()));
    } else {
        QCOMPARE(trace, QStringList());
    }
}

void tst_MultiUnitFinder::repeatedAnswerFindsOnce()
{
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(kVireo, false);
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);
    sAnswerSide unitSide;
    QVERIFY(unitSide.Bind());

    unitSide.Send(Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk A\0"));
    unitSide.Send(Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk A\0"));
    // Another information text is the same unit: it keeps the first text.
    unitSide.Send(Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk B\0"));
    unitSide.Send(Bytes("ZK_UFV2\0Vireo Find\0Marker\0\0"));
    // Four datagrams give two signals: one for Stage Left, whose second and third answers are
    // repeats, and one for the marker.
    QTRY_COMPARE(foundSpy.size(), 2);
    QCOMPARE(multi.GetFoundUnits(),
             (QList<sUnit> {Unit(QStringLiteral("Stage Left")), Unit(QStringLiteral("Marker"))}));
    QCOMPARE(multi.GetFoundUnits().first().info, QStringLiteral("Desk A"));
}

// Address, find name and unit name together identify a unit: the three answers share the unit name
// and differ from one another in one of the other two or both. Each gives a signal of its own, so
// no marker is needed, and the list keeps the order of arrival.
void tst_MultiUnitFinder::otherAddressOrFindNameIsOtherUnit()
{
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(kVireo, false);
    multi.AddFindName(kQuarn, false);
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);
    sAnswerSide fromSecond;
    QVERIFY(fromSecond.Bind(kUnitAddress));
    sAnswerSide fromFirst;
    QVERIFY(fromFirst.Bind(QHostAddress(QHostAddress::LocalHost)));

    fromSecond.Send(Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0\0"));
    fromFirst.Send(Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0\0"));
    fromSecond.Send(Bytes("ZK_UFV2\0Quarn Find\0Stage Left\0\0"));
    QTRY_COMPARE(foundSpy.size(), 3);
    const QString name = QStringLiteral("Stage Left");
    QCOMPARE(multi.GetFoundUnits(),
             (QList<sUnit> {Unit(name), Unit(name, kVireo, QHostAddress(QHostAddress::LocalHost)),
                            Unit(name, kQuarn)}));
}

void tst_MultiUnitFinder::unitSeenTwoWaysIsOneUnit()
{
    // A unit that answers a bare query directly and also sends a tagged answer is
    // one unit: both sightings carry the same plain IPv4 address.
    const QString jorra = QStringLiteral("Jorra Find");
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(jorra, true);
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);
    sQueriedUnit unitSide;
    QVERIFY(unitSide.Bind());

    // The tick makes the name's finder broadcast its query, and Answer needs that query to learn
    // where to reply.
    multi.TimerFired();
    QTRY_COMPARE(unitSide.queries.mReceived.size(), 1);
    QCOMPARE(unitSide.queries.mReceived.first().data(), Bytes("Jorra Find"));
    // A direct answer holds nothing but the unit name and a zero. The find name therefore comes
    // from the finder that asked, the address from the sender, and the information stays empty.
    QVERIFY(unitSide.Answer(jorra, Bytes("Stage Left\0")));
    QTRY_COMPARE(foundSpy.size(), 1);

    // Sent from the same socket as the direct answer, so that the source address is equal and the
    // two sightings can be recognised as one unit.
    unitSide.answers.Send(Bytes("ZK_UFV2\0Jorra Find\0Stage Left\0Desk A\0"), kUnitAddress,
                          kDiscoveryAnswerPort);
    unitSide.answers.Send(Bytes("ZK_UFV2\0Jorra Find\0Marker\0\0"), kUnitAddress,
                          kDiscoveryAnswerPort);
    QTRY_COMPARE(foundSpy.size(), 2);
    const QList<sUnit> units = multi.GetFoundUnits();
    QCOMPARE(units,
             (QList<sUnit> {Unit(QStringLiteral("Stage Left"), jorra),
                            Unit(QStringLiteral("Marker"), jorra)}));
    QCOMPARE(units.first().info, QString()); // found by the direct answer first
}

void tst_MultiUnitFinder::unregisteredFindNameIgnored()
{
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(kVireo, false);
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);
    // UnitSeen does its work before it returns, so the checks can follow at once without waiting
    // on the event loop.
    multi.UnitSeen(Unit(QStringLiteral("Q1"), kQuarn));
    QCOMPARE(foundSpy.size(), 0);
    QVERIFY(multi.GetFoundUnits().isEmpty());
}

// A unit is lost on the fifth tick after its last sighting: 5 without a refresh, 1 + 5 = 6 and 4 +
// 5 = 9 with one. Ticks count from 1, so -1 means never refreshed.
void tst_MultiUnitFinder::livesFiveTicks_data()
{
    QTest::addColumn<int>("refreshAtTick");
    QTest::addColumn<int>("lostAtTick");
    QTest::newRow("one answer") << -1 << 5;
    QTest::newRow("answer again after one tick") << 1 << 6;
    QTest::newRow("answer again one tick before the end") << 4 << 9;
}

void tst_MultiUnitFinder::livesFiveTicks()
{
    QFETCH(int, refreshAtTick);
    QFETCH(int, lostAtTick);

    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(kVireo, false);
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);
    QSignalSpy lostSpy(&multi, &cMultiUnitFinder::UnitLost);
    const sUnit unit
        = Unit(QStringLiteral("Stage Left"), kVireo, kUnitAddress, QStringLiteral("Desk A"));
    multi.UnitSeen(unit);
    QCOMPARE(UnitsOf(foundSpy), QList<sUnit> {unit});

    for (int tick = 1; tick <= lostAtTick; ++tick) {
        multi.TimerFired();
        // The refresh comes after this tick's ageing, so the next tick is the first of a new five.
        // It carries "Desk B", yet the list must keep "Desk A": a refresh renews the lifetime and
        // not the text.
        if (tick == refreshAtTick)
            multi.UnitSeen(Unit(unit.unitName, kVireo, kUnitAddress, QStringLiteral("Desk B")));
        if (tick < lostAtTick) {
            QVERIFY2(lostSpy.isEmpty(), qPrintable(QStringLiteral("lost at tick %1").arg(tick)));
            QCOMPARE(multi.GetFoundUnits(), QList<sUnit> {unit});
            QCOMPARE(multi.GetFoundUnits().first().info, QStringLiteral("Desk A"));
        }
    }
    QCOMPARE(UnitsOf(lostSpy), QList<sUnit> {unit});
    QVERIFY(multi.GetFoundUnits().isEmpty());
    QCOMPARE(foundSpy.size(), 1);

    // A unit lost by time-out is found again at its next answer.
    multi.UnitSeen(unit);
    QCOMPARE(foundSpy.size(), 2);
    QCOMPARE(multi.GetFoundUnits(), QList<sUnit> {unit});
}

void tst_MultiUnitFinder::livenessWindow_data()
{
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<int>("answeringMs");
    QTest::newRow("one answer") << 200 << 0;
    QTest::newRow("answers every 50 ms for 700 ms") << 200 << 700;
}

// Runs on the real timer to show that the lifetime counts from the last answer. In the second row
// a count from the first answer would lose the unit near 1000 ms, some 350 ms after the last
// answer, far below the 760 ms demanded at the end.
void tst_MultiUnitFinder::livenessWindow()
{
    QFETCH(int, tickMs);
    QFETCH(int, answeringMs);

    cMultiUnitFinder multi(nullptr, tickMs);
    multi.AddFindName(kVireo, false);
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);
    sAnswerSide unitSide;
    QVERIFY(unitSide.Bind());
    QElapsedTimer clock;
    clock.start();
    qint64 lostAtMs = -1;
    // The finder's ticks since the last answer was sent (the finder's own
    // slot runs first: the tick that loses the unit is not counted yet).
    auto *tickTimer = multi.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(tickTimer);
    int ticks = 0;
    int lostAtTick = -1;
    connect(tickTimer, &QTimer::timeout, this, [&] { ++ticks; });
    connect(&multi, &cMultiUnitFinder::UnitLost, this, [&] {
        lostAtMs = clock.elapsed();
        // At the losing tick the counter still holds the earlier ticks: a loss on the fifth sees
        // ticks at 4 and records 5.
        lostAtTick = ticks + 1;
    });

    const QByteArray answer = Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk A\0");
    qint64 lastAnswerMs = 0;
    // The body runs at least once, so the row with 0 ms sends a single answer. Both reference
    // points, time and tick count, are reset just before each send, and qWait runs the event loop
    // so that answers are read and ticks can fire.
    do {
        lastAnswerMs = clock.elapsed();
        ticks = 0;
        unitSide.Send(answer);
        QTest::qWait(50);
    } while (clock.elapsed() < answeringMs);
    QTRY_COMPARE(foundSpy.size(), 1);
    QCOMPARE(lostAtMs, -1);

    // Waits up to 8 seconds at 200 ms a tick, far beyond the expected five or six ticks, to leave
    // room for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(lostAtMs >= 0, 40 * tickMs);
    // Lost on the fifth tick after the last answer was read: more than four
    // intervals after it was sent, and on the fifth tick since then (the sixth
    // when a tick came due before the answer was read).
    const qint64 silentMs = lostAtMs - lastAnswerMs;
    qInfo("lost %lld ms, %d ticks after the last answer", static_cast<long long>(silentMs),
          lostAtTick);
    // The lower bound is 4 * 200 - 40 = 760 ms; the 40 ms allow for timer tolerance.
    QVERIFY2(silentMs >= 4 * tickMs - 40,
             qPrintable(QStringLiteral("lost %1 ms after the last answer").arg(silentMs)));
    QVERIFY2(lostAtTick == 5 || lostAtTick == 6,
             qPrintable(QStringLiteral("lost at tick %1 after the last answer").arg(lostAtTick)));
}

// With units 0 to 255 the list is full, and unit 256 is dropped without a signal and without
// pushing anyone out. Room appears only when an entry expires, here unit 0 on the fifth tick. The
// literal 256 in the checks also pins the value of kSeenUnitsCapacity.
void tst_MultiUnitFinder::seenListCapacity()
{
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(kVireo, false);
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);
    QSignalSpy lostSpy(&multi, &cMultiUnitFinder::UnitLost);
    auto nth = [](int i) { return Unit(QStringLiteral("Unit %1").arg(i)); };

    for (int i = 0; i < cMultiUnitFinder::kSeenUnitsCapacity; ++i)
        multi.UnitSeen(nth(i));
    QCOMPARE(foundSpy.size(), 256);
    const sUnit extra = nth(256);
    multi.UnitSeen(extra);
    QCOMPARE(foundSpy.size(), 256);
    QVERIFY(!multi.GetFoundUnits().contains(extra));

    // Every unit but the first keeps answering; the first expires and makes room.
    for (int tick = 1; tick <= 5; ++tick) {
        multi.TimerFired();
        // Starts at 1 to leave unit 0 unrefreshed. The others are seen again after every tick, so
        // their count never reaches five.
        for (int i = 1; i < cMultiUnitFinder::kSeenUnitsCapacity; ++i)
            multi.UnitSeen(nth(i));
    }
    QCOMPARE(UnitsOf(lostSpy), QList<sUnit> {nth(0)});
    // The dropped sighting was not remembered, so the unit has to be seen again to take the free
    // place. That makes 257 found signals in all, with 256 units listed.
    multi.UnitSeen(extra);
    QCOMPARE(foundSpy.size(), 257);
    QCOMPARE(multi.GetFoundUnits().last(), extra);
    QCOMPARE(multi.GetFoundUnits().size(), 256);
}

// Removing a name reports its units as lost in list order and leaves those of other names alone.
// Vireo is added with true and gets a child cUnitFinder; Quarn is added with false and gets none,
// so no finder may remain after the removal.
void tst_MultiUnitFinder::removeFindName()
{
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(kVireo, true);
    multi.AddFindName(kQuarn, false);
    const sUnit v1 = Unit(QStringLiteral("V1"));
    const sUnit q1 = Unit(QStringLiteral("Q1"), kQuarn);
    const sUnit v2 = Unit(QStringLiteral("V2"));
    multi.UnitSeen(v1);
    multi.UnitSeen(q1);
    multi.UnitSeen(v2);
    // The spies are created after the three sightings, so their counts start from zero.
    QSignalSpy lostSpy(&multi, &cMultiUnitFinder::UnitLost);
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);

    multi.RemoveFindName(kVireo);
    QCOMPARE(UnitsOf(lostSpy), (QList<sUnit> {v1, v2}));
    QCOMPARE(multi.GetFoundUnits(), QList<sUnit> {q1});
    QCOMPARE(multi.GetFindNames(), QSet<QString> {kQuarn});
    // The finder is deleted later from the event loop, hence the wait instead of a direct check.
    QTRY_VERIFY(multi.findChildren<cUnitFinder *>().isEmpty());
    // Removing a name that is not there changes nothing.
    multi.RemoveFindName(kVireo);
    QCOMPARE(lostSpy.size(), 2);

    // Its seen entries went too: after a new registration the unit is found anew.
    multi.UnitSeen(v1);
    QCOMPARE(foundSpy.size(), 0);
    multi.AddFindName(kVireo, false);
    multi.UnitSeen(v1);
    QCOMPARE(UnitsOf(foundSpy), QList<sUnit> {v1});
}

// Unlike removal of a single name, this fixes no order between names for the lost signals. The
// size of 3 together with the three contains checks shows that each unit is lost exactly once.
void tst_MultiUnitFinder::removeAllFindNames()
{
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(kVireo, true);
    multi.AddFindName(kQuarn, true);
    multi.AddFindName(kQuarn, true); // once only
    QCOMPARE(multi.findChildren<cUnitFinder *>().size(), 2);
    const QList<sUnit> units {Unit(QStringLiteral("V1")), Unit(QStringLiteral("Q1"), kQuarn),
                              Unit(QStringLiteral("V2"))};
    for (const sUnit &unit : units)
        multi.UnitSeen(unit);
    QSignalSpy lostSpy(&multi, &cMultiUnitFinder::UnitLost);

    multi.RemoveAllFindNames();
    QList<sUnit> lost = UnitsOf(lostSpy);
    QCOMPARE(lost.size(), 3);
    for (const sUnit &unit : units)
        QVERIFY(lost.contains(unit));
    QVERIFY(multi.GetFoundUnits().isEmpty());
    QVERIFY(multi.GetFindNames().isEmpty());
    QTRY_VERIFY(multi.findChildren<cUnitFinder *>().isEmpty());
}

void tst_MultiUnitFinder::foundUnitQueries()
{
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(kVireo, false);
    multi.AddFindName(kQuarn, false);
    const QHostAddress other(QStringLiteral("127.0.0.9"));
    const sUnit a = Unit(QStringLiteral("A"));
    const sUnit b = Unit(QStringLiteral("B"), kQuarn, other);
    const sUnit aElsewhere = Unit(QStringLiteral("A"), kVireo, other);
    const sUnit aQuarn
        = Unit(QStringLiteral("A"), kQuarn, QHostAddress(QStringLiteral("127.0.0.5")));
    for (const sUnit &unit : {a, b, aElsewhere, aQuarn})
        multi.UnitSeen(unit);

    QCOMPARE(multi.GetFoundUnitsWithName(kVireo), (QList<sUnit> {a, aElsewhere}));
    QCOMPARE(multi.GetFoundUnitsWithName(kQuarn), (QList<sUnit> {b, aQuarn}));
    QVERIFY(multi.GetFoundUnitsWithName(QStringLiteral("Tessel Find")).isEmpty());
    QCOMPARE(multi.GetUnitAddress(kVireo, QStringLiteral("A")), kUnitAddress); // the first
    QCOMPARE(multi.GetUnitAddress(kQuarn, QStringLiteral("A")), aQuarn.address);
    QVERIFY(multi.GetUnitAddress(kVireo, QStringLiteral("B")).isNull());
    QVERIFY(multi.GetUnitAddress(kVireo, QStringLiteral("a")).isNull());
}

// The receiver changes the set of names while the finder is still reading its socket. Removing
// Vireo inside the signal for First reports First as lost at once, and Second must then be dropped
// as unregistered. The Quarn marker shows that reading went on to the datagrams behind it.
void tst_MultiUnitFinder::removeNameInsideUnitFoundFromDiscoveryPort()
{
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(kVireo, false);
    multi.AddFindName(kQuarn, false);
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);
    QSignalSpy lostSpy(&multi, &cMultiUnitFinder::UnitLost);
    connect(&multi, &cMultiUnitFinder::UnitFound, this, [&](const sUnit &unit) {
        if (unit.findName == kVireo)
            multi.RemoveFindName(kVireo);
    });
    sAnswerSide unitSide;
    QVERIFY(unitSide.Bind());

    // Both wait on the socket when the first is read; the second's name is gone by then.
    unitSide.Send(Bytes("ZK_UFV2\0Vireo Find\0First\0\0"));
    unitSide.Send(Bytes("ZK_UFV2\0Vireo Find\0Second\0\0"));
    unitSide.Send(Bytes("ZK_UFV2\0Quarn Find\0Marker\0\0"));
    QTRY_COMPARE(foundSpy.size(), 2);
    QCOMPARE(
        UnitsOf(foundSpy),
        (QList<sUnit> {Unit(QStringLiteral("First")), Unit(QStringLiteral("Marker"), kQuarn)}));
    QCOMPARE(UnitsOf(lostSpy), QList<sUnit> {Unit(QStringLiteral("First"))});
    QCOMPARE(multi.GetFoundUnits(), QList<sUnit> {Unit(QStringLiteral("Marker"), kQuarn)});
}

void tst_MultiUnitFinder::removeNameInsideUnitFoundFromFinder()
{
    const QString jorra = QStringLiteral("Jorra Find");
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(jorra, true);
    // A QPointer becomes null when the finder is destroyed, so the test can watch for the deletion
    // without touching a dead object.
    QPointer<cUnitFinder> finder = FinderOf(multi, jorra);
    QVERIFY(finder);
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);
    QSignalSpy lostSpy(&multi, &cMultiUnitFinder::UnitLost);
    bool keptDuringItsRead = false;
    connect(&multi, &cMultiUnitFinder::UnitFound, this, [&](const sUnit &unit) {
        multi.RemoveFindName(unit.findName);
        // Evaluated while the finder's read is still on the call stack. Deleting the finder there
        // would pull the object from under its running function, so it must still exist and only
        // be stopped. The flag also stays false if this slot never runs.
        keptDuringItsRead = !finder.isNull() && finder->IsStopped();
    });
    sQueriedUnit unitSide;
    QVERIFY(unitSide.Bind());
    multi.TimerFired();
    QTRY_COMPARE(unitSide.queries.mReceived.size(), 1);

    // The finder's read runs from its socket's notification; the removal inside
    // it stops the finder and leaves its deletion for later.
    QVERIFY(unitSide.Answer(jorra, Bytes("First\0")));
    QVERIFY(unitSide.Answer(jorra, Bytes("Second\0")));
    // Makes sure that an answer is queued before the event loop runs, so the read starts from the
    // socket's notification and not from a tick.
    QVERIFY(WaitForPendingAnswer(finder));
    QTRY_VERIFY(finder.isNull());
    QVERIFY(keptDuringItsRead);
    // Second was sent to the same socket, but the stopped finder must not report it.
    QCOMPARE(UnitsOf(foundSpy), QList<sUnit> {Unit(QStringLiteral("First"), jorra)});
    QCOMPARE(UnitsOf(lostSpy), QList<sUnit> {Unit(QStringLiteral("First"), jorra)});
    QVERIFY(multi.GetFoundUnits().isEmpty());
    QVERIFY(multi.GetFindNames().isEmpty());
}

// Changes the set of finders while a tick is walking through them. The broadcast queries are
// counted to see who was asked: the first tick gives entries 0 and 1, for Jorra and Dallo.
void tst_MultiUnitFinder::changeNamesWhileTickQueries()
{
    const QString jorra = QStringLiteral("Jorra Find");
    const QString dallo = QStringLiteral("Dallo Find");
    const QString tavik = QStringLiteral("Tavik Find");
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(jorra, true);
    multi.AddFindName(dallo, true);
    sQueriedUnit unitSide;
    QVERIFY(unitSide.Bind());
    multi.TimerFired();
    QTRY_COMPARE(unitSide.queries.mReceived.size(), 2);

    // The next tick first reads Jorra's waiting answer; its receiver removes the
    // finder that comes next in this tick and adds another.
    QVERIFY(unitSide.Answer(jorra, Bytes("J1\0")));
    // Keeps Jorra's answer unread until the tick, so that the signal, and with it the change of
    // names, happens inside TimerFired and not from the event loop before it.
    QVERIFY(WaitForPendingAnswer(FinderOf(multi, jorra)));
    connect(&multi, &cMultiUnitFinder::UnitFound, this, [&] {
        multi.RemoveFindName(dallo);
        multi.AddFindName(tavik, true);
    });
    multi.TimerFired();
    QCOMPARE(multi.GetFoundUnits(), QList<sUnit> {Unit(QStringLiteral("J1"), jorra)});

    cUdpPeer marker;
    marker.Send("marker", QHostAddress(QHostAddress::LocalHost), kDiscoveryQueryPort);
    QTRY_COMPARE(unitSide.queries.mReceived.last().data(), QByteArray("marker"));
    // This tick queried for Jorra only: Dallo was removed, Tavik waits for the next tick.
    QCOMPARE(unitSide.queries.mReceived.size(), 4);
    QCOMPARE(unitSide.queries.mReceived.at(2).data(), Bytes("Jorra Find"));
    QCOMPARE(multi.GetFindNames(), (QSet<QString> {jorra, tavik}));

    multi.TimerFired();
    marker.Send("marker", QHostAddress(QHostAddress::LocalHost), kDiscoveryQueryPort);
    // After those 4 come Jorra at index 4, Tavik at index 5 and the second marker, which makes 7.
    QTRY_COMPARE(unitSide.queries.mReceived.size(), 7);
    QCOMPARE(unitSide.queries.mReceived.at(4).data(), Bytes("Jorra Find"));
    QCOMPARE(unitSide.queries.mReceived.at(5).data(), Bytes("Tavik Find"));
}

// Removes every name from inside the first lost signal, while the tick is still ageing the list.
// When V1 expires the slot runs, and Q1 and V2 must still be reported, though not twice, no matter
// whether the removal or the ageing gets to them first. The slot runs again for each of those
// signals, so repeated removal has to be harmless.
void tst_MultiUnitFinder::removeNamesInsideUnitLostWhileAgeing()
{
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(kVireo, false);
    multi.AddFindName(kQuarn, false);
    const QList<sUnit> units {Unit(QStringLiteral("V1")), Unit(QStringLiteral("Q1"), kQuarn),
                              Unit(QStringLiteral("V2"))};
    for (const sUnit &unit : units)
        multi.UnitSeen(unit);
    QSignalSpy lostSpy(&multi, &cMultiUnitFinder::UnitLost);
    connect(&multi, &cMultiUnitFinder::UnitLost, this, [&] { multi.RemoveAllFindNames(); });

    for (int tick = 1; tick <= 5; ++tick)
        multi.TimerFired();
    // All expire on the same tick; each is lost exactly once, in list order.
    QCOMPARE(UnitsOf(lostSpy), units);
    QVERIFY(multi.GetFoundUnits().isEmpty());
    QVERIFY(multi.GetFindNames().isEmpty());
}

// The list is updated before the signal goes out: a receiver of UnitFound already finds the unit
// in it, and a receiver of UnitLost no longer does. This must hold through the finder itself and
// through gMultiUnitFinder, for a tagged answer as well as for a direct UnitSeen call.
void tst_MultiUnitFinder::readFoundListInsideSignals()
{
    cMultiUnitFinder multi(nullptr, kNoTicks);
    gMultiUnitFinder.Set(&multi);
    multi.AddFindName(kVireo, false);
    QList<bool> listedWhenFound;
    QList<bool> listedWhenLost;
    connect(&multi, &cMultiUnitFinder::UnitFound, this, [&](const sUnit &unit) {
        listedWhenFound.append(multi.GetFoundUnits().contains(unit)
                               && gMultiUnitFinder.GetFoundUnits().contains(unit)
                               && multi.GetFoundUnitsWithName(kVireo).contains(unit));
    });
    connect(&multi, &cMultiUnitFinder::UnitLost, this, [&](const sUnit &unit) {
        listedWhenLost.append(multi.GetFoundUnits().contains(unit)
                              || gMultiUnitFinder.GetFoundUnits().contains(unit));
    });
    sAnswerSide unitSide;
    QVERIFY(unitSide.Bind());

    unitSide.Send(Bytes("ZK_UFV2\0Vireo Find\0Tagged\0\0"));
    QTRY_COMPARE(listedWhenFound.size(), 1);
    multi.UnitSeen(Unit(QStringLiteral("Direct")));
    // No tick passed between the two sightings, so both units expire on the fifth tick and each
    // adds one entry to listedWhenLost.
    for (int tick = 1; tick <= 5; ++tick)
        multi.TimerFired();
    QCOMPARE(listedWhenFound, (QList<bool> {true, true}));
    QCOMPARE(listedWhenLost, (QList<bool> {false, false}));
    QVERIFY(gMultiUnitFinder.IsSet());
}

// A finder that cannot bind the answer port stays usable and tries again on each tick. The first
// tick fails because the port is still held; the one after the holder is gone succeeds before
// TimerFired returns, and the name added earlier then works for a tagged answer.
void tst_MultiUnitFinder::discoveryPortTakenIsRetried()
{
    // A program that does not share the port holds it.
    auto *holder = new QUdpSocket;
    QVERIFY(holder->bind(QHostAddress(QHostAddress::AnyIPv4), kDiscoveryAnswerPort));
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(kVireo, false);
    QVERIFY(!multi.IsDiscoveryPortBound());
    multi.TimerFired();
    QVERIFY(!multi.IsDiscoveryPortBound());

    delete holder;
    multi.TimerFired();
    QVERIFY(multi.IsDiscoveryPortBound());
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);
    sAnswerSide unitSide;
    QVERIFY(unitSide.Bind());
    unitSide.Send(Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0\0"));
    QTRY_COMPARE(UnitsOf(foundSpy), QList<sUnit> {Unit(QStringLiteral("Stage Left"))});
}

QTEST_GUILESS_MAIN(tst_MultiUnitFinder)
#include "tst_multiunitfinder.moc"
