// The found-units manager fed discovery records by hand: order of the rows,
// which answers are listed, the remembered unit and the selection that follows
// its unit. Discovery itself is in tst_foundunitsdiscovery.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "FoundUnitsManager.h"
#include "TraceCapture.h"

#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>

namespace {

// Opens the manager's protected discovery slots to the test.
class cManager : public cFoundUnitsManager
{
public:
    // The find name given here is also the default of Found and Lost below. A test that builds the
    // manager for another find name has to pass that name to Found as well.
    explicit cManager(const QStringList &findNames = {"Vireo Find"})
        : cFoundUnitsManager(findNames, nullptr)
    { }
    using cFoundUnitsManager::UnitFound;
    using cFoundUnitsManager::UnitLost;

    // Feeds one answer with no users and no password flags. Tests that need users call UnitFound
    // directly with both lists.
    void Found(const QString &name, const QString &address = "127.0.0.1",
               const QString &findName = "Vireo Find", const QString &info = QString())
    {
        UnitFound(Unit(name, address, findName, info), {}, {});
    }
    // The defaults mirror those of Found, so Lost("Stage") takes away exactly what Found("Stage")
    // added. The information text is left empty, since a loss is matched by name and address.
    void Lost(const QString &name, const QString &address = "127.0.0.1",
              const QString &findName = "Vireo Find")
    {
        UnitLost(Unit(name, address, findName, QString()));
    }
    // The address is parsed from its text, so an empty text gives a null address. The "null
    // address" row of listedOrNot relies on that.
    static sUnit Unit(const QString &name, const QString &address, const QString &findName,
                      const QString &info)
    {
        return sUnit {QHostAddress(address), name, findName, info};
    }
    // Reads every row from top to bottom, the fixed "Other..." row included. Comparing the whole
    // list therefore checks the order and also that no row is missing or surplus.
    QStringList Names() const
    {
        QStringList names;
        for (int row = 0; row < GetUnits()->count(); ++row)
            names.append(getUnitName(row));
        return names;
    }
    // The result is null when the object in that row is not a cQmlUnit. The row object stays owned
    // by the manager.
    cQmlUnit *Row(int row) const { return qobject_cast<cQmlUnit *>(GetUnits()->get(row)); }
};

} // namespace

class tst_FoundUnitsManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void freshInstallation();
    void rowsOrderedByName_data();
    void rowsOrderedByName();
    void sameUnitFoundTwice();
    void listedOrNot_data();
    void listedOrNot();
    void kindAndVersionFromAnswer_data();
    void kindAndVersionFromAnswer();
    void lostUnits();
    void rememberedUnitPersists();
    void lastConnectionAddress_data();
    void lastConnectionAddress();
    void rememberedUnitSelectedWhenFound();
    void selectionFollowsItsUnit();
    void pickedUnitBackAfterItWasLost_data();
    void pickedUnitBackAfterItWasLost();
    void selectionChangeSignals();
    void unitNamesByRow();
};

void tst_FoundUnitsManager::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // A default-constructed QSettings finds its store by these two names. They must be set before
    // the first QSettings is made and must belong to the test alone, because init() clears that
    // store.
    QCoreApplication::setOrganizationName("SurfexTests");
    QCoreApplication::setApplicationName("tst_foundunitsmanager");
}

void tst_FoundUnitsManager::init()
{
    // Runs before every test function and every data row. The remembered unit lives in the
    // settings, so without this a name stored by one row would choose the selection in the next.
    QSettings().clear();
}

// With empty settings the manager starts with exactly one row, "Other...", which has no address,
// versions or users and is selected.
void tst_FoundUnitsManager::freshInstallation()
{
    cManager manager;
    QCOMPARE(manager.Names(), QStringList {"Other..."});
    const cQmlUnit *other = manager.Row(0);
    QCOMPARE(other->GetIpAddress(), QString());
    QCOMPARE(other->GetType(), cQmlUnit::Unknown);
    QVERIFY(other->GetVersions().isEmpty());
    QCOMPARE(other->GetUserList()->count(), 0);
    // As a child of the manager the row is deleted with it. The parent also keeps the QML engine
    // from claiming ownership, which it may do for parentless objects handed to it.
    QCOMPARE(other->parent(), &manager);
    QCOMPARE(manager.GetSelectedUnitIndex(), 0);
    // Building the manager does not create a finder, so the only records in these tests are the
    // ones they feed in.
    QVERIFY(manager.GetUnitFinder() == nullptr);
    QCOMPARE(manager.GetLastConnectionIpAddress(), QString());
    // "LUI" absent reads as 0: a found unit selects row 0.
    manager.Found("Stage");
    QCOMPARE(manager.GetSelectedUnitIndex(), 0);
}

void tst_FoundUnitsManager::rowsOrderedByName_data()
{
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("mixed case") << QStringList {"beta", "Alpha", "gamma"}
                                << QStringList {"Other...", "Alpha", "beta", "gamma"};
    // The hardest order for inserting: each new name goes in at row 1, above all earlier ones.
    QTest::newRow("reverse") << QStringList {"gamma", "beta", "Alpha"}
                             << QStringList {"Other...", "Alpha", "beta", "gamma"};
    // A case-sensitive order would put "Stage" first, as a capital S has the lower code. Names
    // that are equal when case is ignored keep the order of arrival, yet they remain two units.
    QTest::newRow("same name ignoring case, in found order")
        << QStringList {"stage", "Stage"} << QStringList {"Other...", "stage", "Stage"};
    // Both names would sort before "Other...", but the fixed row is not part of the sorting and
    // stays at row 0.
    QTest::newRow("digits first") << QStringList {"Main", "2nd"}
                                  << QStringList {"Other...", "2nd", "Main"};
}

void tst_FoundUnitsManager::rowsOrderedByName()
{
    QFETCH(QStringList, found);
    QFETCH(QStringList, listed);
    cManager manager;
    // The spy is made after the fixed row exists, so it counts one change for each unit found:
    // three names, three signals. Rebuilding the list for each answer would show up as extra
    // signals.
    QSignalSpy count(manager.GetUnits(), &QQmlObjectListModelBase::countChanged);
    for (const QString &name : found)
        manager.Found(name);
    QCOMPARE(manager.Names(), listed);
    QCOMPARE(count.size(), found.size());
    for (int row = 1; row < manager.GetUnits()->count(); ++row)
        QCOMPARE(manager.Row(row)->parent(), &manager);
}

void tst_FoundUnitsManager::sameUnitFoundTwice()
{
    cManager manager;
    manager.UnitFound(cManager::Unit("Stage", "127.0.0.1", "Vireo Find", QString()), {"Anna"},
                      {true});
    // The pointer is kept to show below that a repeated answer updates this very object. A
    // replaced row would leave anything still holding the old object with stale data.
    cQmlUnit *row = manager.Row(1);
    manager.UnitFound(cManager::Unit("Stage", "127.0.0.1", "Vireo Find", QString()),
                      {"Anna", "Ben"}, {false, true});
    QCOMPARE(manager.Names(), (QStringList {"Other...", "Stage"}));
    QCOMPARE(manager.Row(1), row);
    QCOMPARE(row->GetUserList()->count(), 2);
    auto *first = qobject_cast<cUserListEntry *>(row->GetUserList()->get(0));
    // Anna's flag went from true to false with the second answer, so entries for users already
    // known are refreshed too, not just the new ones appended.
    QCOMPARE(first->GetHasPassword(), false);
    // The same name at another address is another unit.
    manager.Found("Stage", "127.0.0.2");
    QCOMPARE(manager.Names(), (QStringList {"Other...", "Stage", "Stage"}));
    QCOMPARE(manager.Row(1)->GetIpAddress(), "127.0.0.1");
    QCOMPARE(manager.Row(2)->GetIpAddress(), "127.0.0.2");
}

void tst_FoundUnitsManager::listedOrNot_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("listedAddress"); // empty: not listed
    QTest::addColumn<QString>("why");
    QTest::newRow("plain") << "Stage"
                           << "127.0.0.1"
                           << "127.0.0.1"
                           << "";
    // An IPv4 address written in its IPv6-mapped form is listed in plain dotted form.
    QTest::newRow("mapped address") << "Stage"
                                    << "::ffff:127.0.0.2"
                                    << "127.0.0.2"
                                    << "";
    QTest::newRow("no IPv4 form") << "Stage"
                                  << "::1"
                                  << ""
                                  << "address has no IPv4 form";
    QTest::newRow("null address") << "Stage"
                                  << ""
                                  << ""
                                  << "address has no IPv4 form";
    QTest::newRow("slash") << "Stage/Left"
                           << "127.0.0.1"
                           << ""
                           << "holds a \"/\"";
    // The explicit length of 6 keeps the text after the NUL. Without it the literal would end
    // there and the name would be a harmless "Sta".
    QTest::newRow("nul") << QString::fromUtf8("Sta\0ge", 6) << "127.0.0.1"
                         << ""
                         << "holds a NUL";
    // The last length that is still accepted. With plain ASCII letters, characters and bytes are
    // the same count.
    QTest::newRow("63 bytes") << QString(63, 'n') << "127.0.0.1"
                              << "127.0.0.1"
                              << "";
    QTest::newRow("64 bytes") << QString(64, 'n') << "127.0.0.1"
                              << ""
                              << "longer than 63 bytes";
    // 32 two-byte characters: 64 bytes in UTF-8.
    QTest::newRow("64 bytes in 32 characters") << QString(32, QChar(0xE9)) << "127.0.0.1"
                                               << ""
                                               << "longer than 63 bytes";
}

void tst_FoundUnitsManager::listedOrNot()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, listedAddress);
    QFETCH(QString, why);
    cManager manager;
    // Only the call to Found is captured, so a message from building the manager cannot be
    // mistaken for one about the unit.
    const QStringList trace = CaptureTraceMessages([&] { manager.Found(name, address); });
    if (listedAddress.isEmpty()) {
        QCOMPARE(manager.GetUnits()->count(), 1);
        QCOMPARE(trace.size(), 1);
        // Only the start and the reason at the end are compared, as the text between them depends
        // on the unit. On a mismatch the whole message is printed.
        QVERIFY2(trace.first().startsWith("ERROR: Unit \"") && trace.first().endsWith(why),
                 qPrintable(trace.first()));
        // Its loss is no loss of a listed unit.
        manager.Lost(name, address);
        QCOMPARE(manager.GetUnits()->count(), 1);
    } else {
        QVERIFY(trace.isEmpty());
        QCOMPARE(manager.GetUnits()->count(), 2);
        QCOMPARE(manager.Row(1)->GetName(), name);
        QCOMPARE(manager.Row(1)->GetIpAddress(), listedAddress);
        manager.Lost(name, address);
        QCOMPARE(manager.GetUnits()->count(), 1);
    }
}

void tst_FoundUnitsManager::kindAndVersionFromAnswer_data()
{
    QTest::addColumn<QString>("findName");
    QTest::addColumn<QString>("info");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("productName");
    QTest::addColumn<bool>("valid");
    // "V" holds the parts of the version as strings, which are joined with dots behind a "V": 1, 8
    // and 2 become "V1.8.2". "N" is the product name.
    const QString info = R"({"V":["1","8","2"],"N":"Brix-64"})";
    QTest::newRow("korvo") << "Vireo Find" << info << int(cQmlUnit::KorvoRackora) << "V1.8.2"
                           << "Brix-64" << true;
    // 1.8.0 is refused and 1.8.2 above is accepted, so the lowest valid version for this kind lies
    // between them. The missing "N" leaves the product name empty.
    QTest::newRow("korvo too old")
        << "Vireo Find"
        << R"({"V":["1","8","0"]})" << int(cQmlUnit::KorvoRackora) << "V1.8.0"
        << "" << false;
    // The kind comes from the find name alone and is known even without information. A missing
    // version counts as invalid for this kind.
    QTest::newRow("korvo without information") << "Vireo Find"
                                               << "" << int(cQmlUnit::KorvoRackora) << ""
                                               << "" << false;
    // Text that does not parse as JSON is treated like no information: the unit is still listed,
    // with an empty version that is not valid.
    QTest::newRow("korvo broken information") << "Vireo Find"
                                              << "{V:1" << int(cQmlUnit::KorvoRackora) << ""
                                              << "" << false;
    QTest::newRow("tessel") << "Tessel Find" << info << int(cQmlUnit::TesselRackora) << "V1.8.2"
                            << "Brix-64" << true;
    // 1.5.0 is valid here although the first kind refuses the higher 1.8.0, so the lowest valid
    // version depends on the kind.
    QTest::newRow("dovra") << "Dovra Find"
                           << R"({"V":["1","5","0"]})" << int(cQmlUnit::DovraRackora) << "V1.5.0"
                           << "" << true;
    // The same information that gives "V1.8.2" above leaves version and product name empty for an
    // unknown kind. With nothing to compare, the unit counts as valid.
    QTest::newRow("other kind ignores its information")
        << "Mixer Find" << info << int(cQmlUnit::Unknown) << ""
        << "" << true;
}

void tst_FoundUnitsManager::kindAndVersionFromAnswer()
{
    QFETCH(QString, findName);
    QFETCH(QString, info);
    QFETCH(int, kind);
    QFETCH(QString, version);
    QFETCH(QString, productName);
    QFETCH(bool, valid);
    // The manager is built for the find name of this data row, the same one the answer then
    // carries.
    cManager manager({findName});
    manager.Found("Stage", "127.0.0.1", findName, info);
    const cQmlUnit *unit = manager.Row(1);
    QCOMPARE(int(unit->GetType()), kind);
    QCOMPARE(unit->GetVersion(), version);
    QCOMPARE(unit->GetProductName(), productName);
    QCOMPARE(unit->IsValidVersion(), valid);
}

void tst_FoundUnitsManager::lostUnits()
{
    cManager manager;
    manager.Found("Alpha");
    manager.Found("Beta");
    // A QPointer turns null when its object is destroyed, which makes the deletion of the row
    // object visible further down.
    QPointer<cQmlUnit> alpha = manager.Row(1);
    QSignalSpy removed(manager.GetUnits(), &QAbstractItemModel::rowsRemoved);
    // Name and address must both match, the name exactly.
    manager.Lost("alpha");
    manager.Lost("Alpha", "127.0.0.2");
    QCOMPARE(removed.size(), 0);
    manager.Lost("Alpha");
    QCOMPARE(manager.Names(), (QStringList {"Other...", "Beta"}));
    QCOMPARE(removed.size(), 1);
    // Runs the pending deferred deletions now, since no event loop turns inside this test. Until
    // then a removed row object may still exist, so code holding a pointer to it must not count on
    // when it goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alpha.isNull());
    // The fixed row is never lost.
    manager.Lost("Other...", "0.0.0.0");
    QCOMPARE(manager.Names(), (QStringList {"Other...", "Beta"}));
}

void tst_FoundUnitsManager::rememberedUnitPersists()
{
    {
        // Each block ends the life of its manager before the next one starts, so what the next
        // manager knows can only have come through the settings.
        cManager manager;
        // A connection made through the "Other..." row is remembered as row 0, with the typed
        // address standing in place of a unit name.
        manager.setLastUnitNameAndIndex(0, "192.0.2.5");
    }
    QSettings settings;
    QCOMPARE(settings.value("LUI").toInt(), 0);
    QCOMPARE(settings.value("LUN").toString(), "192.0.2.5");
    {
        cManager manager;
        QCOMPARE(manager.GetLastConnectionIpAddress(), "192.0.2.5");
        manager.Found("Stage");
        manager.setLastUnitNameFromIndex(1);
        // An index past the rows remembers the empty name.
        QCOMPARE(QSettings().value("LUN").toString(), "Stage");
        QCOMPARE(QSettings().value("LUI").toInt(), 1);
        QCOMPARE(manager.GetLastConnectionIpAddress(), QString());
    }
    {
        cManager manager;
        QCOMPARE(manager.GetLastConnectionIpAddress(), QString());
        // The index is stored as given, without being limited to the single row that exists. The
        // next manager therefore has to cope with a stored index that has no row.
        manager.setLastUnitNameFromIndex(7);
        QCOMPARE(QSettings().value("LUN").toString(), QString());
        QCOMPARE(QSettings().value("LUI").toInt(), 7);
    }
}

void tst_FoundUnitsManager::lastConnectionAddress_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("address");
    QTest::newRow("dotted quad") << "192.0.2.5"
                                 << "192.0.2.5";
    // The upper edge of each part: 255 is accepted and 256 in the next row is not.
    QTest::newRow("every octet at its top") << "255.255.255.255"
                                            << "255.255.255.255";
    QTest::newRow("octet past 255") << "192.0.2.256"
                                    << "";
    // Four complete parts are required. Shortened forms of an address are not filled up.
    QTest::newRow("leading part only") << "192.168"
                                       << "";
    QTest::newRow("trailing dot") << "192.0.2."
                                  << "";
    QTest::newRow("five parts") << "192.0.2.5.1"
                                << "";
    // "1920" is refused as a whole; the value is not cut down to its first three digits.
    QTest::newRow("four digits") << "1920.0.2.5"
                                 << "";
    QTest::newRow("unit name") << "Stage"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
    // The stored text is compared as it stands, without trimming.
    QTest::newRow("space around") << " 192.0.2.5"
                                  << "";
}

void tst_FoundUnitsManager::lastConnectionAddress()
{
    QFETCH(QString, remembered);
    QFETCH(QString, address);
    // Written before the manager is built, as it would be left behind by an earlier run of the
    // program.
    QSettings().setValue("LUN", remembered);
    cManager manager;
    QCOMPARE(manager.GetLastConnectionIpAddress(), address);
}

void tst_FoundUnitsManager::rememberedUnitSelectedWhenFound()
{
    // The stored row is deliberately not the one where "Stage" first appears, to show that the
    // name decides and the index does not.
    QSettings().setValue("LUI", 2);
    QSettings().setValue("LUN", "Stage");
    cManager manager;
    QCOMPARE(manager.GetSelectedUnitIndex(), 0);
    manager.Found("Zulu");
    QCOMPARE(manager.GetSelectedUnitIndex(), 0); // "Other..." until the unit is there
    manager.Found("Stage");
    // "Stage" sorts above "Zulu" and lands in row 1. That row is selected, not the stored row 2.
    QCOMPARE(manager.GetSelectedUnitIndex(), 1);
    manager.Found("Alpha");
    // "Alpha" takes row 1 and pushes "Stage" to row 2, and the selection goes with it.
    QCOMPARE(manager.GetSelectedUnitIndex(), 2);
    QCOMPARE(manager.getUnitName(2), "Stage");
    // Losing it while it is selected goes back to "Other...".
    manager.Lost("Stage");
    QCOMPARE(manager.GetSelectedUnitIndex(), 0);
    manager.Found("Stage");
    QCOMPARE(manager.getUnitName(manager.GetSelectedUnitIndex()), "Stage");
}

void tst_FoundUnitsManager::selectionFollowsItsUnit()
{
    cManager manager;
    manager.Found("Mike");
    manager.Found("Stage");
    // Without this the selection would still be under the control of the remembered unit. None is
    // stored here, so the next unit found would set the selection back to row 0.
    manager.setUserChangedSelectedUnit();
    // The rows are now "Other...", "Mike" and "Stage", so 2 is "Stage".
    manager.setSelectedUnitIndex(2);
    QCOMPARE(manager.getUnitName(2), "Stage");
    QSignalSpy changed(&manager, &cFoundUnitsManager::selectedUnitIndexChanged);
    // Found above: the selection moves with Stage.
    manager.Found("Alpha");
    // "Alpha" goes in at row 1 and moves "Stage" from 2 to 3, with a single signal for the move.
    QCOMPARE(manager.GetSelectedUnitIndex(), 3);
    QCOMPARE(changed.size(), 1);
    // Found below: nothing moves.
    manager.Found("Tango");
    QCOMPARE(manager.GetSelectedUnitIndex(), 3);
    QCOMPARE(changed.size(), 1);
    // The same name elsewhere is another unit, listed after it.
    manager.Found("Stage", "127.0.0.2");
    QCOMPARE(manager.GetSelectedUnitIndex(), 3);
    // Lost above: it moves back.
    manager.Lost("Alpha");
    manager.Lost("Mike");
    // Two losses above the selection take it from 3 to 2 and then to 1. Each step signals once,
    // which makes three signals in all with the first move.
    QCOMPARE(manager.GetSelectedUnitIndex(), 1);
    // Both units are called "Stage", so only the address proves that the selection stayed with the
    // one picked.
    QCOMPARE(manager.Row(1)->GetIpAddress(), "127.0.0.1");
    QCOMPARE(changed.size(), 3);
    // A fixed row stays where it is whatever is found.
    manager.setSelectedUnitIndex(0);
    manager.Found("Able");
    QCOMPARE(manager.GetSelectedUnitIndex(), 0);
}

// The user picks a unit on the login page; discovery loses it and finds it
// again, as when the console restarts. The remembered unit (of the last login)
// is given. Steps: "+Name" or "+Name@address" found, "-Name" lost, "pick Name"
// the user's click on that row, "login" the selected row remembered as the
// last unit connected to.
void tst_FoundUnitsManager::pickedUnitBackAfterItWasLost_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("selected");
    // Nothing is remembered at the start; the "login" step is what stores "Stage".
    QTest::newRow("logged in to it, lost and found")
        << "" << QStringList {"+Stage", "pick Stage", "login", "-Stage", "+Stage"} << "Stage";
    // "Stage" leaves from row 1 and comes back in row 2, between "Alpha" and "Zulu". Keeping only
    // the old index would select "Alpha".
    QTest::newRow("others found while it is away")
        << "Stage" << QStringList {"+Stage", "pick Stage", "-Stage", "+Alpha", "+Zulu", "+Stage"}
        << "Stage";
    // For the pick the name is enough, although a unit at another address is otherwise a different
    // unit.
    QTest::newRow("back at another address")
        << "Stage" << QStringList {"+Stage", "pick Stage", "-Stage", "+Stage@127.0.0.2"} << "Stage";
    // "Mike" is selected while "Stage" is away, but only as a substitute: the user's pick outranks
    // the remembered unit once it is back.
    QTest::newRow("picked, not remembered: the remembered one stands in")
        << "Mike" << QStringList {"+Mike", "+Stage", "pick Stage", "-Stage", "+Stage"} << "Stage";
    // The pick must outlive the loss of its substitute as well. "Mike" returning first must not
    // end the wait for "Stage".
    QTest::newRow("the unit standing in goes too")
        << "Mike"
        << QStringList {"+Mike", "+Stage", "pick Stage", "-Stage", "-Mike", "+Mike", "+Stage"}
        << "Stage";
    QTest::newRow("chosen by the remembered unit, no pick")
        << "Stage" << QStringList {"+Stage", "-Stage", "+Stage"} << "Stage";
    // A new pick replaces the one being waited for, so the return of "Stage" must not take the
    // selection away from "Mike".
    QTest::newRow("the user picks another row while it is away")
        << "Stage" << QStringList {"+Stage", "+Mike", "pick Stage", "-Stage", "pick Mike", "+Stage"}
        << "Mike";
    // "Other..." is already selected when the user clicks it, so the index does not change. The
    // click still has to count as a pick, or "Stage" would take the selection back.
    QTest::newRow("the user picks the row that stands in")
        << "Stage" << QStringList {"+Stage", "pick Stage", "-Stage", "pick Other...", "+Stage"}
        << "Other...";
    QTest::newRow("another unit of its name still listed")
        << "Stage" << QStringList {"+Stage", "+Stage@127.0.0.2", "pick Stage", "-Stage", "+Stage"}
        << "Stage";
}

void tst_FoundUnitsManager::pickedUnitBackAfterItWasLost()
{
    QFETCH(QString, remembered);
    QFETCH(QStringList, steps);
    QFETCH(QString, selected);
    if (!remembered.isEmpty()) {
        QSettings().setValue("LUI", 1);
        QSettings().setValue("LUN", remembered);
    }
    cManager manager;
    for (const QString &step : std::as_const(steps)) {
        if (step == "login") {
            manager.setLastUnitNameFromIndex(manager.GetSelectedUnitIndex());
        } else if (step.startsWith("pick ")) {
            // Takes the first row of that name. The check that follows stops the test with the
            // step's text if a data row picks a unit that is not listed.
            const int row = int(manager.Names().indexOf(step.mid(5)));
            QVERIFY2(row >= 0, qPrintable(step));
            manager.setSelectedUnitIndex(row);
            // A click consists of both calls: the first sets the row, this one marks it as the
            // user's own choice. A changed index alone does not say who changed it.
            manager.setUserChangedSelectedUnit();
        } else {
            const QStringList unit = step.mid(1).split('@');
            const QString address = unit.value(1, "127.0.0.1");
            if (step.startsWith('+'))
                manager.Found(unit.at(0), address);
            else
                manager.Lost(unit.at(0), address);
        }
    }
    // Compared by name, as the row number depends on what else is listed at the end.
    QCOMPARE(manager.getUnitName(manager.GetSelectedUnitIndex()), selected);
}

void tst_FoundUnitsManager::selectionChangeSignals()
{
    cManager manager;
    manager.Found("Stage");
    QSignalSpy changed(&manager, &cFoundUnitsManager::selectedUnitIndexChanged);
    // Row 0 is already selected, and setting the same index again must stay silent.
    manager.setSelectedUnitIndex(0);
    QCOMPARE(changed.size(), 0);
    manager.setSelectedUnitIndex(1);
    QCOMPARE(changed.size(), 1);
    // -1 is kept as given and stands for no selection. It is not turned into row 0.
    manager.setSelectedUnitIndex(-1);
    QCOMPARE(manager.GetSelectedUnitIndex(), -1);
    QCOMPARE(changed.size(), 2);
    // Before the user picks, every new unit re-applies the remembered row and
    // signals it, also when it stays.
    manager.Found("Tango");
    // With nothing remembered the row applied is 0, so the selection leaves -1 although "Tango"
    // itself went into row 2.
    QCOMPARE(manager.GetSelectedUnitIndex(), 0);
    QCOMPARE(changed.size(), 3);
}

void tst_FoundUnitsManager::unitNamesByRow()
{
    cManager manager;
    manager.Found("Stage");
    QCOMPARE(manager.getUnitName(0), "Other...");
    QCOMPARE(manager.getUnitName(1), "Stage");
    // Indexes just outside the two rows give an empty name. Callers depend on this, since the
    // selected index itself can be -1.
    QCOMPARE(manager.getUnitName(-1), QString());
    QCOMPARE(manager.getUnitName(2), QString());
}

QTEST_GUILESS_MAIN(tst_FoundUnitsManager)
#include "tst_foundunitsmanager.moc"
