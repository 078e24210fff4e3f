// The units of a configuration document: reading "Units" sections (ids,
// names, types, passwords, the primary flag, refused and repeated units with
// their trace lines), their order, the id counter, writing a unit back, the
// settings list and its change signal, the primary-unit slot, and the primary
// unit added from the application's connection for an older configuration.

#include "ConfigBase.h"
#include "ConfigTestKit.h"
#include "ConfigUnit.h"
#include "ConnectionUnit.h"
#include "Property.h"
#include "TraceCapture.h"
#include "ZKNetSystem.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Keeps the passwords handed to the OnUnitPasswordRead hook, so a test can compare the decoded
// bytes. The inherited constructors let a test pass in an application object.
class cTestConfig : public cPlainTestConfig
{
public:
    using cPlainTestConfig::cPlainTestConfig;
    void OnUnitPasswordRead(cConfigUnit *unit, const QByteArray &password) override
    {
        // The id is stored instead of the pointer, so an entry stays usable after its unit has
        // been deleted.
        mPasswords.append({unit->GetUnitId(), password});
    }
    QList<QPair<int, QByteArray>> mPasswords;
};

// Stands in for the application object and its primary unit.
class cTestApplication : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *primaryUnit READ GetPrimaryUnit CONSTANT)

public:
    QObject *GetPrimaryUnit() const { return mPrimaryUnit; }
    // Not owned. Null stands for an application without a primary unit, the last case in
    // primaryUnitFromConnection().
    QObject *mPrimaryUnit = nullptr;
};

// Feeds one section to the configuration and returns the trace lines it produced. A badly placed
// reader adds a line of its own, so comparing the result with the expected messages also checks
// where reading stopped.
QStringList ReadUnits(cConfigBase &config, const QByteArray &section)
{
    QXmlStreamReader reader(section);
    // The reader has to stand on the section's start tag before ReadUnitsFromXml() is called.
    if (!reader.readNextStartElement())
        return {u"no section"_s};
    QStringList lines = CaptureTraceMessages([&] { config.ReadUnitsFromXml(reader); });
    // Code reading a larger document goes on from this position, so reading must stop exactly on
    // the closing Units tag, even after refused units.
    if (reader.hasError() || !reader.isEndElement() || reader.name() != QLatin1String("Units"))
        lines.append(u"reader not at the end of the section"_s);
    return lines;
}

// "id name type primary" of each unit in model order.
QStringList Describe(const cConfigBase &config)
{
    QStringList units;
    for (int row = 0; row < config.GetUnits()->size(); ++row) {
        // The model returns plain objects; the cast relies on every row holding a cConfigUnit.
        const auto *unit = static_cast<cConfigUnit *>(config.GetUnits()->get(row));
        // An empty type still leaves its separator: unit 1 named A without a type gives "1 A ",
        // and "1 A  primary" with two spaces when it is primary.
        units.append(QString::number(unit->GetUnitId()) + u' ' + unit->GetNameOrIpAddress() + u' '
                     + unit->GetType() + (unit->IsPrimaryUnit() ? u" primary"_s : QString()));
    }
    return units;
}

// The argument is the decoded length, not the length of the returned Base64 text.
QByteArray Password(int bytes)
{
    return QByteArray(bytes, 'k').toBase64();
}

} // namespace

// Qt Test runs these slots in order and feeds each one from the slot of the same name ending in
// _data, if there is one. Every test builds its own configuration; only the system created in
// initTestCase() is shared.
class tst_ConfigUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(CreateZKNetSystem(1, true)); }
    void cleanupTestCase() { DestroyZKNetSystem(); }
    void readUnits_data();
    void readUnits();
    void unitIdCounter();
    void unitIdsNearTheTop_data();
    void unitIdsNearTheTop();
    void passwords();
    void writeXml();
    void settingsAndChanges();
    void primaryUnitSlot();
    void primaryUnitFromConnection();
    void clearing();
};

// The messages column is compared as a whole and in order, so an empty list demands that reading
// stays silent.
void tst_ConfigUnits::readUnits_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<QStringList>("messages");

    // A case-sensitive sort would put "Stage" before "stage". Here the two tie and keep their
    // reading order, and both are accepted because the duplicate check does distinguish case.
    QTest::newRow("ordered by name ignoring case")
        << QByteArray("<Units><Unit id=\"1\" nameOrIpAddress=\"stage\" type=\"korvo\"/>"
                      "<Unit id=\"2\" nameOrIpAddress=\"Foyer\" type=\"merel\"/>"
                      "<Unit id=\"3\" nameOrIpAddress=\"Stage\" type=\"brix16\"/></Units>")
        << QStringList {u"2 Foyer merel"_s, u"1 stage korvo"_s, u"3 Stage brix16"_s}
        << QStringList();
    // A refused duplicate gives two lines, first the reason and then the unit that was dropped.
    // The unit read first stays.
    QTest::newRow("same name twice")
        << QByteArray("<Units><Unit id=\"1\" nameOrIpAddress=\"A\" type=\"korvo\"/>"
                      "<Unit id=\"2\" nameOrIpAddress=\"A\" type=\"korvo\"/></Units>")
        << QStringList {u"1 A korvo"_s}
        << QStringList {u"ERROR: Duplicate unit name/ip address 'A'"_s,
                        u"ERROR: Failed to load unit 2 'A'"_s};
    // A name may occur again if the unit already holding it is the primary one.
    QTest::newRow("same name as the primary unit")
        << QByteArray("<Units><Unit id=\"1\" nameOrIpAddress=\"A\" primaryUnit=\"1\"/>"
                      "<Unit id=\"2\" nameOrIpAddress=\"A\"/></Units>")
        << QStringList {u"1 A  primary"_s, u"2 A "_s} << QStringList();
    QTest::newRow("same id twice")
        << QByteArray("<Units><Unit id=\"1\" nameOrIpAddress=\"A\"/>"
                      "<Unit id=\"1\" nameOrIpAddress=\"B\"/></Units>")
        << QStringList {u"1 A "_s}
        << QStringList {u"ERROR: Duplicate unit id 1"_s, u"ERROR: Failed to load unit 1 'B'"_s};
    // An unreadable id drops just that unit; reading continues with unit 4.
    QTest::newRow("id that is not a number")
        << QByteArray("<Units><Unit nameOrIpAddress=\"A\" id=\"x\" type=\"korvo\"/>"
                      "<Unit id=\"4\" nameOrIpAddress=\"B\"/></Units>")
        << QStringList {u"4 B "_s} << QStringList {u"ERROR: Error reading unit id 'x'"_s};
    // An explicit -1 is reported in the same way as a missing id.
    QTest::newRow("no id, no attributes, id -1")
        << QByteArray("<Units><Unit nameOrIpAddress=\"A\"/><Unit/><Unit id=\"-1\"/>"
                      "<Unit id=\"5\" nameOrIpAddress=\"B\"/></Units>")
        << QStringList {u"5 B "_s}
        << QStringList {u"ERROR: Unit id not found"_s, u"ERROR: Unit id not found"_s,
                        u"ERROR: Unit id not found"_s};
    // 64 and 65 bytes both encode to 88 Base64 characters, so the length has to be checked after
    // decoding. An empty password attribute is refused as well, while a unit without the attribute
    // is accepted.
    QTest::newRow("passwords of 63 and 65 bytes")
        << "<Units><Unit id=\"1\" nameOrIpAddress=\"A\" password=\"" + Password(63)
            + "\"/><Unit id=\"2\" nameOrIpAddress=\"B\" password=\"" + Password(65)
            + "\"/><Unit id=\"3\" nameOrIpAddress=\"C\" password=\"\"/>"
              "<Unit id=\"4\" nameOrIpAddress=\"D\"/></Units>"
        << QStringList {u"4 D "_s}
        << QStringList {u"ERROR: Invalid password"_s, u"ERROR: Invalid password"_s,
                        u"ERROR: Invalid password"_s};
    // "01" sets the flag but "true" and "2" do not, which fits a value read as a number and
    // compared with 1.
    QTest::newRow("primary flags")
        << QByteArray("<Units><Unit id=\"1\" nameOrIpAddress=\"a\" primaryUnit=\"01\"/>"
                      "<Unit id=\"2\" nameOrIpAddress=\"b\" primaryUnit=\"true\"/>"
                      "<Unit id=\"3\" nameOrIpAddress=\"c\" primaryUnit=\"2\"/>"
                      "<Unit id=\"4\" nameOrIpAddress=\"d\"/></Units>")
        << QStringList {u"1 a  primary"_s, u"2 b "_s, u"3 c "_s, u"4 d "_s} << QStringList();
    // Unit 9 must not appear: only direct children of the section count, and nested elements are
    // skipped with all their content.
    QTest::newRow("other elements and content are skipped")
        << QByteArray("<Units><Note><Unit id=\"9\"/></Note>"
                      "<Unit id=\"1\" nameOrIpAddress=\"a\"><Inner id=\"2\"/>text</Unit></Units>")
        << QStringList {u"1 a "_s} << QStringList();
    QTest::newRow("the later of a repeated attribute")
        << QByteArray("<Units><Unit id=\"1\" nameOrIpAddress=\"a\" type=\"korvo\" "
                      "unitFinderIpAddress=\"127.0.0.5\"/></Units>")
        << QStringList {u"1 a korvo"_s} << QStringList();
}

void tst_ConfigUnits::readUnits()
{
    QFETCH(QByteArray, section);
    QFETCH(QStringList, units);
    QFETCH(QStringList, messages);
    cTestConfig config;
    QCOMPARE(ReadUnits(config, section), messages);
    QCOMPARE(Describe(config), units);
    // Units belong to the configuration as QObject children and are destroyed with it.
    for (int row = 0; row < config.GetUnits()->size(); ++row)
        QCOMPARE(config.GetUnits()->get(row)->parent(), &config);
}

void tst_ConfigUnits::unitIdCounter()
{
    cTestConfig config;
    // The two lines come from unit 12, refused because its name "a" is taken. The counter goes
    // from 8 after unit 7, stays there for unit 3, and reaches 13 with unit 12.
    QCOMPARE(ReadUnits(config,
                       "<Units><Unit id=\"7\" nameOrIpAddress=\"a\"/>"
                       "<Unit id=\"3\" nameOrIpAddress=\"b\"/>"
                       "<Unit id=\"12\" nameOrIpAddress=\"a\"/></Units>")
                 .size(),
             2);
    // The refused unit 12 still moved the counter.
    QCOMPARE(config.TakeNextUnitId(), 13);
    // Taking an id only advances the counter; it adds no unit.
    QCOMPARE(config.GetUnits()->size(), 2);
}

void tst_ConfigUnits::unitIdsNearTheTop_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("nextId");
    QTest::addColumn<QStringList>("nextMessages");

    // The id after this one would overflow an int, so the unit is refused before it can move the
    // counter. Unit 4 then makes 5 the next id.
    QTest::newRow("the largest int")
        << QByteArray("<Units><Unit id=\"2147483647\" nameOrIpAddress=\"a\"/>"
                      "<Unit id=\"4\" nameOrIpAddress=\"b\"/></Units>")
        << QStringList {u"4 b "_s} << QStringList {u"ERROR: Unit id 2147483647 is too large"_s} << 5
        << QStringList();
    // This unit is accepted, but the next id would be 2147483647, which no unit may have, so the
    // counter reports -1.
    QTest::newRow("one below the largest int: no id follows")
        << QByteArray("<Units><Unit id=\"2147483646\" nameOrIpAddress=\"a\"/></Units>")
        << QStringList {u"2147483646 a "_s} << QStringList() << -1
        << QStringList {u"ERROR: No unit id is left"_s};
    // The number does not fit an int and fails as unreadable, not as too large. The counter of the
    // new configuration is still 0.
    QTest::newRow("beyond the ints")
        << QByteArray("<Units><Unit id=\"2147483648\" nameOrIpAddress=\"a\"/></Units>")
        << QStringList() << QStringList {u"ERROR: Error reading unit id '2147483648'"_s} << 0
        << QStringList();
}

void tst_ConfigUnits::unitIdsNearTheTop()
{
    QFETCH(QByteArray, section);
    QFETCH(QStringList, units);
    QFETCH(QStringList, messages);
    QFETCH(int, nextId);
    QFETCH(QStringList, nextMessages);
    cTestConfig config;
    QCOMPARE(ReadUnits(config, section), messages);
    QCOMPARE(Describe(config), units);
    int taken = 0;
    // Each successful call uses up an id, so the one call has to deliver both the id and its trace
    // lines.
    QCOMPARE(CaptureTraceMessages([&] { taken = config.TakeNextUnitId(); }), nextMessages);
    QCOMPARE(taken, nextId);
    // The counter stays where it is once no id is left.
    if (nextId < 0)
        QCOMPARE(config.TakeNextUnitId(), -1);
}

void tst_ConfigUnits::passwords()
{
    cTestConfig config;
    const QByteArray valid(64, 'p');
    // White space around the Base64 text is tolerated, and the hook receives exactly the 64
    // decoded bytes.
    QCOMPARE(ReadUnits(config,
                       "<Units><Unit id=\"3\" nameOrIpAddress=\"a\" password=\" " + valid.toBase64()
                           + "\n\"/></Units>"),
             QStringList());
    QCOMPARE(config.mPasswords.size(), 1);
    // The unit already has its id when the hook runs.
    QCOMPARE(config.mPasswords.at(0).first, 3);
    QCOMPARE(config.mPasswords.at(0).second, valid);
    // The trace lines never carry a password.
    const QStringList lines = ReadUnits(config,
                                        "<Units><Unit id=\"4\" nameOrIpAddress=\"b\" "
                                        "password=\""
                                            + Password(10) + "\"/></Units>");
    QCOMPARE(lines, QStringList {u"ERROR: Invalid password"_s});
}

void tst_ConfigUnits::writeXml()
{
    cTestConfig config;
    // The unitFinderIpAddress attribute is read without complaint but is not written back below.
    QCOMPARE(ReadUnits(config,
                       "<Units><Unit id=\"2\" nameOrIpAddress=\"Stage &amp; Hall\" "
                       "type=\"brix32\" primaryUnit=\"1\" "
                       "unitFinderIpAddress=\"127.0.0.9\"/></Units>"),
             QStringList());
    auto *unit = static_cast<cConfigUnit *>(config.GetUnits()->get(0));
    QByteArray written;
    QXmlStreamWriter writer(&written);
    // An empty password leaves the attribute out altogether.
    unit->WriteXml(writer, QString());
    QCOMPARE(written,
             QByteArray("<Unit id=\"2\" nameOrIpAddress=\"Stage &amp; Hall\" "
                        "type=\"brix32\" primaryUnit=\"1\"/>"));
    QByteArray withPassword;
    QXmlStreamWriter second(&withPassword);
    unit->ClearPrimaryUnitFlag();
    // The password text is written as passed in, without further encoding. A cleared flag is
    // written as "0", not omitted.
    unit->WriteXml(second, u"c2VjcmV0"_s);
    QCOMPARE(withPassword,
             QByteArray("<Unit id=\"2\" nameOrIpAddress=\"Stage &amp; Hall\" "
                        "type=\"brix32\" password=\"c2VjcmV0\" primaryUnit=\"0\"/>"));

    // Read back, the unit is the same.
    cTestConfig copy;
    // WriteXml() produces only the Unit element, so the section tags are added here.
    QCOMPARE(ReadUnits(copy, "<Units>" + written + "</Units>"), QStringList());
    QCOMPARE(Describe(copy), QStringList {u"2 Stage & Hall brix32 primary"_s});
}

void tst_ConfigUnits::settingsAndChanges()
{
    cTestConfig config;
    // Created before reading, so that it counts one signal for each unit added.
    QSignalSpy changed(&config, &cConfigBase::UnitsListChanged);
    QCOMPARE(ReadUnits(config,
                       "<Units><Unit id=\"1\" nameOrIpAddress=\"a\" type=\"korvo\"/>"
                       "<Unit id=\"2\" nameOrIpAddress=\"b\" type=\"merel\"/></Units>"),
             QStringList());
    QCOMPARE(changed.count(), 2);
    auto *unit = static_cast<cConfigUnit *>(config.GetUnits()->get(0));
    QCOMPARE(unit->GetProperties()->size(), 2);
    auto *name = static_cast<cProperty *>(unit->GetProperties()->get(0));
    auto *type = static_cast<cProperty *>(unit->GetProperties()->get(1));
    QCOMPARE(name->name(), u"Name / Ip Address"_s);
    QCOMPARE(type->name(), u"Type"_s);
    // The setting shows "Korvo" for the stored type "korvo".
    QCOMPARE(type->stringValue(), u"Korvo"_s);
    // Editing the setting writes through to the unit and signals the list change once, taking the
    // count from 2 to 3.
    name->setStringValue(u"127.0.0.7"_s);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(unit->GetNameOrIpAddress(), u"127.0.0.7"_s);

    QSignalSpy selected(unit, &cConfigUnit::selectedChanged);
    unit->SetSelected(true);
    // Setting the same value again must not signal.
    unit->SetSelected(true);
    QCOMPARE(selected.count(), 1);
    QVERIFY(unit->property("selected").toBool());
    QCOMPARE(qobject_cast<cConnectionUnit *>(unit), unit);
    QVERIFY(unit->inherits("cConfigUnit"));
}

void tst_ConfigUnits::primaryUnitSlot()
{
    cTestConfig config;
    QCOMPARE(ReadUnits(config,
                       "<Units><Unit id=\"1\" nameOrIpAddress=\"a\" primaryUnit=\"1\"/>"
                       "<Unit id=\"2\" nameOrIpAddress=\"b\"/>"
                       "<Unit id=\"3\" nameOrIpAddress=\"c\"/></Units>"),
             QStringList());
    // Looks the row up on each call. The checks below rely on the units keeping their rows when
    // the flag moves.
    auto unitAt
        = [&config](int row) { return static_cast<cConfigUnit *>(config.GetUnits()->get(row)); };
    QSignalSpy firstChanged(unitAt(0), &cConfigUnit::isPrimaryUnitChanged);
    QSignalSpy thirdChanged(unitAt(2), &cConfigUnit::isPrimaryUnitChanged);
    unitAt(2)->SetPrimaryUnitFlag();
    // The slot is called by name through the meta-object, so renaming it makes this check fail at
    // run time, not at compile time.
    QVERIFY(QMetaObject::invokeMethod(unitAt(2), "IsPrimaryUnitChanged"));
    // At most one primary unit, and its address is not offered for editing.
    QVERIFY(!unitAt(0)->IsPrimaryUnit());
    QVERIFY(!unitAt(1)->IsPrimaryUnit());
    QVERIFY(unitAt(2)->IsPrimaryUnit());
    QVERIFY(!unitAt(2)->GetNameOrIpAddressProperty()->visible());
    QCOMPARE(firstChanged.count(), 1);
    // Setting the flag and running the slot give two signals together, against one for the unit
    // that lost the flag.
    QCOMPARE(thirdChanged.count(), 2);
    unitAt(2)->ClearPrimaryUnitFlag();
    QVERIFY(QMetaObject::invokeMethod(unitAt(2), "IsPrimaryUnitChanged"));
    QVERIFY(unitAt(2)->GetNameOrIpAddressProperty()->visible());
}

void tst_ConfigUnits::primaryUnitFromConnection()
{
    cTestApplication application;
    // Declared before the configuration that uses it, so it is destroyed after it.
    cConnectionUnit primary(nullptr, u"127.0.0.4"_s, u"brix64"_s, nullptr);
    application.mPrimaryUnit = &primary;

    cTestConfig config(&application);
    // Returns the id of the added unit, or -1 on failure as in the cases below.
    QCOMPARE(config.AddPrimaryUnitFromConnection(), 0);
    QCOMPARE(Describe(config), QStringList {u"0 127.0.0.4 brix64 primary"_s});

    // A document that already has a unit 0: refused, and nothing is left over.
    cTestConfig taken(&application);
    // After this the counter stands at 1, yet adding the primary unit still fails on id 0: its id
    // is fixed and not taken from the counter.
    QCOMPARE(ReadUnits(taken, "<Units><Unit id=\"0\" nameOrIpAddress=\"a\"/></Units>"),
             QStringList());
    // A refused unit left behind as a child of the configuration would raise this count.
    const int children = taken.children().size();
    QStringList lines;
    int id = 0;
    lines = CaptureTraceMessages([&] { id = taken.AddPrimaryUnitFromConnection(); });
    QCOMPARE(id, -1);
    QCOMPARE(lines, QStringList {u"ERROR: Duplicate unit id 0"_s});
    QCOMPARE(taken.children().size(), children);
    QCOMPARE(taken.GetUnits()->size(), 1);

    // No primary unit at all.
    cTestApplication alone;
    cTestConfig lonely(&alone);
    lines = CaptureTraceMessages([&] { id = lonely.AddPrimaryUnitFromConnection(); });
    QCOMPARE(id, -1);
    QCOMPARE(lines, QStringList {u"ERROR: No primary unit to add to the configuration"_s});
    QCOMPARE(lonely.GetUnits()->size(), 0);
}

void tst_ConfigUnits::clearing()
{
    cTestConfig config;
    QCOMPARE(ReadUnits(config, "<Units><Unit id=\"4\" nameOrIpAddress=\"a\"/></Units>"),
             QStringList());
    // QPointer turns null when its object is destroyed. No event loop runs before the check, so
    // Clear() has to delete the unit at once.
    QPointer<QObject> unit = config.GetUnits()->get(0);
    QSignalSpy changed(&config, &cConfigBase::UnitsListChanged);
    config.Clear(false);
    QVERIFY(unit.isNull());
    QCOMPARE(config.GetUnits()->size(), 0);
    // Clearing also resets the counter, which stood at 5 after unit 4.
    QCOMPARE(config.TakeNextUnitId(), 0);
    QCOMPARE(changed.count(), 1);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file included next is
// required because classes with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(tst_ConfigUnits)
#include "tst_configunits.moc"
