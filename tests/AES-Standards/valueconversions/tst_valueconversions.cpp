/*
 * Checks the conversions between 8 and 16 bit codes and the bool, level, linear, frequency and
 * time values they carry, in both directions. Where a slot has a partner ending in _data, Qt Test
 * runs it once for each row of that table and QFETCH reads the columns by name. Inputs outside the
 * normal range sit beside ordinary ones, because the codes must stay defined for them too. The
 * slots share no state, so a row can be added or run alone.
 */
#include "TraceCapture.h"
#include "ZKNetValueConversions.h"

#include <QtTest/QtTest>

#include <cmath>
#include <limits>

class tst_ValueConversions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ubyteToBool_data();
    void ubyteToBool();
    void uwordToInt_data();
    void uwordToInt();
    void boolToUbyte();
    void intToUword_data();
    void intToUword();
    void levelRoundTrip();
    void linear_data();
    void linear();
    void frequency_data();
    void frequency();
    void time_data();
    void time();
    void toCodeNeverUndefined_data();
    void toCodeNeverUndefined();
};

void tst_ValueConversions::ubyteToBool_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("report");

    QTest::newRow("0") << 0 << false << QString();
    QTest::newRow("1") << 1 << true << QString();
    // A byte above 1, here and in the next row, still converts to true but leaves one error in the
    // trace, with the value in hexadecimal.
    QTest::newRow("2") << 2 << true
                       << QStringLiteral(
                              "ERROR: Bad conversion to boolean for UBYTE with value 0x2");
    QTest::newRow("0xFF") << 0xFF << true
                          << QStringLiteral(
                                 "ERROR: Bad conversion to boolean for UBYTE with value 0xFF");
}

void tst_ValueConversions::ubyteToBool()
{
    QFETCH(int, value);
    QFETCH(bool, expected);
    QFETCH(QString, report);

    // Starts as the opposite of the expected value, so the comparison passes only if the captured
    // call really assigned the result.
    bool result = !expected;
    const QStringList messages = CaptureTraceMessages([&] { result = UBYTEToBool(UBYTE(value)); });
    QCOMPARE(result, expected);
    // An empty report means that the conversion must not trace anything at all.
    QCOMPARE(messages, report.isEmpty() ? QStringList() : QStringList {report});
}

// A level is the code minus 0x8000, held at -32767 at the bottom. Code 0 would give -32768, so it
// reads the same as code 1.
void tst_ValueConversions::uwordToInt_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("zero level") << 0x8000 << 0;
    QTest::newRow("top") << 0xFFFF << 32767;
    QTest::newRow("one") << 1 << -32767;
    QTest::newRow("zero is clamped") << 0 << -32767;
    QTest::newRow("just below zero") << 0x7FFF << -1;
    QTest::newRow("just above zero") << 0x8001 << 1;
}

void tst_ValueConversions::uwordToInt()
{
    QFETCH(int, value);
    QFETCH(int, expected);
    QCOMPARE(int(UWORDToInt(UWORD(value))), expected);
}

void tst_ValueConversions::boolToUbyte()
{
    QCOMPARE(int(BoolToUBYTE(false)), 0);
    QCOMPARE(int(BoolToUBYTE(true)), 1);
    QCOMPARE(UBYTEToBool(BoolToUBYTE(true)), true);
}

// The code is the level plus 0x8000, cut to 16 bits, and a result of 1 becomes 0. So -32767 gives
// 1 and then 0, while -32766 gives 2.
void tst_ValueConversions::intToUword_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("bottom -32767") << -32767 << 0;
    QTest::newRow("-32768 also bottom") << -32768 << 0;
    QTest::newRow("-32766") << -32766 << 2;
    QTest::newRow("zero level") << 0 << 0x8000;
    // A dB is 256 steps: 10 * 256 = 2560 = 0x0A00, and 0x8000 + 0x0A00 = 0x8A00.
    QTest::newRow("+10 dB") << 2560 << 0x8A00;
    QTest::newRow("top") << 32767 << 65535;
    QTest::newRow("wraps past top") << 32768 << 0;
    // -98303 + 32768 = -65535, whose low 16 bits are 1, so this also ends at 0.
    QTest::newRow("wraps, low bits 0x8001") << -32767 - 65536 << 0;
    QTest::newRow("-1") << -1 << 0x7FFF;
}

void tst_ValueConversions::intToUword()
{
    QFETCH(int, value);
    QFETCH(int, expected);
    QCOMPARE(int(IntToUWORD(value)), expected);
}

// Code 1 is the one that changes: it reads as -32767, which is written as 0. The counter is an int
// because a 16 bit one would wrap after 65535 and never end the loop.
void tst_ValueConversions::levelRoundTrip()
{
    // Every code but 0 (which reads as the bottom value) comes back unchanged.
    for (int code = 1; code <= 65535; ++code) {
        if (IntToUWORD(UWORDToInt(UWORD(code))) != (code == 1 ? 0 : code))
            QFAIL(qPrintable(QStringLiteral("code ") + QString::number(code)));
    }
}

// The rows fit code = 21504 * log10(1 + value): 9 gives log10(10) = 1 and so 21504. Negative
// values must give 0, including those below -1, where the logarithm has no real result.
void tst_ValueConversions::linear_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("back"); // the value of the code, -1 when not checked

    QTest::newRow("zero") << 0.0 << 0 << 0.0;
    QTest::newRow("nine") << 9.0 << 21504 << 9.0;
    // On that curve 1114.76 comes to about 65534.96, which is cut to 65534, not rounded up.
    QTest::newRow("top") << 1114.76 << 65534 << -1.0;
    QTest::newRow("clamped above") << 5000.0 << 65535 << -1.0;
    QTest::newRow("negative") << -0.5 << 0 << 0.0;
    QTest::newRow("below -1") << -3.0 << 0 << 0.0;
}

void tst_ValueConversions::linear()
{
    QFETCH(double, value);
    QFETCH(int, code);
    QFETCH(double, back);
    QCOMPARE(int(LinearToUWORD(value)), code);
    if (back >= 0.0)
        QCOMPARE(UWORDToLinear(UWORD(code)), back);
    QVERIFY(std::abs(UWORDToLinear(65535) - 1114.76) < 0.01);
}

// An octave above 4 Hz takes 4608 codes. 1 kHz lies log2(1000 / 4) = 7.96578 octaves up, and
// 7.96578 * 4608 = 36706.3 gives 36706. Frequencies below 4 Hz share code 0 with it.
void tst_ValueConversions::frequency_data()
{
    QTest::addColumn<double>("hertz");
    QTest::addColumn<int>("code");

    QTest::newRow("4 Hz") << 4.0 << 0;
    QTest::newRow("8 Hz") << 8.0 << 4608;
    QTest::newRow("1 kHz") << 1000.0 << 36706;
    QTest::newRow("100 kHz clamped") << 100000.0 << 65535;
    QTest::newRow("3.9 Hz") << 3.9 << 0;
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("negative") << -20.0 << 0;
}

void tst_ValueConversions::frequency()
{
    QFETCH(double, hertz);
    QFETCH(int, code);
    QCOMPARE(int(FrequencyToUWORD(hertz)), code);
    QCOMPARE(UWORDToFrequency(4608), 8.0);
    QCOMPARE(UWORDToFrequency(0), 4.0);
    QVERIFY(std::abs(UWORDToFrequency(65535) - 76438.0) < 1.0);
}

// Code 0 is exactly zero and code 1 is one microsecond; from there a decade takes about 5958
// codes. A millisecond is three decades up, hence 3 * 5958 = 17874 below.
void tst_ValueConversions::time_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("seconds");

    QTest::newRow("zero") << 0 << 0.0;
    QTest::newRow("one microsecond") << 1 << 0.000001;
    QTest::newRow("one decade up") << 5958 << 0.000009998;
}

void tst_ValueConversions::time()
{
    QFETCH(int, code);
    QFETCH(double, seconds);
    // The tolerance is relative, so in the zero row it is 0 and only an exact 0.0 passes. That is
    // why the comparison is <= and not <.
    QVERIFY(std::abs(UWORDToTime(UWORD(code)) - seconds) <= seconds * 1e-3);
    QCOMPARE(int(TimeToUWORD(0.001)), 17874);
    QCOMPARE(int(TimeToUWORD(0.000001)), 1);
    QCOMPARE(int(TimeToUWORD(0.0)), 0);
    QVERIFY(std::abs(UWORDToTime(65535) - 99923.0) < 5.0);
}

// Converting NaN or an out-of-range double to an integer is undefined in C++, so the limits have
// to be applied before the cast. NaN is expected to give 0, like the negative inputs.
void tst_ValueConversions::toCodeNeverUndefined_data()
{
    QTest::addColumn<double>("input");
    QTest::addColumn<int>("linear");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("time");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("NaN") << nan << 0 << 0 << 0;
    QTest::newRow("+inf") << inf << 65535 << 65535 << 65535;
    QTest::newRow("-inf") << -inf << 0 << 0 << 0;
    QTest::newRow("zero") << 0.0 << 0 << 0 << 0;
    QTest::newRow("negative") << -1.0 << 0 << 0 << 0;
    QTest::newRow("huge") << 1e300 << 65535 << 65535 << 65535;
    QTest::newRow("below one microsecond") << 1e-9 << 0 << 0 << 0;
}

void tst_ValueConversions::toCodeNeverUndefined()
{
    QFETCH(double, input);
    QFETCH(int, linear);
    QFETCH(int, frequency);
    QFETCH(int, time);
    QCOMPARE(int(LinearToUWORD(input)), linear);
    QCOMPARE(int(FrequencyToUWORD(input)), frequency);
    QCOMPARE(int(TimeToUWORD(input)), time);
}

QTEST_APPLESS_MAIN(tst_ValueConversions)
#include "tst_valueconversions.moc"
