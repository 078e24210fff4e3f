// The found-units manager with its own finder, against console emulators on
// loopback: units listed with their kind and version, the selection that stays
// on its unit while others come and go above it, and the finder published and
// withdrawn for name lookups.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "FoundUnitsManager.h"
#include "UnitsTestKit.h"
#include "ZKNetMultiUnitFinder.h"

#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Rows are found within a few finder ticks; lost ones within five.
constexpr int kFoundMs = 8000;
constexpr int kLostMs = 12000;

QStringList Names(const cFoundUnitsManager &manager)
{
    QStringList names;
    for (int row = 0; row < manager.GetUnits()->count(); ++row)
        names.append(manager.getUnitName(row));
    return names;
}

const cQmlUnit *RowNamed(const cFoundUnitsManager &manager, const QString &name)
{
    for (int row = 0; row < manager.GetUnits()->count(); ++row) {
        if (manager.getUnitName(row) == name)
            return qobject_cast<cQmlUnit *>(manager.GetUnits()->get(row));
    }
    return nullptr;
}

QStringList EmulatorArguments(const QString &unitName, const QString &info, int firstId)
{
    return {"--port",
            "0",
            "--unit-name",
            unitName,
            "--find-name",
            "Vireo Find",
            "--info",
            info,
            "--no-queries",
            "--first-connection-id",
            QString::number(firstId)};
}

} // namespace

class tst_FoundUnitsDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void listedWithKindAndVersion();
    void selectionStaysOnItsUnit();
    void finderWithdrawnWhileNamesResolve();
};

void tst_FoundUnitsDiscovery::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("SurfexTests");
    QCoreApplication::setApplicationName("tst_foundunitsdiscovery");
}

void tst_FoundUnitsDiscovery::init()
{
    QSettings().clear();
}

void tst_FoundUnitsDiscovery::listedWithKindAndVersion()
{
    cFoundUnitsManager manager({"Vireo Find"}, nullptr);
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(
        EmulatorArguments("Stage Right", R"({"V":["1","8","2"],"N":"Korvo 32"})", 1)));
    manager.StartUnitFinder();
    QVERIFY(manager.GetUnitFinder() != nullptr);
    QVERIFY(gMultiUnitFinder.IsSet());
    QTRY_COMPARE_WITH_TIMEOUT(Names(manager), (QStringList {"Other...", "Stage Right"}), kFoundMs);
    const cQmlUnit *unit = RowNamed(manager, "Stage Right");
    QCOMPARE(unit->GetType(), cQmlUnit::KorvoRackora);
    QCOMPARE(unit->GetVersion(), "V1.8.2");
    QVERIFY(unit->IsValidVersion());
    QCOMPARE(unit->GetProductName(), "Korvo 32");
    QVERIFY(QHostAddress(unit->GetIpAddress()).isLoopback());
    QCOMPARE(unit->GetUserList()->count(), 0);
    // Name lookups of the connection layer go through the published finder.
    QHostAddress resolved;
    QVERIFY(gMultiUnitFinder.LookUpUnitAddress("Stage Right", resolved));
    QCOMPARE(resolved.toString(), unit->GetIpAddress());

    // Starting again changes nothing; stopping empties the list and withdraws the finder.
    cMultiUnitFinder *finder = manager.GetUnitFinder();
    manager.StartUnitFinder();
    QCOMPARE(manager.GetUnitFinder(), finder);
    manager.StopUnitFinder();
    QVERIFY(manager.GetUnitFinder() == nullptr);
    QVERIFY(!gMultiUnitFinder.IsSet());
    QCOMPARE(Names(manager), QStringList {"Other..."});
    // Restarting finds it again.
    manager.StartUnitFinder();
    QTRY_COMPARE_WITH_TIMEOUT(Names(manager), (QStringList {"Other...", "Stage Right"}), kFoundMs);
    manager.StopUnitFinder();
    QVERIFY(emulator.Quit());
}

void tst_FoundUnitsDiscovery::selectionStaysOnItsUnit()
{
    cFoundUnitsManager manager({"Vireo Find"}, nullptr);
    manager.StartUnitFinder();
    cEmulatorProcess stage;
    QVERIFY(stage.Start(EmulatorArguments("Stage", "", 1)));
    QTRY_COMPARE_WITH_TIMEOUT(Names(manager), (QStringList {"Other...", "Stage"}), kFoundMs);
    manager.setUserChangedSelectedUnit();
    manager.setSelectedUnitIndex(1);

    // A unit appears above it: the selection moves with it.
    cEmulatorProcess above;
    QVERIFY(above.Start(EmulatorArguments("Alpha", "", 20)));
    QTRY_COMPARE_WITH_TIMEOUT(Names(manager), (QStringList {"Other...", "Alpha", "Stage"}),
                              kFoundMs);
    QCOMPARE(manager.GetSelectedUnitIndex(), 2);
    QCOMPARE(manager.getUnitName(manager.GetSelectedUnitIndex()), "Stage");

    // It disappears again: still Stage.
    above.Command("announce stop");
    QTRY_COMPARE_WITH_TIMEOUT(Names(manager), (QStringList {"Other...", "Stage"}), kLostMs);
    QCOMPARE(manager.getUnitName(manager.GetSelectedUnitIndex()), "Stage");

    // Stage itself goes: the selection falls back to the remembered row.
    stage.Command("announce stop");
    QTRY_COMPARE_WITH_TIMEOUT(Names(manager), QStringList {"Other..."}, kLostMs);
    QCOMPARE(manager.GetSelectedUnitIndex(), 0);
    manager.StopUnitFinder();
    QVERIFY(stage.Quit());
    QVERIFY(above.Quit());
}

void tst_FoundUnitsDiscovery::finderWithdrawnWhileNamesResolve()
{
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(EmulatorArguments("Stage", "", 1)));
    // A connection thread resolving the unit's name all along; it is stopped
    // and joined on every way out of the test.
    std::atomic<bool> stop {false};
    std::atomic<int> resolved {0};
    std::atomic<int> lookUps {0};
    std::thread resolver([&] {
        while (!stop) {
            QHostAddress address;
            if (gMultiUnitFinder.LookUpUnitAddress("Stage", address))
                ++resolved;
            ++lookUps;
        }
    });
    struct sJoin
    {
        std::atomic<bool> &stop;
        std::thread &thread;
        ~sJoin()
        {
            stop = true;
            thread.join();
        }
    } join {stop, resolver};
    {
        auto manager = std::make_unique<cFoundUnitsManager>(QStringList {"Vireo Find"}, nullptr);
        manager->StartUnitFinder();
        QTRY_VERIFY_WITH_TIMEOUT(resolved > 0, kFoundMs);
        // Gone without being stopped first: the finder leaves the handle before it is deleted.
        manager.reset();
        QVERIFY(!gMultiUnitFinder.IsSet());
        // A look-up that had the finder before it left may still be counting;
        // the one after it started once the finder had left.
        const int left = lookUps;
        QTRY_VERIFY(lookUps >= left + 2);
        const int before = resolved;
        const int looked = lookUps;
        QTRY_VERIFY(lookUps >= looked + 100);
        QCOMPARE(int(resolved), before);
    }
    QVERIFY(emulator.Quit());
}

QTEST_GUILESS_MAIN(tst_FoundUnitsDiscovery)
#include "tst_foundunitsdiscovery.moc"
