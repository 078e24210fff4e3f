#include "SpinBeforeSleep.h"

#include <QtTest/QtTest>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

class tst_SpinBeforeSleep : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readyToRunInLoadAverage_data();
    void readyToRunInLoadAverage();
    void workFoundEndsTheLook();
    void missesShortenTheLookUntilItStops();
    void shortSleepRestoresTheLook();
    void longSleepLeavesTheLookAsItIs();
    void lookLastsItsTime();
};

void tst_SpinBeforeSleep::readyToRunInLoadAverage_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("ready");
    QTest::newRow("quiet") << QByteArray("0.52 0.58 0.59 3/211 4567\n") << 3;
    QTest::newRow("busy") << QByteArray("15.68 14.76 6.20 31/239 5115\n") << 31;
    QTest::newRow("no newline") << QByteArray("0.00 0.00 0.00 1/80 12") << 1;
    QTest::newRow("empty") << QByteArray("") << -1;
    QTest::newRow("three fields") << QByteArray("0.1 0.2 0.3") << -1;
    QTest::newRow("no slash") << QByteArray("0.1 0.2 0.3 7 1") << -1;
    QTest::newRow("not a number") << QByteArray("0.1 0.2 0.3 x/5 1") << -1;
    QTest::newRow("negative") << QByteArray("0.1 0.2 0.3 -2/5 1") << -1;
    QTest::newRow("absurd") << QByteArray("0.1 0.2 0.3 99999999999/5 1") << -1;
}

void tst_SpinBeforeSleep::readyToRunInLoadAverage()
{
    QFETCH(QByteArray, text);
    QFETCH(int, ready);
    QCOMPARE(cSpinBeforeSleep::ReadyToRunInLoadAverage(text.constData()), ready);
    QCOMPARE(cSpinBeforeSleep::ReadyToRunInLoadAverage(nullptr), -1);
}

void tst_SpinBeforeSleep::workFoundEndsTheLook()
{
    // A look of a minute: one that ran to its end could not pass for one that
    // ended at the work, however busy the machine.
    cSpinBeforeSleep spin(60s, false);
    int asked = 0;
    QVERIFY(spin.Look([&] { return ++asked == 1; }));
    QCOMPARE(asked, 1);

    // Work that arrives during the look ends it there, and keeps the look long.
    asked = 0;
    const auto start = std::chrono::steady_clock::now();
    QVERIFY(spin.Look([&] { return ++asked == 50; }));
    QCOMPARE(asked, 50);
    QVERIFY(std::chrono::steady_clock::now() - start < 30s);
    QCOMPARE(spin.CurrentLook(), std::chrono::nanoseconds(60s));
}

void tst_SpinBeforeSleep::missesShortenTheLookUntilItStops()
{
    cSpinBeforeSleep spin(80us, false);
    for (int miss = 1; miss <= 8; ++miss) {
        QVERIFY(!spin.Look([] { return false; }));
        QCOMPARE(spin.CurrentLook(), std::chrono::nanoseconds(80us - miss * 10us));
    }
    // No look any more: one question, then sleep.
    int asked = 0;
    QVERIFY(!spin.Look([&] {
        ++asked;
        return false;
    }));
    QCOMPARE(asked, 1);

    // Work found at the first question still counts and brings the look back.
    QVERIFY(spin.Look([] { return true; }));
    QCOMPARE(spin.CurrentLook(), std::chrono::nanoseconds(80us));
}

void tst_SpinBeforeSleep::shortSleepRestoresTheLook()
{
    cSpinBeforeSleep spin(std::chrono::microseconds(200ms), false);
    for (int miss = 0; miss < 3; ++miss)
        QVERIFY(!spin.Look([] { return false; }));
    QVERIFY(spin.CurrentLook() < std::chrono::nanoseconds(200ms));
    // Woken without having slept: nothing changes.
    const auto before = spin.CurrentLook();
    spin.Woken();
    QCOMPARE(spin.CurrentLook(), before);
    // A sleep shorter than the longest look: a look would have caught its work.
    spin.Sleeping();
    spin.Woken();
    QCOMPARE(spin.CurrentLook(), std::chrono::nanoseconds(200ms));
}

void tst_SpinBeforeSleep::longSleepLeavesTheLookAsItIs()
{
    cSpinBeforeSleep spin(10us, false);
    for (int miss = 0; miss < 8; ++miss)
        QVERIFY(!spin.Look([] { return false; }));
    QCOMPARE(spin.CurrentLook(), std::chrono::nanoseconds::zero());
    spin.Sleeping();
    std::this_thread::sleep_for(5ms);
    spin.Woken();
    QCOMPARE(spin.CurrentLook(), std::chrono::nanoseconds::zero());
}

void tst_SpinBeforeSleep::lookLastsItsTime()
{
    cSpinBeforeSleep spin(3ms, false);
    const auto start = std::chrono::steady_clock::now();
    QVERIFY(!spin.Look([] { return false; }));
    QVERIFY(std::chrono::steady_clock::now() - start >= 3ms);
}

QTEST_APPLESS_MAIN(tst_SpinBeforeSleep)
#include "tst_spinbeforesleep.moc"
