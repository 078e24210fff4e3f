// The system's own announcer and discovery object on one host, in real time.

#include "DiscoveryTestSupport.h"
#include "ZKNetDiscoveryMessages.h"
#include "ZKNetFindMe.h"
#include "ZKNetMultiUnitFinder.h"

#include <QtTest/QtTest>

#include <memory>

namespace {

constexpr int kNoTicks = 3600 * 1000;

QList<sUnit> UnitsOf(const QSignalSpy &spy)
{
    QList<sUnit> units;
    for (const QList<QVariant> &arguments : spy)
        units.append(arguments.first().value<sUnit>());
    return units;
}

} // namespace

class tst_DiscoveryEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void announcedUnitFoundThenLost();
    void bareQueryAnsweredByAnnouncer();
};

void tst_DiscoveryEndToEnd::initTestCase()
{
    DISCOVERY_REQUIRE_PRIVATE_NETWORK();
    qRegisterMetaType<sUnit>();
}

void tst_DiscoveryEndToEnd::announcedUnitFoundThenLost()
{
    const QString vireo = QStringLiteral("Vireo Find");
    cMultiUnitFinder multi;
    gMultiUnitFinder.Set(&multi);
    multi.AddFindName(vireo, true);
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);
    QSignalSpy lostSpy(&multi, &cMultiUnitFinder::UnitLost);
    // Hears the announcements as the discovery object does, to know when the last came.
    cUdpPeer listener;
    QVERIFY(listener.Bind(QHostAddress(QHostAddress::AnyIPv4), kDiscoveryAnswerPort,
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    qint64 lostAtMs = -1;
    // The finder's ticks since the announcer went (its own slot runs first: the
    // tick that loses the unit is not counted yet).
    auto *tickTimer = multi.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(tickTimer);
    int ticks = 0;
    int lostAtTick = -1;
    connect(tickTimer, &QTimer::timeout, this, [&] { ++ticks; });
    connect(&multi, &cMultiUnitFinder::UnitLost, this, [&] {
        lostAtMs = listener.mClock.elapsed();
        lostAtTick = ticks + 1;
    });

    auto announcer
        = std::make_unique<cFindMe>(vireo, QStringLiteral("Stage Left"), QStringLiteral("Desk A"));
    QTRY_COMPARE_WITH_TIMEOUT(foundSpy.size(), 1, 3000);
    const sUnit unit = foundSpy.first().first().value<sUnit>();
    QCOMPARE(unit.unitName, QStringLiteral("Stage Left"));
    QCOMPARE(unit.findName, vireo);
    QCOMPARE(unit.info, QStringLiteral("Desk A"));
    QVERIFY(unit.address.isLoopback());
    QCOMPARE(unit.address.protocol(), QAbstractSocket::IPv4Protocol);
    QCOMPARE(multi.GetFoundUnits(), QList<sUnit> {unit});

    // A connection thread resolves the unit's name through the process-wide handle.
    QHostAddress resolved;
    QVERIFY(gMultiUnitFinder.LookUpUnitAddress(QStringLiteral("Stage Left"), resolved));
    QCOMPARE(resolved, unit.address);

    // Further announcements keep it found without finding it again.
    const qsizetype heard = listener.mReceived.size();
    QTRY_VERIFY_WITH_TIMEOUT(listener.mReceived.size() >= heard + 2, 4000);
    QCOMPARE(foundSpy.size(), 1);
    QVERIFY(lostSpy.isEmpty());

    announcer.reset();
    ticks = 0;
    const qint64 lastAnnouncementMs = listener.mReceivedAtMs.last();
    QTRY_COMPARE_WITH_TIMEOUT(lostSpy.size(), 1, 40000);
    QCOMPARE(UnitsOf(lostSpy), QList<sUnit> {unit});
    QVERIFY(multi.GetFoundUnits().isEmpty());
    QVERIFY(!gMultiUnitFinder.LookUpUnitAddress(QStringLiteral("Stage Left"), resolved));
    // Lost more than four seconds after the last announcement, on the fifth
    // tick after it was read: counted in ticks, as a busy machine's timer may
    // be late (the sixth when a tick came due before the last one was read).
    const qint64 silentMs = lostAtMs - lastAnnouncementMs;
    qInfo("lost %lld ms, %d ticks after the last announcement", static_cast<long long>(silentMs),
          lostAtTick);
    QVERIFY2(silentMs >= 4000 - 40,
             qPrintable(QStringLiteral("lost %1 ms after the last announcement").arg(silentMs)));
    QVERIFY2(
        lostAtTick >= 1 && lostAtTick <= 6,
        qPrintable(QStringLiteral("lost at tick %1 after the announcer went").arg(lostAtTick)));
}

void tst_DiscoveryEndToEnd::bareQueryAnsweredByAnnouncer()
{
    // An older kind of unit is asked with the bare query; the announcer's direct
    // answer ends in a zero byte, which is not part of the name.
    const QString jorra = QStringLiteral("Jorra Find");
    cFindMe announcer(jorra, QStringLiteral("B\u00fchne 1"), QStringLiteral("Desk J"), nullptr,
                      true, kNoTicks);
    QVERIFY(announcer.IsAnsweringQueries());
    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(jorra, true);
    QSignalSpy foundSpy(&multi, &cMultiUnitFinder::UnitFound);

    multi.TimerFired();
    QTRY_COMPARE(foundSpy.size(), 1);
    const sUnit unit = foundSpy.first().first().value<sUnit>();
    QCOMPARE(unit.unitName, QStringLiteral("B\u00fchne 1"));
    QCOMPARE(unit.findName, jorra);
    QCOMPARE(unit.info, QString());
    QVERIFY(unit.address.isLoopback());
    QCOMPARE(unit.address.protocol(), QAbstractSocket::IPv4Protocol);

    // Asked again, the same unit answers again: refreshed, not found twice.
    for (int tick = 0; tick < 6; ++tick) {
        multi.TimerFired();
        QTest::qWait(20);
    }
    QCOMPARE(foundSpy.size(), 1);
    QCOMPARE(multi.GetFoundUnits(), QList<sUnit> {unit});
}

QTEST_GUILESS_MAIN(tst_DiscoveryEndToEnd)
#include "tst_discoveryendtoend.moc"
