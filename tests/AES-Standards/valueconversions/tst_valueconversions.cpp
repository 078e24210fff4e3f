#include "TraceCapture.h"
#include "ZKNetValueConversions.h"

#include <QtTest/QtTest>

class tst_ValueConversions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ubyteToBool_data();
    void ubyteToBool();
    void uwordToInt_data();
    void uwordToInt();
};

void tst_ValueConversions::ubyteToBool_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("report");

    QTest::newRow("0") << 0 << false << QString();
    QTest::newRow("1") << 1 << true << QString();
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

    bool result = !expected;
    const QStringList messages = CaptureTraceMessages([&] { result = UBYTEToBool(UBYTE(value)); });
    QCOMPARE(result, expected);
    QCOMPARE(messages, report.isEmpty() ? QStringList() : QStringList {report});
}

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

QTEST_APPLESS_MAIN(tst_ValueConversions)
#include "tst_valueconversions.moc"
