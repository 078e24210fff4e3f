/*
 * Checks the functions that build and read discovery datagrams, and the small types around them,
 * without opening a socket. Queries and tagged answers are compared byte for byte, and tagged
 * answers are also parsed back into their fields. Direct answers, which carry just a unit name,
 * are decoded and judged for control characters. The remaining tests cover the trace text and
 * repeat filter for rejected answers, unit equality and address normalising. Most tests take their
 * rows from a _data function of the same name, whose column names and types must match the QFETCH
 * lines.
 */
#include "DiscoveryTestSupport.h"
#include "ZKNetDiscoveryMessages.h"
#include "ZKNetUnit.h"

#include <QtTest/QtTest>

// Lets the enum be stored in a QVariant, which QTest::addColumn and QFETCH need for the result
// column.
Q_DECLARE_METATYPE(eTaggedAnswerParse)

class tst_DiscoveryMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void query_data();
    void query();
    void readNulTerminatedString_data();
    void readNulTerminatedString();
    void taggedAnswer_data();
    void taggedAnswer();
    void builtAnswerReadsBack_data();
    void builtAnswerReadsBack();
    void directAnswerName_data();
    void directAnswerName();
    void rejectedNameInTrace();
    void rejectedAnswerReportedOnce();
    void unitEquality_data();
    void unitEquality();
    void normalisedAddress_data();
    void normalisedAddress();
};

// A query is the find name in UTF-8, followed for most names by a zero, V2 and another zero. The
// names in the list below are sent bare, without even a closing zero.
void tst_DiscoveryMessages::query_data()
{
    QTest::addColumn<QString>("findName");
    QTest::addColumn<QByteArray>("query");

    const char *const bareNames[] = {
        "Lynet Find", "Velt K Find", "Velt M Find", "Velt N Find", "Velt L Find", "Dallo Find",
        "Jorra Find", "Bevin Find",  "Nol K Find",  "Nol L Find",  "Nol M Find",  "Tavik Find",
    };
    for (const char *name : bareNames)
        QTest::addRow("bare %s", name) << QString::fromLatin1(name) << QByteArray(name);

    // Ten letters, a zero, two characters and a zero make the 14 bytes.
    QTest::newRow("Vireo Find, tagged, 14 bytes")
        << QStringLiteral("Vireo Find") << Bytes("Vireo Find\0V2\0");
    QTest::newRow("Quarn Find") << QStringLiteral("Quarn Find") << Bytes("Quarn Find\0V2\0");
    QTest::newRow("Tessel Find") << QStringLiteral("Tessel Find") << Bytes("Tessel Find\0V2\0");
    // The older kinds are recognised by the exact whole name only.
    QTest::newRow("bare name in lower case")
        << QStringLiteral("jorra find") << Bytes("jorra find\0V2\0");
    QTest::newRow("bare name in upper case")
        << QStringLiteral("JORRA FIND") << Bytes("JORRA FIND\0V2\0");
    QTest::newRow("bare name and a space")
        << QStringLiteral("Jorra Find ") << Bytes("Jorra Find \0V2\0");
    QTest::newRow("start of a bare name") << QStringLiteral("Jorra") << Bytes("Jorra\0V2\0");
    // An empty name is not a bare one, so the query is just the four bytes of the suffix.
    QTest::newRow("empty") << QString() << Bytes("\0V2\0");
    QTest::newRow("non-ASCII, UTF-8")
        << QStringLiteral("B\u00fchne Find") << Bytes("B\xc3\xbchne Find\0V2\0");
}

void tst_DiscoveryMessages::query()
{
    QFETCH(QString, findName);
    QFETCH(QByteArray, query);
    QCOMPARE(BuildDiscoveryQuery(findName), query);
    // The expected kind is derived from the query column: a row counts as bare if its bytes lack
    // the four-byte suffix. A new row therefore needs no separate flag.
    QCOMPARE(IsBareQueryFindName(findName), !query.endsWith(Bytes("\0V2\0")));
}

// The position moves past the zero that ends a field, ready for the next read. When nothing can be
// read, both the position and the output text must stay as they were.
void tst_DiscoveryMessages::readNulTerminatedString_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("end");

    const QString untouched = QStringLiteral("untouched");
    QTest::newRow("empty data") << QByteArray() << 0 << false << untouched << 0;
    // Without a zero the field runs to the end of the data, and the position stops at the size, 3,
    // as there is no zero to skip.
    QTest::newRow("no zero byte: to the end") << Bytes("abc") << 0 << true << "abc" << 3;
    // The zero is at index 3, so the next field starts at 4.
    QTest::newRow("first field") << Bytes("abc\0def") << 0 << true << "abc" << 4;
    QTest::newRow("last field without zero") << Bytes("abc\0def") << 4 << true << "def" << 7;
    // Starting exactly at the end means there is no further field. This differs from an empty
    // field, which needs a zero byte of its own.
    QTest::newRow("at the end") << Bytes("abc\0def") << 7 << false << untouched << 7;
    QTest::newRow("at the end after a zero") << Bytes("ab\0") << 3 << false << untouched << 3;
    QTest::newRow("past the end") << Bytes("ab\0") << 9 << false << untouched << 9;
    // A negative position is refused like one past the end and is not corrected to 0.
    QTest::newRow("before the start") << Bytes("ab\0") << -1 << false << untouched << -1;
    QTest::newRow("lone zero: empty field") << Bytes("\0") << 0 << true << QString() << 1;
    QTest::newRow("two zeros: empty field") << Bytes("\0\0") << 1 << true << QString() << 2;
    // Positions count bytes, not characters: the five letters take six bytes, and the zero makes
    // 7.
    QTest::newRow("UTF-8") << Bytes("B\xc3\xbchne\0") << 0 << true << QStringLiteral("B\u00fchne")
                           << 7;
    // A byte that is not valid UTF-8 becomes the replacement character U+FFFD; the read still
    // succeeds.
    QTest::newRow("invalid UTF-8") << Bytes("\xff\0") << 0 << true << QStringLiteral("\ufffd") << 2;
}

void tst_DiscoveryMessages::readNulTerminatedString()
{
    QFETCH(QByteArray, data);
    QFETCH(int, start);
    QFETCH(bool, read);
    QFETCH(QString, text);
    QFETCH(int, end);

    int position = start;
    // A known text set beforehand reveals a failed read that clears or overwrites the output.
    QString out = QStringLiteral("untouched");
    QCOMPARE(ReadNulTerminatedString(data, position, out), read);
    QCOMPARE(out, text);
    QCOMPARE(position, end);
}

// The fields follow the tag in the order find name, unit name, information. The result is a
// missing field when the data ends before a field begins, and the fields read up to there keep
// their values. A first field other than the exact tag gives no tag at all.
void tst_DiscoveryMessages::taggedAnswer_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<eTaggedAnswerParse>("result");
    QTest::addColumn<QString>("findName");
    QTest::addColumn<QString>("unitName");
    QTest::addColumn<QString>("info");

    const QString find = QStringLiteral("Vireo Find");
    const QString unit = QStringLiteral("Stage Left");
    const QString none;

    QTest::newRow("every field ends in a zero")
        << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk A\0") << eTaggedAnswerOk << find << unit
        << "Desk A";
    QTest::newRow("information text without its zero")
        << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk A") << eTaggedAnswerOk << find << unit
        << "Desk A";
    // The second zero is what makes the information present but empty; with just one, as in the
    // missing information row, the field is absent.
    QTest::newRow("lone zero: empty information")
        << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0\0") << eTaggedAnswerOk << find << unit << none;
    // Reading stops after the third field, so a longer answer is still accepted.
    QTest::newRow("bytes after the information are ignored")
        << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk A\0junk\0more") << eTaggedAnswerOk << find
        << unit << "Desk A";
    // The first zero ends the tag, and the other three are one empty field apiece.
    QTest::newRow("every field empty")
        << Bytes("ZK_UFV2\0\0\0\0") << eTaggedAnswerOk << none << none << none;
    QTest::newRow("UTF-8 fields") << Bytes(
        "ZK_UFV2\0Vireo Find\0B\xc3\xbchne 1\0Saal \xe2\x82\xac\0")
                                  << eTaggedAnswerOk << find << QStringLiteral("B\u00fchne 1")
                                  << QStringLiteral("Saal \u20ac");
    QTest::newRow("information field missing") << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0")
                                               << eTaggedAnswerMissingField << find << unit << none;
    // The unit name is accepted without its zero because it runs to the end, but then no data is
    // left for the information.
    QTest::newRow("unit name runs to the end") << Bytes("ZK_UFV2\0Vireo Find\0Stage Left")
                                               << eTaggedAnswerMissingField << find << unit << none;
    QTest::newRow("find name only")
        << Bytes("ZK_UFV2\0Vireo Find") << eTaggedAnswerMissingField << find << none << none;
    QTest::newRow("tag and its zero only")
        << Bytes("ZK_UFV2\0") << eTaggedAnswerMissingField << none << none << none;
    // The tag is recognised without its zero too, so this fails at the find name and not at the
    // tag.
    QTest::newRow("tag without its zero")
        << Bytes("ZK_UFV2") << eTaggedAnswerMissingField << none << none << none;
    QTest::newRow("empty datagram") << QByteArray() << eTaggedAnswerNoTag << none << none << none;
    QTest::newRow("other version") << Bytes("ZK_UFV3\0Vireo Find\0Stage Left\0Desk A\0")
                                   << eTaggedAnswerNoTag << none << none << none;
    QTest::newRow("tag in lower case") << Bytes("zk_ufv2\0Vireo Find\0Stage Left\0Desk A\0")
                                       << eTaggedAnswerNoTag << none << none << none;
    QTest::newRow("tag one short") << Bytes("ZK_UFV\0Vireo Find\0Stage Left\0Desk A\0")
                                   << eTaggedAnswerNoTag << none << none << none;
    // The whole first field is compared, so a longer text that merely begins with the tag does not
    // pass.
    QTest::newRow("tag one long") << Bytes("ZK_UFV22\0Vireo Find\0Stage Left\0Desk A\0")
                                  << eTaggedAnswerNoTag << none << none << none;
    QTest::newRow("space before the tag") << Bytes(" ZK_UFV2\0Vireo Find\0Stage Left\0Desk A\0")
                                          << eTaggedAnswerNoTag << none << none << none;
    // The first field here is a find name, which keeps a query from being taken for an answer.
    QTest::newRow("a query is no answer")
        << Bytes("Vireo Find\0V2\0") << eTaggedAnswerNoTag << none << none << none;
}

void tst_DiscoveryMessages::taggedAnswer()
{
    QFETCH(QByteArray, datagram);
    QFETCH(eTaggedAnswerParse, result);
    QFETCH(QString, findName);
    QFETCH(QString, unitName);
    QFETCH(QString, info);

    // Made new for every row, so fields the parser does not reach are still empty when compared
    // below.
    sTaggedAnswer answer;
    QCOMPARE(ParseTaggedAnswer(datagram, answer), result);
    if (result == eTaggedAnswerNoTag)
        return; // nothing after the tag is looked at
    QCOMPARE(answer.findName, findName);
    QCOMPARE(answer.unitName, unitName);
    QCOMPARE(answer.info, info);
}

void tst_DiscoveryMessages::builtAnswerReadsBack_data()
{
    QTest::addColumn<QString>("findName");
    QTest::addColumn<QString>("unitName");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("plain") << QStringLiteral("Vireo Find") << QStringLiteral("Stage Left")
                           << QStringLiteral("Desk A")
                           << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk A\0");
    // Empty information is still written with its own zero. Without that byte the parser would
    // report a missing field.
    QTest::newRow("empty information") << QStringLiteral("Quarn Find") << QStringLiteral("Q1")
                                       << QString() << Bytes("ZK_UFV2\0Quarn Find\0Q1\0\0");
    QTest::newRow("UTF-8 unit name")
        << QStringLiteral("Vireo Find") << QStringLiteral("B\u00fchne") << QStringLiteral("x")
        << Bytes("ZK_UFV2\0Vireo Find\0B\xc3\xbchne\0x\0");
}

// Checks the built bytes before parsing them, so a matching mistake in builder and parser cannot
// cancel out unnoticed.
void tst_DiscoveryMessages::builtAnswerReadsBack()
{
    QFETCH(QString, findName);
    QFETCH(QString, unitName);
    QFETCH(QString, info);
    QFETCH(QByteArray, bytes);

    const QByteArray built = BuildTaggedAnswer(findName, unitName, info);
    QCOMPARE(built, bytes);
    sTaggedAnswer answer;
    QCOMPARE(ParseTaggedAnswer(built, answer), eTaggedAnswerOk);
    QCOMPARE(answer.findName, findName);
    QCOMPARE(answer.unitName, unitName);
    QCOMPARE(answer.info, info);
}

// The name column holds the decoded text for rejected rows as well, because the decoder fills its
// output either way. One closing zero is removed first; a zero or control character left after
// that causes the rejection.
void tst_DiscoveryMessages::directAnswerName_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");

    QTest::newRow("name") << Bytes("Unit A") << true << "Unit A";
    QTest::newRow("one trailing zero is dropped") << Bytes("Unit A\0") << true << "Unit A";
    // One zero is dropped and the other stays in the text as its seventh character, which makes
    // the name unacceptable.
    QTest::newRow("two trailing zeros") << Bytes("Unit A\0\0") << false << Text("Unit A\0");
    QTest::newRow("zero inside") << Bytes("Un\0it") << false << Text("Un\0it");
    // An empty name is accepted here, with or without a closing zero.
    QTest::newRow("empty") << QByteArray() << true << QString();
    QTest::newRow("lone zero") << Bytes("\0") << true << QString();
    QTest::newRow("bell") << Bytes("Unit\a") << false << "Unit\a";
    QTest::newRow("tab") << Bytes("\tUnit\0") << false << "\tUnit";
    QTest::newRow("line feed") << Bytes("Unit\n\0") << false << "Unit\n";
    QTest::newRow("delete") << Bytes("Unit\x7f") << false << "Unit\x7f";
    // The bytes C2 85 decode to U+0085. Control characters above 0x7F are rejected like those
    // below 0x20, so the check has to look at decoded characters and not at bytes.
    QTest::newRow("C1 control") << Bytes("Unit\xc2\x85") << false << QStringLiteral("Unit\u0085");
    QTest::newRow("UTF-8") << Bytes("B\xc3\xbchne 1\0") << true << QStringLiteral("B\u00fchne 1");
    // QString holds this character as two surrogate units, and neither may be taken for a control
    // character.
    QTest::newRow("outside the basic plane")
        << Bytes("Unit \xf0\x9f\x8e\x9b\0") << true << QStringLiteral("Unit \U0001F39B");
    // The last zero is dropped, but the three between the fields remain, so a tagged answer cannot
    // pass as a unit name.
    QTest::newRow("a tagged answer on a finder socket")
        << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk A\0") << false
        << Text("ZK_UFV2\0Vireo Find\0Stage Left\0Desk A");
}

void tst_DiscoveryMessages::directAnswerName()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    QFETCH(QString, name);

    QString decoded;
    QCOMPARE(DecodeDirectAnswerName(payload, decoded), accepted);
    QCOMPARE(decoded, name);
    // The decoder's verdict must agree with the separate name check applied to the text it
    // returned.
    QCOMPARE(IsAcceptableUnitName(decoded), accepted);
}

void tst_DiscoveryMessages::rejectedNameInTrace()
{
    // The zero, the bell and U+0085 each become a backslash, an x and two hex digits, while the
    // printable non-ASCII letter stays as UTF-8.
    QCOMPARE(EscapeUnitNameForTrace(Text("Un\0it\a\u0085 B\u00fchne")),
             QByteArray("Un\\x00it\\x07\\x85 B\xc3\xbchne"));
    // The surrogate pair comes out as one four-byte UTF-8 sequence, not as two escapes.
    QCOMPARE(EscapeUnitNameForTrace(QStringLiteral("Unit \U0001F39B")),
             QByteArray("Unit \xf0\x9f\x8e\x9b"));
}

// The calls share one report object and their order matters. A repeat is held back only while
// address and bytes both equal those of the answer reported last.
void tst_DiscoveryMessages::rejectedAnswerReportedOnce()
{
    cRejectedAnswerReport report;
    const QHostAddress a(QStringLiteral("127.0.0.2"));
    const QHostAddress b(QStringLiteral("127.0.0.3"));
    QVERIFY(report.ShouldReport(a, Bytes("Un\0it")));
    QVERIFY(!report.ShouldReport(a, Bytes("Un\0it")));
    // The same bytes from another address count as new.
    QVERIFY(report.ShouldReport(b, Bytes("Un\0it")));
    QVERIFY(report.ShouldReport(b, Bytes("Unit\a")));
    // This pair was reported at the start, but answers from b have come in between, so it is
    // reported again. The object does not keep a list of everything seen.
    QVERIFY(report.ShouldReport(a, Bytes("Un\0it")));
}

// Two units are equal when address, unit name and find name match exactly, including case. The
// information text does not count, so a unit that changes it remains the same unit.
void tst_DiscoveryMessages::unitEquality_data()
{
    QTest::addColumn<sUnit>("other");
    QTest::addColumn<bool>("equal");

    const sUnit base {QHostAddress(QStringLiteral("127.0.0.2")), QStringLiteral("Stage Left"),
                      QStringLiteral("Vireo Find"), QStringLiteral("Desk A")};
    sUnit other = base;
    QTest::newRow("same") << other << true;
    other.info = QStringLiteral("Desk B");
    QTest::newRow("other information text") << other << true;
    // Going back to base before a change keeps the rows to one differing field, so a failure
    // points at that field.
    other = base;
    other.address = QHostAddress(QStringLiteral("127.0.0.3"));
    QTest::newRow("other address") << other << false;
    other = base;
    other.unitName = QStringLiteral("stage left");
    QTest::newRow("unit name in other case") << other << false;
    other = base;
    other.findName = QStringLiteral("Quarn Find");
    QTest::newRow("other find name") << other << false;
}

void tst_DiscoveryMessages::unitEquality()
{
    QFETCH(sUnit, other);
    QFETCH(bool, equal);
    // Must hold the same values as base in unitEquality_data, since the rows are variations of it.
    const sUnit base {QHostAddress(QStringLiteral("127.0.0.2")), QStringLiteral("Stage Left"),
                      QStringLiteral("Vireo Find"), QStringLiteral("Desk A")};
    QCOMPARE(base == other, equal);
    // Checked as well so that the two operators cannot disagree.
    QCOMPARE(base != other, !equal);
}

// An IPv4 address written in its IPv6-mapped form turns into plain IPv4, so one host does not
// appear under two different addresses. Real IPv6 addresses, the loopback included, pass through
// unchanged.
void tst_DiscoveryMessages::normalisedAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("normalised");

    QTest::newRow("IPv4-mapped") << "::ffff:127.0.0.2"
                                 << "127.0.0.2";
    QTest::newRow("IPv4-mapped other") << "::ffff:192.0.2.7"
                                       << "192.0.2.7";
    QTest::newRow("IPv4") << "127.0.0.2"
                          << "127.0.0.2";
    QTest::newRow("IPv6 loopback") << "::1"
                                   << "::1";
    QTest::newRow("IPv6") << "2001:db8::5"
                          << "2001:db8::5";
}

void tst_DiscoveryMessages::normalisedAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, normalised);
    const QHostAddress result = NormaliseUnitAddress(QHostAddress(address));
    QCOMPARE(result.toString(), normalised);
    QCOMPARE(result, QHostAddress(normalised));
    // Among the expected texts a dot occurs just in the IPv4 ones, so this picks the rows whose
    // result must also report IPv4 as its protocol.
    if (normalised.contains(QLatin1Char('.')))
        QCOMPARE(result.protocol(), QAbstractSocket::IPv4Protocol);
}

QTEST_GUILESS_MAIN(tst_DiscoveryMessages)
#include "tst_discoverymessages.moc"
