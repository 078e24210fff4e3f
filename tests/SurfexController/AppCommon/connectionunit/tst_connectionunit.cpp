// The connection unit without a network: client names, type keys and their
// display names, the failure reasons of addresses that do not resolve, and the
// state the configuration client's results lead to, with their signals in order.
// The road over the network is in tst_connectionunitnetwork.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "ConnectionUnit.h"
#include "Property.h"
#include "QmlUnit.h"
#include "SurfexControllerConfigClient.h"
#include "ZKNetSystem.h"

#include <QtTest/QtTest>

#include <memory>

// The enum travels through a test data column; addColumn and QFETCH handle values by their meta
// type, so the declaration has to stand at global scope ahead of both uses.
Q_DECLARE_METATYPE(cQmlUnit::eUnitType)

namespace {

// Builds the unit most tests start from and hands it to the caller, who owns it. The fixed 3 at
// the end is the unit id that construction() reads back. With the defaults there is no unit-finder
// address, so a plain name has nothing to resolve to.
std::unique_ptr<cConnectionUnit> MakeUnit(const QString &nameOrAddress,
                                          const QString &type = "korvo",
                                          const QString &unitFinderAddress = QString())
{
    return std::make_unique<cConnectionUnit>(nullptr, nameOrAddress, type, unitFinderAddress,
                                             nullptr, 3);
}

} // namespace

// Each test builds its own units, so connection state never passes from one test or data row to
// the next. What they do share is the net system and the running number in the clients' names.
class tst_ConnectionUnit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Must stay ahead of the other tests that build units. Qt Test runs the slots in the order of
    // declaration, and a unit built earlier would move the numbers expected here away from 0, 1
    // and 2.
    void clientNames();
    void construction();
    // Qt Test pairs a slot with its table by the _data suffix: it fills the table first, then runs
    // the test once for each row. Renaming one without the other breaks the pair.
    void typeKeyForDiscoveredUnit_data();
    void typeKeyForDiscoveredUnit();
    void displayNames_data();
    void displayNames();
    void typeChange();
    void unresolvedAddress_data();
    void unresolvedAddress();
    void clientResults();
    void loginRefused();
    void meteringCompleteSignalsReady();
    void newAttemptResetsThroughTheSetters();
    void resolvedAddressWithoutFinder_data();
    void resolvedAddressWithoutFinder();
};

// A failed check here makes Qt Test skip all the test slots, so no unit is built without a net
// system.
void tst_ConnectionUnit::initTestCase()
{
    // A router for the clients' net objects; no network.
    QVERIFY(CreateZKNetSystem(1, true));
}

void tst_ConnectionUnit::cleanupTestCase()
{
    // The units are locals of the tests and are gone by now, so no client outlives the net system
    // it was made under.
    DestroyZKNetSystem();
}

void tst_ConnectionUnit::clientNames()
{
    // The first units of the process: their clients count from 0.
    auto first = MakeUnit("Stage");
    // The same unit name again: the client's number follows the order of creation, not the name of
    // the unit.
    auto second = MakeUnit("Stage");
    auto third = MakeUnit("Stage");
    QCOMPARE(QString::fromLatin1(first->GetConfigClient()->GetName()),
             "SurfexControllerConfigClient_0");
    QCOMPARE(QString::fromLatin1(second->GetConfigClient()->GetName()),
             "SurfexControllerConfigClient_1");
    QCOMPARE(QString::fromLatin1(third->GetConfigClient()->GetName()),
             "SurfexControllerConfigClient_2");
    // The getter returns the base type. The cast gives null unless the object really is the runner
    // class, so this pins down which client the unit creates.
    QVERIFY(qobject_cast<cRunnerSurfexControllerConfigClient *>(first->GetConfigClient()));
}

void tst_ConnectionUnit::construction()
{
    const auto unit = MakeUnit("Stage Right", "brix32", "127.0.0.1");
    QCOMPARE(unit->GetUnitId(), 3);
    QCOMPARE(unit->GetType(), "brix32");
    QCOMPARE(unit->GetNameOrIpAddress(), "Stage Right");
    QCOMPARE(unit->GetNameOrIpAddressProperty()->name(), "Name / Ip Address");
    QCOMPARE(unit->GetUserFacingTypeProperty()->name(), "Type");
    QCOMPARE(unit->GetNameOrIpAddressProperty()->stringValue(), "Stage Right");
    // The name can be edited through its property, the type cannot; the type changes through
    // SetType, which typeChange() covers.
    QVERIFY(unit->GetNameOrIpAddressProperty()->editable());
    // The property shows the display name, while GetType above keeps the key "brix32".
    QCOMPARE(unit->GetUserFacingTypeProperty()->stringValue(), "Brix-32");
    QVERIFY(!unit->GetUserFacingTypeProperty()->editable());
    QCOMPARE(unit->GetConnectionId(), ZK_NET_NO_CONNECTION);
    QVERIFY(!unit->IsConnected() && !unit->IsAuthenticated() && !unit->IsAuthenticationFailed());
    QVERIFY(!unit->IsReady());
    QCOMPARE(unit->GetConnectionFailureReason(), QString());
    // The short constructor: no unit id.
    cConnectionUnit plain(nullptr, "Stage", "korvo", nullptr);
    // -1 marks a unit without an id, so it must not be used as a real one.
    QCOMPARE(plain.GetUnitId(), -1);
}

// The kind decides first, and the product name counts only for the Tessel kind, where it must
// match exactly, case included. Whatever is left over gets the key "unknown" rather than an empty
// one.
void tst_ConnectionUnit::typeKeyForDiscoveredUnit_data()
{
    QTest::addColumn<cQmlUnit::eUnitType>("kind");
    QTest::addColumn<QString>("productName");
    QTest::addColumn<QString>("key");
    QTest::newRow("korvo") << cQmlUnit::KorvoRackora << ""
                           << "korvo";
    // The key is not always the kind's own name: Quarn units go under "merel".
    QTest::newRow("quarn") << cQmlUnit::QuarnRackora << ""
                           << "merel";
    QTest::newRow("tessel brix-16") << cQmlUnit::TesselRackora << "Brix-16"
                                    << "brix16";
    QTest::newRow("tessel brix-32") << cQmlUnit::TesselRackora << "Brix-32"
                                    << "brix32";
    QTest::newRow("tessel brix-64") << cQmlUnit::TesselRackora << "Brix-64"
                                    << "brix64";
    QTest::newRow("tessel other product") << cQmlUnit::TesselRackora << "Brix-128"
                                          << "unknown";
    QTest::newRow("tessel lower case") << cQmlUnit::TesselRackora << "brix-16"
                                       << "unknown";
    // This product name would give "brix16" for a Tessel unit; here the kind rules it out.
    QTest::newRow("dovra") << cQmlUnit::DovraRackora << "Brix-16"
                           << "unknown";
    QTest::newRow("demo") << cQmlUnit::Demo << ""
                          << "unknown";
    QTest::newRow("unknown") << cQmlUnit::Unknown << ""
                             << "unknown";
}

void tst_ConnectionUnit::typeKeyForDiscoveredUnit()
{
    QFETCH(cQmlUnit::eUnitType, kind);
    QFETCH(QString, productName);
    QFETCH(QString, key);
    const cQmlUnit unit("Stage", "127.0.0.1", kind, {}, productName, {}, {}, nullptr);
    QCOMPARE(cConnectionUnit::TypeKeyForQmlUnit(&unit), key);
}

// Keys are matched exactly, so "Korvo" is as unknown as an empty key. The "unknown" that
// TypeKeyForQmlUnit can return ends in the same display text as a key that is not in the list.
void tst_ConnectionUnit::displayNames_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("displayName");
    QTest::newRow("korvo") << "korvo"
                           << "Korvo";
    QTest::newRow("merel") << "merel"
                           << "Merel";
    QTest::newRow("brix64") << "brix64"
                            << "Brix-64";
    QTest::newRow("brix32") << "brix32"
                            << "Brix-32";
    QTest::newRow("brix16") << "brix16"
                            << "Brix-16";
    QTest::newRow("unknown") << "unknown"
                             << "Unknown";
    QTest::newRow("capitalised key") << "Korvo"
                                     << "Unknown";
    QTest::newRow("empty") << ""
                           << "Unknown";
}

void tst_ConnectionUnit::displayNames()
{
    QFETCH(QString, key);
    QFETCH(QString, displayName);
    QCOMPARE(cConnectionUnit::DisplayNameForTypeKey(key), displayName);
    // The constructor takes an unlisted key as well. The static lookup, the member and the
    // property must agree on the text, for listed and unlisted keys alike.
    const auto unit = MakeUnit("Stage", key);
    QCOMPARE(unit->TypeKeyToDisplayName(), displayName);
    QCOMPARE(unit->GetUserFacingTypeProperty()->stringValue(), displayName);
    // The comparison includes the order, and "unknown" is not among the keys offered. The extra
    // parentheses keep the commas of the list from being read as further macro arguments.
    QCOMPARE(cConnectionUnit::GetTypeKeys(),
             (QStringList {"brix16", "brix32", "brix64", "merel", "korvo"}));
}

void tst_ConnectionUnit::typeChange()
{
    const auto unit = MakeUnit("Stage", "korvo");
    QSignalSpy changed(unit.get(), &cConnectionUnit::typeChanged);
    unit->SetType("korvo");
    // Setting the type it already has is silent; only a real change signals.
    QCOMPARE(changed.size(), 0);
    unit->SetType("brix16");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(unit->GetType(), "brix16");
    QCOMPARE(unit->GetUserFacingTypeProperty()->stringValue(), "Brix-16");
}

// The number of dots picks the reason. Text with exactly three dots is taken for an address, even
// "a.b.c.d", and fails as an invalid one. Any other count is taken for a unit name: "192.0.2" has
// two dots and "192.0.2.1.5" has four, so both fail as names that could not be resolved.
void tst_ConnectionUnit::unresolvedAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("octet past 255") << "192.0.2.256"
                                    << "Invalid IP address";
    QTest::newRow("letters with three dots") << "a.b.c.d"
                                             << "Invalid IP address";
    QTest::newRow("empty part") << "192.0..2"
                                << "Invalid IP address";
    QTest::newRow("two dots") << "192.0.2"
                              << "Could not resolve unit name";
    QTest::newRow("four dots") << "192.0.2.1.5"
                               << "Could not resolve unit name";
    QTest::newRow("unit name without a finder") << "Stage"
                                                << "Could not resolve unit name";
    QTest::newRow("empty") << ""
                           << "Could not resolve unit name";
}

void tst_ConnectionUnit::unresolvedAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    const auto unit = MakeUnit(text);
    QSignalSpy notFound(unit.get(), &cConnectionUnit::ConfigClientNotFound);
    QSignalSpy reasonChanged(unit.get(), &cConnectionUnit::connectionFailureReasonChanged);
    unit->ConnectToUnit(nullptr);
    // The count is checked without an event loop: an address that does not resolve ends the
    // attempt before ConnectToUnit returns.
    QCOMPARE(notFound.size(), 1);
    QCOMPARE(unit->GetConnectionFailureReason(), reason);
    QCOMPARE(reasonChanged.size(), 1);
    QVERIFY(!unit->IsAttemptRunning());
    QCOMPARE(unit->GetLastResolvedAddress(), std::string());
    QCOMPARE(unit->GetResolvedAddress(nullptr), std::string());
    // Again: the reason is cleared first and set anew.
    unit->ConnectToUnit(nullptr);
    QCOMPARE(notFound.size(), 2);
    // One change from the first attempt, where the reason was still empty and clearing it was
    // silent, and two from the second, clearing and setting: 1 + 2 = 3.
    QCOMPARE(reasonChanged.size(), 3);
    QCOMPARE(unit->GetConnectionFailureReason(), reason);
}

void tst_ConnectionUnit::clientResults()
{
    const auto unit = MakeUnit("Stage");
    cSurfexControllerConfigClient *client = unit->GetConfigClient();
    QStringList order;
    // Makes a slot that appends its signal's name to one shared list. Separate spies would count
    // the signals but not show their order across different signals. The slot keeps a reference to
    // the list, so the list must exist whenever a signal fires.
    const auto log = [&](const char *name) { return [&order, name] { order.append(name); }; };
    connect(unit.get(), &cConnectionUnit::connectedChanged, this, log("connectedChanged"));
    connect(unit.get(), &cConnectionUnit::authenticatedChanged, this, log("authenticatedChanged"));
    connect(unit.get(), &cConnectionUnit::authenticationFailedChanged, this,
            log("authenticationFailedChanged"));
    connect(unit.get(), &cConnectionUnit::ConfigClientFound, this, log("ConfigClientFound"));
    connect(unit.get(), &cConnectionUnit::ConfigClientNotFound, this, log("ConfigClientNotFound"));
    connect(unit.get(), &cConnectionUnit::Authenticated, this, log("Authenticated"));
    connect(unit.get(), &cConnectionUnit::readyChanged, this, log("readyChanged"));
    connect(unit.get(), &cConnectionUnit::connectionFailureReasonChanged, this,
            log("connectionFailureReasonChanged"));

    // Emitting the client's own signals plays its results without a peer. The unit has handled
    // each one by the time the emit returns, so the state can be checked on the next line.
    Q_EMIT client->SeekSuccessful();
    QVERIFY(unit->IsConnected());
    // The state changes before the event goes out, so a slot on ConfigClientFound already sees a
    // connected unit. The login below keeps the same order.
    QCOMPARE(order, (QStringList {"connectedChanged", "ConfigClientFound"}));
    order.clear();
    Q_EMIT client->Authenticated();
    QVERIFY(unit->IsAuthenticated());
    QCOMPARE(order, (QStringList {"authenticatedChanged", "Authenticated"}));
    order.clear();
    // A second login result only repeats the event.
    Q_EMIT client->Authenticated();
    QCOMPARE(order, QStringList {"Authenticated"});
    order.clear();
    // Metering is not set up without a unit, so the unit is not ready.
    QVERIFY(!unit->IsReady());
    // The connection closes: back to idle, the login dropped.
    Q_EMIT client->ConnectionTerminated();
    QVERIFY(!unit->IsConnected());
    QVERIFY(!unit->IsAuthenticated());
    // The login goes before the connection, so no listener is told of a lost connection while the
    // unit still counts as logged in. There is no readyChanged, as the unit was never ready.
    QCOMPARE(order, (QStringList {"authenticatedChanged", "connectedChanged"}));
    order.clear();
    // A manager not found (not for a version reason) says so.
    Q_EMIT client->SeekFailed();
    // The reason is set before the event, so a slot on ConfigClientNotFound can read it. The unit
    // was idle already, hence no connectedChanged.
    QCOMPARE(order, (QStringList {"connectionFailureReasonChanged", "ConfigClientNotFound"}));
    QCOMPARE(unit->GetConnectionFailureReason(), QStringLiteral("No configuration manager found"));
}

void tst_ConnectionUnit::loginRefused()
{
    const auto unit = MakeUnit("Stage");
    cSurfexControllerConfigClient *client = unit->GetConfigClient();
    Q_EMIT client->SeekSuccessful();
    Q_EMIT client->Authenticated();
    QSignalSpy failedChanged(unit.get(), &cConnectionUnit::authenticationFailedChanged);
    QSignalSpy failed(unit.get(), &cConnectionUnit::authenticationFailedSignal);
    Q_EMIT client->AuthenticationFailed();
    // The refusal also takes back the login that succeeded just before; the two flags do not stand
    // together.
    QVERIFY(!unit->IsAuthenticated());
    QVERIFY(unit->IsAuthenticationFailed());
    QCOMPARE(unit->GetConnectionFailureReason(), "Incorrect password");
    QCOMPARE(failedChanged.size(), 1);
    QCOMPARE(failed.size(), 1);
    // A refused token: the same, the flag already set.
    unit->SetAuthenticationFailed();
    // The flag's signal fires on a change only, the event on each refusal: one against two.
    QCOMPARE(failedChanged.size(), 1);
    QCOMPARE(failed.size(), 2);
    // Found again while connected changes nothing; found after a drop clears
    // the refusal with the new connection.
    Q_EMIT client->SeekSuccessful();
    QVERIFY(unit->IsAuthenticationFailed());
    unit->disconnectFromUnit();
    Q_EMIT client->SeekSuccessful();
    QVERIFY(unit->IsConnected());
    QVERIFY(!unit->IsAuthenticationFailed());
    // Two changes in all: the refusal set once and cleared once. The repeated refusal and the
    // second find while connected added none.
    QCOMPARE(failedChanged.size(), 2);
}

void tst_ConnectionUnit::meteringCompleteSignalsReady()
{
    const auto unit = MakeUnit("Stage");
    cSurfexControllerConfigClient *client = unit->GetConfigClient();
    QSignalSpy ready(unit.get(), &cConnectionUnit::readyChanged);
    QSignalSpy metering(unit.get(), &cConnectionUnit::MeteringSetupComplete);
    // Not connected: only the event.
    Q_EMIT client->MeteringSetupCompleteSignal();
    QCOMPARE(metering.size(), 1);
    QCOMPARE(ready.size(), 0);
    Q_EMIT client->SeekSuccessful();
    Q_EMIT client->Authenticated();
    Q_EMIT client->MeteringSetupCompleteSignal();
    Q_EMIT client->MeteringSetupCompleteSignal();
    QCOMPARE(metering.size(), 3);
    // All three completions pass on the event, but readyChanged needs a connected and logged-in
    // unit, which leaves out the first. It is not held back on a repeat: the last two completions
    // give two signals.
    QCOMPARE(ready.size(), 2);
    // The signal carries the unit itself, so one slot can serve several units.
    QCOMPARE(ready.first().first().value<cConnectionUnit *>(), unit.get());
}

void tst_ConnectionUnit::newAttemptResetsThroughTheSetters()
{
    const auto unit = MakeUnit("Stage");
    cSurfexControllerConfigClient *client = unit->GetConfigClient();
    // Leaves the unit connected, refused and low on TTL, so that the new attempt has three states
    // to reset. The spies come afterwards and count the resets alone.
    Q_EMIT client->SeekSuccessful();
    Q_EMIT client->AuthenticationFailed();
    unit->SetLostCommsLowTTL(true);
    QSignalSpy connected(unit.get(), &cConnectionUnit::connectedChanged);
    QSignalSpy failedChanged(unit.get(), &cConnectionUnit::authenticationFailedChanged);
    QSignalSpy low(unit.get(), &cConnectionUnit::lostCommsLowTTLChanged);
    unit->ConnectToUnit(nullptr); // a name without a finder: fails at once
    QVERIFY(!unit->IsConnected());
    // One signal for each state, and no second one when the attempt then fails: the unit is idle
    // by that time.
    QCOMPARE(connected.size(), 1);
    QVERIFY(!unit->IsAuthenticationFailed());
    QCOMPARE(failedChanged.size(), 1);
    QVERIFY(!unit->IsLostCommsLowTTL());
    QCOMPARE(low.size(), 1);
    // The new reason has replaced "Incorrect password" from the refusal.
    QCOMPARE(unit->GetConnectionFailureReason(), "Could not resolve unit name");
}

// A valid address in the text wins over the fallback, and an IPv4-mapped IPv6 address is reduced
// to its IPv4 part. Otherwise the unit-finder address is used, and with neither the result is
// empty.
void tst_ConnectionUnit::resolvedAddressWithoutFinder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unitFinderAddress");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("dotted") << "192.0.2.7"
                            << ""
                            << "192.0.2.7";
    QTest::newRow("dotted beats the fallback") << "192.0.2.7"
                                               << "192.0.2.9"
                                               << "192.0.2.7";
    QTest::newRow("mapped") << "::ffff:192.0.2.7"
                            << ""
                            << "192.0.2.7";
    QTest::newRow("name falls back") << "Stage"
                                     << "192.0.2.9"
                                     << "192.0.2.9";
    // 300 is past 255, so the text is no address, yet the fallback still applies. The invalid text
    // in unresolvedAddress() fails because no fallback is given there.
    QTest::newRow("invalid falls back") << "192.0.2.300"
                                        << "192.0.2.9"
                                        << "192.0.2.9";
    QTest::newRow("name alone") << "Stage"
                                << ""
                                << "";
}

void tst_ConnectionUnit::resolvedAddressWithoutFinder()
{
    QFETCH(QString, text);
    QFETCH(QString, unitFinderAddress);
    QFETCH(QString, resolved);
    // Only asked, never connected: the addresses are not reached.
    const auto unit = MakeUnit(text, "korvo", unitFinderAddress);
    // Resolving has no side effect on the attempt: the unit stays idle after it.
    QCOMPARE(QString::fromStdString(unit->GetResolvedAddress(nullptr)), resolved);
    QVERIFY(!unit->IsAttemptRunning());
}

// Runs with a core application, so no display is needed. The moc output is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ConnectionUnit)
#include "tst_connectionunit.moc"
