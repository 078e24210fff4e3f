/*
 * Exercises the process-wide handle gMultiUnitFinder, through which code that does not own the
 * discovery object resolves unit names to addresses. The tests fill a cMultiUnitFinder by calling
 * UnitSeen() directly, point the handle at it with Set(), and read it back through
 * LookUpUnitAddress() and GetFoundUnits(). The handle does not own the finder: the tests create
 * and destroy it, and its destructor must take it out of the handle. The last test repeats that
 * life cycle while three threads keep reading.
 */
#include "DiscoveryTestSupport.h"
#include "ZKNetMultiUnitFinder.h"

#include <QtTest/QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kNoTicks = 3600 * 1000;
const QString kVireo = QStringLiteral("Vireo Find");
const QString kQuarn = QStringLiteral("Quarn Find");

sUnit Unit(const QString &name, const QString &address, const QString &findName = kVireo)
{
    return sUnit {QHostAddress(address), name, findName, QString()};
}

} // namespace

class tst_MultiUnitFinderHandle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void lookUp_data();
    void lookUp();
    void nothingWithoutDiscovery();
    void clearedWhenItsObjectIsDeleted();
    void readersNeverMeetADeletedObject();
};

void tst_MultiUnitFinderHandle::initTestCase()
{
    DISCOVERY_REQUIRE_PRIVATE_NETWORK();
}

void tst_MultiUnitFinderHandle::cleanup()
{
    // Runs after every test function and data row, even one that a failed check ended early. The
    // handle is global, so nothingWithoutDiscovery() can start by requiring that it is unset.
    gMultiUnitFinder.Clear();
}

void tst_MultiUnitFinderHandle::lookUp_data()
{
    QTest::addColumn<QString>("unitName");
    QTest::addColumn<QString>("address");
    QTest::newRow("first of two with that name") << "Stage"
                                                 << "127.0.0.5";
    QTest::newRow("whatever its find name") << "Booth"
                                            << "127.0.0.7";
    QTest::newRow("mapped address comes back plain") << "Mapped"
                                                     << "127.0.0.9";
    // An empty address marks a look-up that must fail; lookUp() derives the expected return value
    // from it.
    QTest::newRow("other letter case") << "stage" << QString();
    QTest::newRow("part of a name") << "Stag" << QString();
    QTest::newRow("unknown") << "Nowhere" << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_MultiUnitFinderHandle::lookUp()
{
    QFETCH(QString, unitName);
    QFETCH(QString, address);

    cMultiUnitFinder multi(nullptr, kNoTicks);
    multi.AddFindName(kVireo, false);
    multi.AddFindName(kQuarn, false);
    multi.UnitSeen(Unit(QStringLiteral("Stage"), QStringLiteral("127.0.0.5")));
    multi.UnitSeen(Unit(QStringLiteral("Booth"), QStringLiteral("127.0.0.7"), kQuarn));
    multi.UnitSeen(Unit(QStringLiteral("Stage"), QStringLiteral("127.0.0.6"), kQuarn));
    multi.UnitSeen(Unit(QStringLiteral("Mapped"), QStringLiteral("::ffff:127.0.0.9")));
    gMultiUnitFinder.Set(&multi);

    // An address that no row resolves to, so a failed look-up that still writes to its output
    // parameter is noticed.
    const QHostAddress untouched(QStringLiteral("127.0.0.99"));
    QHostAddress resolved = untouched;
    QCOMPARE(gMultiUnitFinder.LookUpUnitAddress(unitName, resolved), !address.isEmpty());
    if (address.isEmpty()) {
        QCOMPARE(resolved, untouched);
    } else {
        QCOMPARE(resolved, QHostAddress(address));
        QCOMPARE(resolved.protocol(), QAbstractSocket::IPv4Protocol);
    }
}

void tst_MultiUnitFinderHandle::nothingWithoutDiscovery()
{
    QVERIFY(!gMultiUnitFinder.IsSet());
    QHostAddress resolved;
    QVERIFY(!gMultiUnitFinder.LookUpUnitAddress(QStringLiteral("Stage"), resolved));
    QVERIFY(resolved.isNull());
    QVERIFY(gMultiUnitFinder.GetFoundUnits().isEmpty());
}

void tst_MultiUnitFinderHandle::clearedWhenItsObjectIsDeleted()
{
    // Both finders are alive but only the second is given to the handle. A destructor that cleared
    // the handle without checking whose it is would fail the first IsSet() check.
    auto *first = new cMultiUnitFinder(nullptr, kNoTicks);
    auto *second = new cMultiUnitFinder(nullptr, kNoTicks);
    second->AddFindName(kVireo, false);
    second->UnitSeen(Unit(QStringLiteral("Stage"), QStringLiteral("127.0.0.5")));
    gMultiUnitFinder.Set(second);
    delete first; // not the one pointed at
    QVERIFY(gMultiUnitFinder.IsSet());
    QCOMPARE(gMultiUnitFinder.GetFoundUnits().size(), 1);
    delete second;
    QVERIFY(!gMultiUnitFinder.IsSet());
    QVERIFY(gMultiUnitFinder.GetFoundUnits().isEmpty());
}

void tst_MultiUnitFinderHandle::readersNeverMeetADeletedObject()
{
    // Connection threads resolve names while the owner starts and stops discovery
    // over and over, sometimes clearing the handle first, sometimes leaving that
    // to the object's destructor.
    std::atomic<bool> stop {false};
    std::atomic<int> lookUps {0};
    std::atomic<int> resolvedCount {0};
    std::atomic<int> wrongAddresses {0};
    const QHostAddress expected(QStringLiteral("127.0.0.5"));
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        // The lambda refers to locals of this function, so the threads must be joined before it
        // returns. That is why the readers only count problems and the checks come after the
        // joins: a failing check returns at once.
        readers.emplace_back([&] {
            const QString name = QStringLiteral("Stage");
            while (!stop.load()) {
                QHostAddress address;
                if (gMultiUnitFinder.LookUpUnitAddress(name, address)) {
                    ++resolvedCount;
                    if (address != expected)
                        ++wrongAddresses;
                }
                const QList<sUnit> units = gMultiUnitFinder.GetFoundUnits();
                if (units.size() > 2)
                    ++wrongAddresses;
                ++lookUps;
            }
        });
    }

    for (int round = 0; round < 200; ++round) {
        auto *multi = new cMultiUnitFinder(nullptr, kNoTicks);
        multi->AddFindName(kVireo, false);
        // Set before the units are seen, so readers may find zero, one or two units in the list,
        // but never more.
        gMultiUnitFinder.Set(multi);
        multi->UnitSeen(Unit(QStringLiteral("Stage"), QStringLiteral("127.0.0.5")));
        multi->UnitSeen(Unit(QStringLiteral("Booth"), QStringLiteral("127.0.0.7")));
        // Let the readers run while this object is in use.
        const int before = lookUps.load();
        // Waits for three more passes summed over all readers, not three from each: from 40 it
        // goes on at 43.
        while (lookUps.load() < before + 3)
            std::this_thread::yield();
        // Every six rounds cover all four ways to end: round 1 only clears the handle, round 2
        // just deletes, round 3 clears and removes the find names, and round 6 removes the names
        // while the handle is still set.
        if (round % 2)
            gMultiUnitFinder.Clear();
        if (round % 3 == 0)
            multi->RemoveAllFindNames();
        delete multi;
    }
    stop = true;
    for (std::thread &reader : readers)
        reader.join();
    QVERIFY(lookUps.load() > 0);
    // Without a successful look-up, the zero count of wrong addresses would prove nothing.
    QVERIFY(resolvedCount.load() > 0);
    QCOMPARE(wrongAddresses.load(), 0);
    QVERIFY(!gMultiUnitFinder.IsSet());
}

QTEST_GUILESS_MAIN(tst_MultiUnitFinderHandle)
#include "tst_multiunitfinderhandle.moc"
