// The runner's found-units manager and its user-list query against the console
// emulator on loopback: discovered units listed with their users, the lists
// refreshed, connections closed after the answer unless someone else uses
// them, units without a user-list server, and user lists of typed addresses.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "ApplicationBase.h"
#include "ConnectionClaims.h"
#include "ConnectionUnit.h"
#include "RunnerFoundUnitsManager.h"
#include "SurfexControllerConfigClient.h"
#include "UnitsTestKit.h"
#include "UserListQuery.h"
#include "ZKNetMultiUnitFinder.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetSystemBuilder.h"

#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

constexpr int kFoundMs = 8000;
constexpr int kAnswerMs = 10000;
const QString kUnit = "Stage Right";
const QString kServerRecv = "^recv object=Surfex Controller User List Server .*method=";

QStringList Names(const cFoundUnitsManager &manager)
{
    QStringList names;
    for (int row = 0; row < manager.GetUnits()->count(); ++row)
        names.append(manager.getUnitName(row));
    return names;
}

QStringList EmulatorArguments(const QString &users, bool withServer = true)
{
    QStringList arguments {"--unit-name", kUnit, "--find-name", "Vireo Find"};
    if (withServer)
        arguments << "--users" << users;
    return arguments;
}

// A runner manager on a running client system, its finder started and its
// query unpaused, as the login page has it.
struct sLoginPage
{
    explicit sLoginPage(cClientSystem &system)
        : manager({"Vireo Find", "Quarn Find", "Tessel Find"}, nullptr)
    {
        manager.Initialise(system.Manager());
        manager.StartUnitFinder();
        manager.pauseUserListQuery(false);
    }
    ~sLoginPage() { manager.StopUnitFinder(); }

    // Waits for the unit's row and selects it as the user would.
    bool SelectUnit()
    {
        if (!QTest::qWaitFor([this] { return Names(manager).contains(kUnit); }, kFoundMs))
            return false;
        manager.setUserChangedSelectedUnit();
        manager.setSelectedUnitIndex(int(Names(manager).indexOf(kUnit)));
        return true;
    }

    cRunnerFoundUnitsManager manager;
};

} // namespace

class tst_UserListQuery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void fixedRows();
    void selectedUnitListedWithUsers();
    void connectionAfterTheAnswer_data();
    void connectionAfterTheAnswer();
    void connectedUnitKeepsItsConnection();
    void unitWithoutUserListServer();
    void damagedAnswerSurvived();
    void pausedAndSelectedTwice();
    void lostWhileAsked();
    void typedAddress_data();
    void typedAddress();
    void secondTypedRequestIgnored();
};

void tst_UserListQuery::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("SurfexTests");
    QCoreApplication::setApplicationName("tst_userlistquery");
    qRegisterMetaType<sUnit>("sUnit");
}

void tst_UserListQuery::init()
{
    QSettings().clear();
}

void tst_UserListQuery::fixedRows()
{
    cRunnerFoundUnitsManager manager({"Vireo Find"}, nullptr);
    QCOMPARE(Names(manager), (QStringList {"Demo", "Other..."}));
    QCOMPARE(manager.GetSelectedUnitIndex(), 1);
    QVERIFY(manager.IsSelectedUnitIPAddress());
    QCOMPARE(qobject_cast<cQmlUnit *>(manager.GetUnits()->get(0))->GetType(), cQmlUnit::Demo);
    // Remembering the demo row keeps the remembered name.
    manager.setLastUnitNameAndIndex(1, "192.0.2.5");
    manager.setLastUnitNameAndIndex(0, "Demo");
    QCOMPARE(QSettings().value("LUI").toInt(), 0);
    QCOMPARE(QSettings().value("LUN").toString(), "192.0.2.5");
    // A selection past the rows or before them gives empty user lists.
    manager.setSelectedUnitIndex(-1);
    QVERIFY(manager.GetSelectedUnitUserList().isEmpty());
    QVERIFY(!manager.IsSelectedUnitIPAddress());
}

void tst_UserListQuery::selectedUnitListedWithUsers()
{
    cClientSystem system;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(EmulatorArguments("Anna:1,Ben:0")));
    sLoginPage page(system);
    QSignalSpy names(&page.manager, &cRunnerFoundUnitsManager::selectedUnitUserListChanged);
    QSignalSpy flags(&page.manager,
                     &cRunnerFoundUnitsManager::selectedUnitUserHasPasswordListChanged);
    QVERIFY(page.SelectUnit());
    // Listed at once without users, then the answer fills the row.
    QTRY_COMPARE_WITH_TIMEOUT(page.manager.GetSelectedUnitUserList(), (QStringList {"Anna", "Ben"}),
                              kAnswerMs);
    QCOMPARE(page.manager.GetSelectedUnitUserHasPasswordList(), (QList<bool> {true, false}));
    QCOMPARE(names.size(), 1);
    QCOMPARE(flags.size(), 1);
    const auto *row = qobject_cast<cQmlUnit *>(page.manager.GetUnits()->get(2));
    QCOMPARE(row->GetUserList()->count(), 2);

    // The connection opened for the question is closed after the answer.
    QVERIFY2(emulator.WaitForLine("^closed conn=").hasMatch(), qPrintable(emulator.Text()));
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(0));

    // The unit's list changes; the next tick asks again. Only the names
    // changed, so only their signal is emitted.
    emulator.Command("users Anna:1,Cleo:0");
    QVERIFY(emulator.WaitForLine("^users count=2$").hasMatch());
    page.manager.GetUserListQuery()->RefreshUserLists();
    QTRY_COMPARE_WITH_TIMEOUT(page.manager.GetSelectedUnitUserList(),
                              (QStringList {"Anna", "Cleo"}), kAnswerMs);
    QCOMPARE(names.size(), 2);
    QCOMPARE(flags.size(), 1);

    // Selecting the demo row empties the lists and asks nothing.
    page.manager.setSelectedUnitIndex(0);
    QVERIFY(page.manager.GetSelectedUnitUserList().isEmpty());
    QVERIFY(!page.manager.GetUserListQuery()->IsRequestInFlight());
    QVERIFY(emulator.Quit());
}

void tst_UserListQuery::connectionAfterTheAnswer_data()
{
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("the query's own") << false << false << false;
    QTest::newRow("claimed by a unit") << true << false << true;
    QTest::newRow("open before the question") << false << true << true;
}

void tst_UserListQuery::connectionAfterTheAnswer()
{
    QFETCH(bool, claimed);
    QFETCH(bool, openBefore);
    QFETCH(bool, staysOpen);
    cClientSystem system;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(EmulatorArguments("Anna:0")));
    sLoginPage page(system);
    QVERIFY(QTest::qWaitFor([&] { return Names(page.manager).contains(kUnit); }, kFoundMs));
    const std::string host = kUnit.toStdString();
    // Released however the test ends: a claim left over would keep later
    // tests' connections open.
    struct sClaim
    {
        std::string mHost;
        ~sClaim()
        {
            if (!mHost.empty())
                ReleaseConnectionHost(mHost);
        }
    } claim;
    if (claimed) {
        ClaimConnectionHost(host);
        claim.mHost = host;
    }
    UWORD before = ZK_NET_NO_CONNECTION;
    if (openBefore) {
        before = NetworkConnectToHost(host.c_str());
        QVERIFY(before != ZK_NET_NO_CONNECTION);
    }
    QVERIFY(page.SelectUnit());
    QTRY_COMPARE_WITH_TIMEOUT(page.manager.GetSelectedUnitUserList(), QStringList {"Anna"},
                              kAnswerMs);
    // A second question and its answer: a close asked for after the first
    // answer has been carried out by now.
    emulator.Command("users Anna:0,Ben:1");
    QVERIFY(emulator.WaitForLine("^users count=2$").hasMatch());
    page.manager.GetUserListQuery()->RefreshUserLists();
    QTRY_COMPARE_WITH_TIMEOUT(page.manager.GetSelectedUnitUserList(), (QStringList {"Anna", "Ben"}),
                              kAnswerMs);
    if (staysOpen) {
        QVERIFY(
            QTest::qWaitFor([&] { return !page.manager.GetUserListQuery()->IsRequestInFlight(); }));
        QCoreApplication::processEvents();
        const UWORD now = system.Manager()->FindConnectionIDForHost(host);
        QVERIFY(now != ZK_NET_NO_CONNECTION);
        if (openBefore)
            QCOMPARE(now, before);
        QCOMPARE(emulator.CountLines("^closed conn="), 0);
        // The link went after each answer, so each question was a new one.
        QTRY_COMPARE(emulator.CountLines(kServerRecv + "M_OBJECT_REMOVE_FROM_INFORM_LIST"), 2);
    } else {
        QTRY_COMPARE(emulator.CountLines("^closed conn="), 2);
        QTRY_COMPARE(system.Manager()->FindConnectionIDForHost(host), ZK_NET_NO_CONNECTION);
    }
    QVERIFY(emulator.Quit());
}

void tst_UserListQuery::connectedUnitKeepsItsConnection()
{
    cClientSystem system;
    QTemporaryDir dir;
    QFile logins(dir.filePath("logins.txt"));
    QVERIFY(logins.open(QIODevice::WriteOnly));
    logins.write("admin secret\n");
    logins.close();
    cEmulatorProcess emulator;
    QVERIFY(
        emulator.Start(EmulatorArguments("Anna:0") + QStringList {"--logins", logins.fileName()}));
    sLoginPage page(system);
    QVERIFY(QTest::qWaitFor([&] { return Names(page.manager).contains(kUnit); }, kFoundMs));
    // The primary unit connects by the name the list shows, as the login page does.
    cConnectionUnit unit(nullptr, kUnit, "korvo", nullptr);
    QSignalSpy found(&unit, &cConnectionUnit::ConfigClientFound);
    unit.ConnectToUnit(page.manager.GetUnitFinder());
    QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, kAnswerMs);
    const UWORD id = unit.GetConnectionId();
    QCOMPARE(system.Manager()->FindConnectionIDForHost(kUnit.toStdString()), id);

    // Users asked over the same connection, twice; the unit keeps it.
    QVERIFY(page.SelectUnit());
    QTRY_COMPARE_WITH_TIMEOUT(page.manager.GetSelectedUnitUserList(), QStringList {"Anna"},
                              kAnswerMs);
    emulator.Command("users Anna:0,Ben:1");
    QVERIFY(emulator.WaitForLine("^users count=2$").hasMatch());
    QTRY_VERIFY(!page.manager.GetUserListQuery()->IsRequestInFlight());
    page.manager.GetUserListQuery()->RefreshUserLists();
    QTRY_COMPARE_WITH_TIMEOUT(page.manager.GetSelectedUnitUserList(), (QStringList {"Anna", "Ben"}),
                              kAnswerMs);
    QTRY_VERIFY(!page.manager.GetUserListQuery()->IsRequestInFlight());
    QCoreApplication::processEvents();
    QVERIFY(unit.IsConnected());
    QCOMPARE(unit.GetConnectionId(), id);
    QCOMPARE(system.Manager()->FindConnectionIDForHost(kUnit.toStdString()), id);
    // Its login still works on it.
    QSignalSpy authenticated(&unit, &cConnectionUnit::Authenticated);
    unit.GetConfigClient()->Authenticate(cApplicationBase::HashPassword("admin"),
                                         cApplicationBase::HashPasswordDigest("secret"));
    QTRY_COMPARE_WITH_TIMEOUT(authenticated.size(), 1, kAnswerMs);
    unit.disconnectFromUnit();
    QTRY_COMPARE(system.Manager()->FindConnectionIDForHost(kUnit.toStdString()),
                 ZK_NET_NO_CONNECTION);
    QVERIFY(emulator.Quit());
}

void tst_UserListQuery::unitWithoutUserListServer()
{
    cClientSystem system;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(EmulatorArguments(QString(), false)));
    sLoginPage page(system);
    QSignalSpy results(page.manager.GetUserListQuery(), &cUserListQuery::UserListResult);
    QVERIFY(page.SelectUnit());
    // The found result, then the failed question's.
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, kAnswerMs);
    QVERIFY(results.at(1).at(1).toStringList().isEmpty());
    QVERIFY(page.manager.GetSelectedUnitUserList().isEmpty());
    QCOMPARE(Names(page.manager).count(kUnit), 1);
    QTRY_VERIFY(!page.manager.GetUserListQuery()->IsRequestInFlight());
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
    QVERIFY(emulator.Quit());
}

void tst_UserListQuery::damagedAnswerSurvived()
{
    cClientSystem system;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(EmulatorArguments("Anna:1")));
    // Three users announced, one and a half sent.
    emulator.Command("userbytes 03416e6e61000142656e");
    QVERIFY(emulator.WaitForLine("^userbytes len=10$").hasMatch());
    sLoginPage page(system);
    QVERIFY(page.SelectUnit());
    QTRY_COMPARE_WITH_TIMEOUT(page.manager.GetSelectedUnitUserList(), QStringList {"Anna"},
                              kAnswerMs);
    QCOMPARE(page.manager.GetSelectedUnitUserHasPasswordList(), QList<bool> {true});
    // And the next question goes on as usual.
    emulator.Command("users Ben:0");
    QVERIFY(emulator.WaitForLine("^users count=1$").hasMatch());
    QTRY_VERIFY(!page.manager.GetUserListQuery()->IsRequestInFlight());
    page.manager.GetUserListQuery()->RefreshUserLists();
    QTRY_COMPARE_WITH_TIMEOUT(page.manager.GetSelectedUnitUserList(), QStringList {"Ben"},
                              kAnswerMs);
    QVERIFY(emulator.Quit());
}

void tst_UserListQuery::pausedAndSelectedTwice()
{
    cClientSystem system;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(EmulatorArguments("Anna:0")));
    sLoginPage page(system);
    cUserListQuery *query = page.manager.GetUserListQuery();
    QVERIFY(QTest::qWaitFor([&] { return Names(page.manager).contains(kUnit); }, kFoundMs));
    const QString address
        = qobject_cast<cQmlUnit *>(page.manager.GetUnits()->get(2))->GetIpAddress();

    // Paused: the selection and the timer ask nothing.
    page.manager.pauseUserListQuery(true);
    query->SetSelectedUnitAddress(address);
    query->RefreshUserLists();
    QVERIFY(!query->IsRequestInFlight());
    QCOMPARE(query->QueuedRequestCount(), 0);

    // Unpaused: asked once, however often it is selected or ticks meanwhile.
    page.manager.pauseUserListQuery(false);
    query->SetSelectedUnitAddress(QString());
    query->SetSelectedUnitAddress(address);
    QVERIFY(query->IsRequestInFlight());
    query->SetSelectedUnitAddress(address);
    query->RefreshUserLists();
    QCOMPARE(query->QueuedRequestCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!query->IsRequestInFlight(), kAnswerMs);
    // The emulator's line reaches this process through a pipe, which can come
    // after the answer over the network has: waited for, then no second one.
    QTRY_COMPARE(emulator.CountLines(kServerRecv + "M_OBJECT_ADD_TO_INFORM_LIST"), 1);
    QTest::qWait(300);
    QCOMPARE(emulator.CountLines(kServerRecv + "M_OBJECT_ADD_TO_INFORM_LIST"), 1);

    // A typed address is asked also while paused.
    page.manager.pauseUserListQuery(true);
    QSignalSpy direct(query, &cUserListQuery::DirectUserListResult);
    query->RequestDirectUserList("127.0.0.1");
    QTRY_COMPARE_WITH_TIMEOUT(direct.size(), 1, kAnswerMs);
    QCOMPARE(direct.first().at(0).toBool(), true);
    QCOMPARE(direct.first().at(2).toStringList(), QStringList {"Anna"});
    QVERIFY(emulator.Quit());
}

void tst_UserListQuery::lostWhileAsked()
{
    cClientSystem system;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(EmulatorArguments("Anna:0")));
    cUserListQuery *query = new cUserListQuery(system.Manager());
    query->SetPaused(false);
    QSignalSpy results(query, &cUserListQuery::UserListResult);
    QSignalSpy lost(query, &cUserListQuery::UnitLostSignal);
    // The connection goes by the unit's name, which the finder resolves.
    cMultiUnitFinder finder;
    gMultiUnitFinder.Set(&finder);
    finder.AddFindName("Vireo Find", true);
    QVERIFY(QTest::qWaitFor([&] { return !finder.GetFoundUnits().isEmpty(); }, kFoundMs));
    const sUnit found = finder.GetFoundUnits().first();
    query->UnitFoundSlot(found);
    query->UnitFoundSlot(found); // the same unit again is reported once
    QCOMPARE(results.size(), 1);
    const int before = int(results.size());
    query->SetSelectedUnitAddress(found.address.toString());
    QVERIFY(query->IsRequestInFlight());
    query->UnitLostSlot(found);
    QCOMPARE(lost.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!query->IsRequestInFlight(), kAnswerMs);
    QCoreApplication::processEvents();
    QCOMPARE(int(results.size()), before);
    gMultiUnitFinder.Clear();
    query->Release();
    QVERIFY(emulator.Quit());
}

void tst_UserListQuery::typedAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("withServer");
    QTest::addColumn<QString>("users");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("status"); // after the answer; cleared 3 s later
    QTest::newRow("users") << "127.0.0.1" << true << "Anna:1,Ben:0" << QStringList {"Anna", "Ben"}
                           << "";
    QTest::newRow("empty list") << "127.0.0.1" << true << "" << QStringList()
                                << "User lists\nnot enabled";
    QTest::newRow("no user-list server")
        << "127.0.0.1" << false << "" << QStringList() << "User lists\nnot supported";
    QTest::newRow("nobody there") << "127.0.0.3" << true << "Anna:0" << QStringList()
                                  << "Failed to discover\nremote unit";
}

void tst_UserListQuery::typedAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, withServer);
    QFETCH(QString, users);
    QFETCH(QStringList, listed);
    QFETCH(QString, status);
    cClientSystem system;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(EmulatorArguments(users, withServer)));
    sLoginPage page(system);
    QSignalSpy statusChanged(&page.manager,
                             &cRunnerFoundUnitsManager::userListIPAddressErrorChanged);
    page.manager.requestIPAddressUserList(address);
    QCOMPARE(page.manager.GetUserListIPAddressError(), "Contacting unit...");
    QVERIFY(page.manager.HasUserListIPAddressError());
    QVERIFY(page.manager.IsSelectedUnitIPAddress());
    if (!listed.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(page.manager.GetSelectedUnitUserList(), listed, kAnswerMs);
        QCOMPARE(page.manager.GetUserListIPAddressError(), QString());
        // Editing the address empties the row's users.
        page.manager.unitIPAddressChanged();
        QVERIFY(page.manager.GetSelectedUnitUserList().isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(page.manager.GetUserListIPAddressError(), status, kAnswerMs);
        QVERIFY(page.manager.GetSelectedUnitUserList().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(page.manager.GetUserListIPAddressError(), QString(),
                                  cRunnerFoundUnitsManager::kStatusClearMs + 2000);
        QVERIFY(!page.manager.HasUserListIPAddressError());
    }
    QVERIFY(statusChanged.size() >= 2);
    QVERIFY(emulator.Quit());
}

void tst_UserListQuery::secondTypedRequestIgnored()
{
    cClientSystem system;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(EmulatorArguments("Anna:0")));
    sLoginPage page(system);
    QSignalSpy statusChanged(&page.manager,
                             &cRunnerFoundUnitsManager::userListIPAddressErrorChanged);
    page.manager.requestIPAddressUserList("127.0.0.1");
    page.manager.requestIPAddressUserList("127.0.0.3");
    QCOMPARE(statusChanged.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(page.manager.GetSelectedUnitUserList(), QStringList {"Anna"},
                              kAnswerMs);
    // Only the first address was asked (its line may come after the answer).
    QTRY_COMPARE(emulator.CountLines(kServerRecv + "M_OBJECT_ADD_TO_INFORM_LIST"), 1);
    QTest::qWait(300);
    QCOMPARE(emulator.CountLines(kServerRecv + "M_OBJECT_ADD_TO_INFORM_LIST"), 1);
    QVERIFY(emulator.Quit());
}

QTEST_GUILESS_MAIN(tst_UserListQuery)
#include "tst_userlistquery.moc"
