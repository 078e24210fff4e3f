// The unit objects QML lists: kinds by find name, the unit information of a
// discovery answer, version texts and the firmware gate, user lists.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "QmlUnit.h"
#include "TraceCapture.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExpression>
#include <QtTest/QtTest>

#include <climits>
#include <memory>

// Drives the unit object along the path its data takes: a find name or a JSON answer becomes a
// kind, version parts and a product name, and a built unit then turns these into a version text, a
// firmware verdict, a readable address and a list of users. Cases that need a unit get it from
// MakeUnit, which fixes the name and product name so that a row varies just what it tests. Entries
// reads the user model back as pointers, which lets the list cases tell a kept entry from an equal
// new one. No state is shared between cases, so their order does not matter.
Q_DECLARE_METATYPE(cQmlUnit::eUnitType)

namespace {

// The fixed texts "Stage" and "Brix-16" are expected again in seenFromQml, so change them
// together. The returned pointer owns the unit, and the unit's entries, being its children, go
// with it.
std::unique_ptr<cQmlUnit> MakeUnit(cQmlUnit::eUnitType type, const QStringList &versions,
                                   const QStringList &users = QStringList(),
                                   const QList<bool> &flags = QList<bool>(),
                                   const QString &address = QStringLiteral("127.0.0.1"))
{
    return std::make_unique<cQmlUnit>(QStringLiteral("Stage"), address, type, versions,
                                      QStringLiteral("Brix-16"), users, flags, nullptr);
}

// Collects the model's rows in order. The pointers stay owned by the unit, so use them only while
// it lives and its list is not replaced. A row of another type would show up as a null pointer,
// not as a shorter list.
QList<cUserListEntry *> Entries(const cQmlUnit &unit)
{
    QList<cUserListEntry *> entries;
    for (int i = 0; i < unit.GetUserList()->count(); ++i)
        entries.append(qobject_cast<cUserListEntry *>(unit.GetUserList()->get(i)));
    return entries;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data"; a slot
// without a table runs once.
class tst_QmlUnit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindFromFindName_data();
    void kindFromFindName();
    void unitInformation_data();
    void unitInformation();
    void versionText_data();
    void versionText();
    void validVersion_data();
    void validVersion();
    void minimumVersion_data();
    void minimumVersion();
    void readableAddress_data();
    void readableAddress();
    void userListKeptWhenEqual();
    void userListReplaced_data();
    void userListReplaced();
    void fewerFlagsThanNames();
    void seenFromQml();
};

void tst_QmlUnit::kindFromFindName_data()
{
    QTest::addColumn<QString>("findName");
    QTest::addColumn<cQmlUnit::eUnitType>("kind");
    // The find name and the enumerator do not share a word here: "Vireo Find" stands for
    // KorvoRackora, so the kind cannot be derived from the text.
    QTest::newRow("vireo") << "Vireo Find" << cQmlUnit::KorvoRackora;
    QTest::newRow("quarn") << "Quarn Find" << cQmlUnit::QuarnRackora;
    QTest::newRow("dovra") << "Dovra Find" << cQmlUnit::DovraRackora;
    QTest::newRow("tessel") << "Tessel Find" << cQmlUnit::TesselRackora;
    // The whole text must match exactly. A different case or one trailing space already gives
    // Unknown.
    QTest::newRow("lower case") << "vireo find" << cQmlUnit::Unknown;
    QTest::newRow("trailing space") << "Vireo Find " << cQmlUnit::Unknown;
    QTest::newRow("empty") << "" << cQmlUnit::Unknown;
    QTest::newRow("other") << "Mixer Find" << cQmlUnit::Unknown;
}

void tst_QmlUnit::kindFromFindName()
{
    QFETCH(QString, findName);
    QFETCH(cQmlUnit::eUnitType, kind);
    QCOMPARE(cQmlUnit::UnitTypeFromFindName(findName), kind);
}

void tst_QmlUnit::unitInformation_data()
{
    QTest::addColumn<QString>("info");
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<QString>("productName");
    QTest::newRow("version and name")
        << R"({"V":["1","8","2"],"N":"Brix-32"})" << QStringList {"1", "8", "2"} << "Brix-32";
    QTest::newRow("name only") << R"({"N":"Korvo"})" << QStringList() << "Korvo";
    // The two keys are read independently: a "V" that is not an array gives no parts, yet the name
    // beside it still counts.
    QTest::newRow("version as one string") << R"({"V":"1.8.2","N":"X"})" << QStringList() << "X";
    // A part that is not a string becomes an empty one and keeps its place, so "8" stays the
    // second part instead of moving up to be the major version.
    QTest::newRow("non-string parts") << R"({"V":[1,"8",null]})" << QStringList {"", "8", ""} << "";
    QTest::newRow("name not a string") << R"({"V":["2"],"N":5})" << QStringList {"2"} << "";
    QTest::newRow("not json") << "V1.8.2 Brix" << QStringList() << "";
    // The "V" array is complete here and only the closing brace is absent, but text that does not
    // parse as a whole yields nothing.
    QTest::newRow("cut short") << R"({"V":["1","8")" << QStringList() << "";
    QTest::newRow("array document") << R"(["1","8","2"])" << QStringList() << "";
    QTest::newRow("empty") << "" << QStringList() << "";
    QTest::newRow("unknown keys") << R"({"v":["1"],"n":"x"})" << QStringList() << "";
}

void tst_QmlUnit::unitInformation()
{
    QFETCH(QString, info);
    QFETCH(QStringList, versions);
    QFETCH(QString, productName);
    // Both outputs start out filled, so the rows that expect empty results prove that the reader
    // clears them and does not just leave them alone.
    QStringList readVersions {QStringLiteral("stale")};
    QString readName = QStringLiteral("stale");
    cQmlUnit::ReadUnitInformation(info, readVersions, readName);
    QCOMPARE(readVersions, versions);
    QCOMPARE(readName, productName);
}

void tst_QmlUnit::versionText_data()
{
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<QString>("text");
    // Without parts the text is empty, not a lone "V".
    QTest::newRow("none") << QStringList() << "";
    QTest::newRow("three parts") << QStringList {"1", "8", "2"} << "V1.8.2";
    QTest::newRow("one part") << QStringList {"2"} << "V2";
    QTest::newRow("four parts") << QStringList {"1", "5", "0", "7"} << "V1.5.0.7";
    QTest::newRow("letter part") << QStringList {"1", "8", "X"} << "V1.8.X";
}

void tst_QmlUnit::versionText()
{
    QFETCH(QStringList, versions);
    QFETCH(QString, text);
    QCOMPARE(MakeUnit(cQmlUnit::KorvoRackora, versions)->GetVersion(), text);
}

void tst_QmlUnit::validVersion_data()
{
    // The kind travels as an int because the last rows use values that are no enumerators;
    // validVersion casts it back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<bool>("valid");
    const int korvo = cQmlUnit::KorvoRackora;
    const int dovra = cQmlUnit::DovraRackora;
    QTest::newRow("korvo 1.8.0") << korvo << QStringList {"1", "8", "0"} << false;
    QTest::newRow("korvo 1.8.1") << korvo << QStringList {"1", "8", "1"} << true;
    // Parts are weighed from the left: with minimum 1.8.1, minor 9 decides and the lower
    // subversion 0 no longer matters. In 1.7.99 the lower minor decides just the same, and 99
    // cannot make up for it.
    QTest::newRow("korvo 1.9.0") << korvo << QStringList {"1", "9", "0"} << true;
    QTest::newRow("korvo 2.0.0") << korvo << QStringList {"2", "0", "0"} << true;
    // A capital "X" as third part passes although it is no number; a small "x" does not.
    QTest::newRow("korvo 1.8.X") << korvo << QStringList {"1", "8", "X"} << true;
    QTest::newRow("korvo 1.8.x") << korvo << QStringList {"1", "8", "x"} << false;
    QTest::newRow("korvo 1.7.99") << korvo << QStringList {"1", "7", "99"} << false;
    QTest::newRow("korvo 0.99.99") << korvo << QStringList {"0", "99", "99"} << false;
    QTest::newRow("korvo 1.8.10") << korvo << QStringList {"1", "8", "10"} << true;
    QTest::newRow("korvo without version") << korvo << QStringList() << false;
    QTest::newRow("korvo two parts") << korvo << QStringList {"1", "9"} << false;
    QTest::newRow("korvo four parts") << korvo << QStringList {"1", "9", "0", "0"} << false;
    QTest::newRow("korvo text major") << korvo << QStringList {"one", "9", "0"} << false;
    // 99999999999 does not fit an int, so it is refused as unreadable and not taken for a very
    // high version.
    QTest::newRow("korvo major past int")
        << korvo << QStringList {"99999999999", "0", "0"} << false;
    QTest::newRow("dovra 1.4.9") << dovra << QStringList {"1", "4", "9"} << false;
    QTest::newRow("dovra 1.5.0") << dovra << QStringList {"1", "5", "0"} << true;
    // Kinds without a minimum pass whatever the version list holds, even when it is empty.
    QTest::newRow("quarn without version") << int(cQmlUnit::QuarnRackora) << QStringList() << true;
    QTest::newRow("tessel without version")
        << int(cQmlUnit::TesselRackora) << QStringList() << true;
    QTest::newRow("demo") << int(cQmlUnit::Demo) << QStringList() << true;
    QTest::newRow("unknown") << int(cQmlUnit::Unknown) << QStringList {"0"} << true;
    // A value outside the enumeration is refused even with 9.9.9, unlike Unknown, which is a kind
    // of its own and passes with "0".
    QTest::newRow("kind out of range") << 6 << QStringList {"9", "9", "9"} << false;
    QTest::newRow("negative kind") << -1 << QStringList() << false;
}

void tst_QmlUnit::validVersion()
{
    QFETCH(int, kind);
    QFETCH(QStringList, versions);
    QFETCH(bool, valid);
    QCOMPARE(MakeUnit(cQmlUnit::eUnitType(kind), versions)->IsValidVersion(), valid);
}

void tst_QmlUnit::minimumVersion_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("subversion");
    QTest::newRow("korvo") << int(cQmlUnit::KorvoRackora) << 1 << 8 << 1;
    QTest::newRow("dovra") << int(cQmlUnit::DovraRackora) << 1 << 5 << 0;
    // Kinds without a minimum answer INT_MAX for each part, yet validVersion expects them to pass.
    // The gate therefore cannot be a plain comparison with these getters.
    QTest::newRow("quarn") << int(cQmlUnit::QuarnRackora) << INT_MAX << INT_MAX << INT_MAX;
    QTest::newRow("demo") << int(cQmlUnit::Demo) << INT_MAX << INT_MAX << INT_MAX;
}

void tst_QmlUnit::minimumVersion()
{
    QFETCH(int, kind);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, subversion);
    const auto unit = MakeUnit(cQmlUnit::eUnitType(kind), QStringList());
    int readMajor = 0, readMinor = 0, readSubversion = 0;
    // Captures the trace around the three getters alone, so that building the unit cannot add to
    // the count.
    const QStringList trace = CaptureTraceMessages([&] {
        readMajor = unit->GetMinimumMajorVersion();
        readMinor = unit->GetMinimumMinorVersion();
        readSubversion = unit->GetMinimumMinorSubversion();
    });
    QCOMPARE(readMajor, major);
    QCOMPARE(readMinor, minor);
    QCOMPARE(readSubversion, subversion);
    // Each getter reports the missing minimum by itself, hence three lines for three calls. The
    // message names the kind by its number.
    if (major == INT_MAX) {
        QCOMPARE(trace.size(), 3);
        QCOMPARE(trace.first(),
                 QStringLiteral("ERROR: Can't get minimum version for unit type: %1").arg(kind));
    } else {
        QVERIFY2(trace.isEmpty(), qPrintable(trace.join(QLatin1Char('\n'))));
    }
}

void tst_QmlUnit::readableAddress_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("readable");
    QTest::newRow("plain") << "127.0.0.1"
                           << "127.0.0.1";
    QTest::newRow("mapped") << "::ffff:127.0.0.1"
                            << "127.0.0.1";
    QTest::newRow("mapped in capitals") << "::FFFF:127.0.0.2"
                                        << "127.0.0.2";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_QmlUnit::readableAddress()
{
    QFETCH(QString, stored);
    QFETCH(QString, readable);
    const auto unit = MakeUnit(cQmlUnit::Unknown, QStringList(), {}, {}, stored);
    // Only the readable form is shortened; the stored address must come back unchanged.
    QCOMPARE(unit->GetIpAddress(), stored);
    QCOMPARE(unit->GetReadableIpAddress(), readable);
}

void tst_QmlUnit::userListKeptWhenEqual()
{
    const QStringList names {"Anna", "Ben", "Cleo"};
    const QList<bool> flags {true, false, true};
    const auto unit = MakeUnit(cQmlUnit::Unknown, QStringList(), names, flags);
    const QList<cUserListEntry *> before = Entries(*unit);
    QCOMPARE(before.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(before.at(i)->GetUserName(), names.at(i));
        QCOMPARE(before.at(i)->GetHasPassword(), flags.at(i));
        // The unit is the parent of its entries, which ties their lifetime to it.
        QCOMPARE(before.at(i)->parent(), unit.get());
    }
    // Equal pointers alone would also result from taking the rows out and putting the same objects
    // back. The spy rules that out, as a view would lose its rows for a moment.
    QSignalSpy removed(unit->GetUserList(), &QAbstractItemModel::rowsRemoved);
    unit->SetUserList(names, flags);
    QCOMPARE(Entries(*unit), before);
    QCOMPARE(removed.size(), 0);
}

void tst_QmlUnit::userListReplaced_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<bool>>("flags");
    // One difference replaces the whole list: Anna and Cleo are unchanged here, but
    // userListReplaced expects new objects for them too.
    QTest::newRow("one flag changed")
        << QStringList {"Anna", "Ben", "Cleo"} << QList<bool> {true, true, true};
    // Names are compared with their case, so "ben" is another user than "Ben".
    QTest::newRow("one name changed")
        << QStringList {"Anna", "ben", "Cleo"} << QList<bool> {true, false, true};
    QTest::newRow("one left") << QStringList {"Ben"} << QList<bool> {false};
    QTest::newRow("none left") << QStringList() << QList<bool>();
    // The flags move along with their names, so the same users remain; the new order alone counts
    // as a change.
    QTest::newRow("reordered") << QStringList {"Ben", "Anna", "Cleo"}
                               << QList<bool> {false, true, true};
}

void tst_QmlUnit::userListReplaced()
{
    QFETCH(QStringList, names);
    QFETCH(QList<bool>, flags);
    const auto unit
        = MakeUnit(cQmlUnit::Unknown, QStringList(), {"Anna", "Ben", "Cleo"}, {true, false, true});
    // A QPointer turns null when its object is destroyed. A new entry that happens to get a freed
    // address can therefore not be mistaken for an old one below.
    QList<QPointer<cUserListEntry>> old;
    for (cUserListEntry *entry : Entries(*unit))
        old.append(entry);
    unit->SetUserList(names, flags);
    const QList<cUserListEntry *> now = Entries(*unit);
    QCOMPARE(now.size(), names.size());
    for (int i = 0; i < now.size(); ++i) {
        QCOMPARE(now.at(i)->GetUserName(), names.at(i));
        QCOMPARE(now.at(i)->GetHasPassword(), flags.at(i));
        QVERIFY(!old.contains(now.at(i)));
    }
    // No event loop runs in this case, so entries given to deleteLater would linger. Delivering
    // the deferred deletions by hand lets the check below prove that the old entries are really
    // destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<cUserListEntry> &entry : old)
        QVERIFY(entry.isNull());
}

void tst_QmlUnit::fewerFlagsThanNames()
{
    const auto unit = MakeUnit(cQmlUnit::Unknown, QStringList(), {"Anna", "Ben"}, {true});
    const QList<cUserListEntry *> entries = Entries(*unit);
    // The names set the number of entries; a name without a flag gets false.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0)->GetHasPassword(), true);
    QCOMPARE(entries.at(1)->GetHasPassword(), false);
    // Equal names with the missing flag read as false: nothing is replaced.
    unit->SetUserList({"Anna", "Ben"}, {true, false});
    QCOMPARE(Entries(*unit), entries);
}

void tst_QmlUnit::seenFromQml()
{
    QQmlEngine engine;
    const auto unit = MakeUnit(cQmlUnit::KorvoRackora, {"1", "8", "2"}, {"Anna", "Ben"},
                               {false, true}, QStringLiteral("::ffff:127.0.0.1"));
    engine.rootContext()->setContextProperty(QStringLiteral("unit"), unit.get());
    // One expression reads all the values. A misspelt property would leave an empty field between
    // the bars, and a get(1) without a result would raise the error checked below.
    QQmlExpression expression(
        engine.rootContext(), nullptr,
        QStringLiteral("[unit.name, unit.readableIpAddress, unit.type, unit.version, "
                       "unit.validVersion, unit.productName, unit.userList.count, "
                       "unit.userList.get(1).userName, unit.userList.get(1).hasPassword]"
                       ".join('|')"));
    bool undefined = false;
    const QVariant result = expression.evaluate(&undefined);
    QVERIFY2(!expression.hasError(), qPrintable(expression.error().toString()));
    // The third field is the number of KorvoRackora, so QML sees the kind as an int. 1.8.2 passes
    // the 1.8.1 minimum, and index 1 is the second user, Ben.
    QCOMPARE(result.toString(), QStringLiteral("Stage|127.0.0.1|2|V1.8.2|true|Brix-16|2|Ben|true"));
}

QTEST_GUILESS_MAIN(tst_QmlUnit)
#include "tst_qmlunit.moc"
