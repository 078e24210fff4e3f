/*
 * Checks a lookup over an ascending table of 16 bit codes, both the built-in taper of 256 entries
 * and small tables passed in by the test. FindIndex goes from a value to the index of the first
 * entry that is not below it, or to the last index when the value is above them all. Diagnose
 * traces an error for each neighbouring pair that does not rise. The taper is first checked for
 * its shape, then searched with every possible code and compared with a plain scan.
 */
#include "NonLinearLookup.h"
#include "TraceCapture.h"

#include <QtTest/QtTest>

#include <cmath>

class tst_NonLinearLookup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void taperBreakpoints_data();
    void taperBreakpoints();
    void taperShape();
    void taperFindIndex_data();
    void taperFindIndex();
    void everyCodeFindsItsPosition();
    void smallTables_data();
    void smallTables();
    void copies();
    void diagnose_data();
    void diagnose();
};

// From position 1 on, the codes are 32768 plus 256 per dB: -10 dB gives 32768 - 2560 = 30208, and
// -99 dB gives 32768 - 25344 = 7424. Position 0 is off and has code 0, outside that scale.
void tst_NonLinearLookup::taperBreakpoints_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("code");

    QTest::newRow("off") << 0 << 0;
    QTest::newRow("-99 dB") << 1 << 7424;
    QTest::newRow("-93.406 dB") << 2 << 8856;
    QTest::newRow("-69 dB") << 8 << 15104;
    QTest::newRow("-50 dB") << 16 << 19968;
    QTest::newRow("-40 dB") << 31 << 22528;
    QTest::newRow("-10 dB") << 124 << 30208;
    QTest::newRow("-5 dB") << 157 << 31488;
    QTest::newRow("0 dB") << 196 << 32768;
    QTest::newRow("+5 dB") << 231 << 34048;
    QTest::newRow("+5.465 dB") << 232 << 34167;
    QTest::newRow("+10 dB") << 255 << 35328;
}

void tst_NonLinearLookup::taperBreakpoints()
{
    QFETCH(int, position);
    QFETCH(int, code);
    QCOMPARE(int(cNonLinearLookup::TaperTable()[position]), code);
}

// The strict rise matters for the search: two equal entries would leave the second position
// unreachable, as FindIndex returns the first match.
void tst_NonLinearLookup::taperShape()
{
    // Strictly ascending, and each entry within one code of the line joining
    // the breakpoints around it.
    const int breakpoints[][2]
        = {{0, 0},       {1, 7424},    {2, 8856},    {8, 15104},   {16, 19968},  {31, 22528},
           {124, 30208}, {157, 31488}, {196, 32768}, {231, 34048}, {232, 34167}, {255, 35328}};
    const UWORD *table = cNonLinearLookup::TaperTable();
    for (int i = 1; i < 256; ++i)
        QVERIFY2(table[i - 1] < table[i], qPrintable(QString::number(i)));
    for (std::size_t b = 0; b + 1 < std::size(breakpoints); ++b) {
        const int p0 = breakpoints[b][0], c0 = breakpoints[b][1];
        const int p1 = breakpoints[b + 1][0], c1 = breakpoints[b + 1][1];
        for (int p = p0; p <= p1; ++p) {
            // The conversion to double keeps the fraction that integer division would drop.
            // Position 12, between 8 and 16, gives 15104 + 4864 * 4 / 8 = 17536.
            const double line = c0 + double(c1 - c0) * (p - p0) / (p1 - p0);
            // Table entries are whole numbers while the line is not, so a difference of up to one
            // code is allowed.
            QVERIFY2(std::abs(table[p] - line) <= 1.0, qPrintable(QString::number(p)));
        }
    }
    // Built from a last index alone, the lookup uses the taper, and a table that rises throughout
    // must produce no report.
    const QStringList messages = CaptureTraceMessages([] { cNonLinearLookup(255).Diagnose(); });
    QVERIFY(messages.isEmpty());
}

// The index is rounded up, not to the nearest entry: 7424 is entry 1 itself, but 7425 already
// belongs to entry 2. Codes above the last entry, 35328, stay at 255.
void tst_NonLinearLookup::taperFindIndex_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("index");

    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("7424") << 7424 << 1;
    QTest::newRow("7425") << 7425 << 2;
    QTest::newRow("0 dB") << 32768 << 196;
    QTest::newRow("just above 0 dB") << 32769 << 197;
    QTest::newRow("+10 dB") << 35328 << 255;
    QTest::newRow("just below +10 dB") << 35327 << 255;
    QTest::newRow("top code") << 65535 << 255;
}

void tst_NonLinearLookup::taperFindIndex()
{
    QFETCH(int, value);
    QFETCH(int, index);
    const cNonLinearLookup lookup(255);
    QCOMPARE(int(lookup.FindIndex(UWORD(value))), index);
}

// The scan stops at 255 even if that entry is still below the value, which gives the expected
// index for the codes above the table.
void tst_NonLinearLookup::everyCodeFindsItsPosition()
{
    // For every code, the index found is the first entry not below it.
    const cNonLinearLookup lookup(255);
    const UWORD *table = cNonLinearLookup::TaperTable();
    for (int value = 0; value <= 65535; ++value) {
        int expected = 0;
        while (expected < 255 && table[expected] < value)
            ++expected;
        if (lookup.FindIndex(UWORD(value)) != expected)
            QFAIL(qPrintable(QStringLiteral("value ") + QString::number(value)));
    }
}

// lastIndex is the index of the last entry and not a count, so 0 means a table of one entry and 3
// uses all four. With one entry the answer is 0 whatever the value.
void tst_NonLinearLookup::smallTables_data()
{
    QTest::addColumn<int>("lastIndex");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("index");

    // Table 10, 20, 30, 40.
    QTest::newRow("one entry, below") << 0 << 0 << 0;
    QTest::newRow("one entry, above") << 0 << 65535 << 0;
    QTest::newRow("two entries, below") << 1 << 5 << 0;
    QTest::newRow("two entries, between") << 1 << 15 << 1;
    QTest::newRow("four, equal to first") << 3 << 10 << 0;
    QTest::newRow("four, equal to third") << 3 << 30 << 2;
    QTest::newRow("four, just above third") << 3 << 31 << 3;
    QTest::newRow("four, above all") << 3 << 41 << 3;
}

void tst_NonLinearLookup::smallTables()
{
    QFETCH(int, lastIndex);
    QFETCH(int, value);
    QFETCH(int, index);
    static const UWORD table[] = {10, 20, 30, 40};
    const cNonLinearLookup lookup(table, UBYTE(lastIndex));
    QCOMPARE(int(lookup.FindIndex(UWORD(value))), index);
}

// A copy must keep its own table when the original is assigned another one. In the small table 25
// finds 30 at index 2; in the taper it would find 7424 at index 1, so the last check can tell the
// two apart.
void tst_NonLinearLookup::copies()
{
    static const UWORD table[] = {10, 20, 30, 40};
    cNonLinearLookup lookup(table, 3);
    const cNonLinearLookup copy(lookup);
    QCOMPARE(int(copy.FindIndex(25)), 2);
    lookup = cNonLinearLookup(255);
    QCOMPARE(int(lookup.FindIndex(32768)), 196);
    QCOMPARE(int(copy.FindIndex(25)), 2);
}

// A pair is reported when an entry is equal to or above the next one, in table order, with both
// indices and both values.
void tst_NonLinearLookup::diagnose_data()
{
    QTest::addColumn<QList<int>>("entries");
    QTest::addColumn<QStringList>("reports");

    QTest::newRow("ascending") << QList<int> {1, 2, 3, 4, 5} << QStringList();
    QTest::newRow("entries 3 and 4 equal")
        << QList<int> {1, 2, 3, 7, 7, 9}
        << QStringList {QStringLiteral("ERROR: Index: 3 >= 4  --  Value: 7 >= 7")};
    // 5 >= 4 and 6 >= 6 are reported, while 4 and 6 between them rise, so one fault does not end
    // the check.
    QTest::newRow("two falls") << QList<int> {5, 4, 6, 6}
                               << QStringList {
                                      QStringLiteral("ERROR: Index: 0 >= 1  --  Value: 5 >= 4"),
                                      QStringLiteral("ERROR: Index: 2 >= 3  --  Value: 6 >= 6")};
    QTest::newRow("one entry") << QList<int> {9} << QStringList();
}

void tst_NonLinearLookup::diagnose()
{
    QFETCH(QList<int>, entries);
    QFETCH(QStringList, reports);
    QList<UWORD> table;
    for (int entry : entries)
        table.append(UWORD(entry));
    // The constructor takes the last index, so a row needs between 1 and 256 entries. An empty
    // list would turn -1 into 255 and describe a table that is not there.
    const cNonLinearLookup lookup(table.constData(), UBYTE(table.size() - 1));
    const QStringList messages = CaptureTraceMessages([&] { lookup.Diagnose(); });
    QCOMPARE(messages, reports);
    // A table out of order still gives an index for every value.
    for (int value : {0, 5, 6, 7, 100})
        QVERIFY(lookup.FindIndex(UWORD(value)) < table.size());
}

QTEST_APPLESS_MAIN(tst_NonLinearLookup)
#include "tst_nonlinearlookup.moc"
