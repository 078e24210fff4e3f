#include "HeavyProfile.h"
#include "TraceCapture.h"

#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Starts the entry at a known time: retries until the clock did not move
// across the call, so the recorded start time is exactly the returned one.
int StartAtKnownTime(cHeavyProfile::cHeavyProfileEntry &entry, bool *first = nullptr)
{
    for (;;) {
        const int before = cHeavyProfile::cHeavyProfileEntry::CurrentTime();
        const bool wasFirst = entry.Start();
        const int after = cHeavyProfile::cHeavyProfileEntry::CurrentTime();
        if (first)
            *first = wasFirst;
        if (before == after)
            return before;
        entry.End(after); // discard this one and try again
    }
}

} // namespace

class tst_HeavyProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstEnd();
    void endBeforeStart();
    void nestedStartsOnOneThread();
    void startsOnTwoThreads();
    void instanceLifecycle();
    void formatMilliseconds_data();
    void formatMilliseconds();
    void formatNanoseconds_data();
    void formatNanoseconds();
};

void tst_HeavyProfile::firstEnd()
{
    for (;;) {
        // A fresh entry per try, so a try on which the clock moved leaves no trace.
        auto entry = std::make_unique<cHeavyProfile::cHeavyProfileEntry>();
        const int before = cHeavyProfile::cHeavyProfileEntry::CurrentTime();
        const bool first = entry->Start();
        if (cHeavyProfile::cHeavyProfileEntry::CurrentTime() != before)
            continue;
        QVERIFY(first);
        entry->End(before + 5);
        QCOMPARE(entry->Last(), 5);
        QCOMPARE(entry->Minimum(), 5);
        QCOMPARE(entry->Maximum(), 5);
        QCOMPARE(entry->Total(), Q_INT64_C(5));
        QCOMPARE(entry->Overlaps(), 0);
        QCOMPARE(entry->OpenStarts(), 0);
        return;
    }
}

void tst_HeavyProfile::endBeforeStart()
{
    cHeavyProfile::cHeavyProfileEntry entry;
    const QStringList messages = CaptureTraceMessages([&] { entry.End(100); });
    QCOMPARE(messages, QStringList {QStringLiteral("ERROR: End called before start")});
    QCOMPARE(entry.Minimum(), 0x7FFFFFFF);
    QCOMPARE(entry.Maximum(), 0);
    QCOMPARE(entry.Total(), Q_INT64_C(0));
    QCOMPARE(entry.Last(), 0);

    // And after a start has been ended, a second end is the same mistake.
    const int start = StartAtKnownTime(entry);
    entry.End(start + 2);
    const int last = entry.Last();
    const QStringList again = CaptureTraceMessages([&] { entry.End(start + 50); });
    QCOMPARE(again.size(), 1);
    QCOMPARE(entry.Last(), last);
}

void tst_HeavyProfile::nestedStartsOnOneThread()
{
    cHeavyProfile::cHeavyProfileEntry entry;
    QVERIFY(entry.Start());
    const int second = StartAtKnownTime(entry); // may retry, each retry also overlaps
    QVERIFY(entry.Overlaps() >= 1);
    entry.End(second + 7);
    QCOMPARE(entry.Last(), 7); // the second start is the one measured
    QCOMPARE(entry.OpenStarts(), 0); // the thread left the open list entirely
    QCOMPARE(entry.StartsOnThread(QThread::currentThread()), entry.Starts());
}

void tst_HeavyProfile::startsOnTwoThreads()
{
    cHeavyProfile::cHeavyProfileEntry entry;
    QVERIFY(entry.Start());
    bool otherFirst = true;
    QThread *other = QThread::create([&] {
        otherFirst = entry.Start();
        entry.End(cHeavyProfile::cHeavyProfileEntry::CurrentTime());
    });
    other->start();
    QVERIFY(other->wait(5000));
    QVERIFY(!otherFirst); // this thread's start was still open
    QCOMPARE(entry.Overlaps(), 1);
    QCOMPARE(entry.OpenStarts(), 1); // only this thread's start remains open
    QCOMPARE(entry.StartsOnThread(other), 1);
    QCOMPARE(entry.StartsOnThread(QThread::currentThread()), 1);
    delete other;
}

void tst_HeavyProfile::instanceLifecycle()
{
    cHeavyProfile *profile = cHeavyProfile::Instance();
    QVERIFY(profile);
    QCOMPARE(cHeavyProfile::Instance(), profile);
    QVERIFY(!profile->IsOwnerThread());
    profile->SetOwnerThread();
    QVERIFY(profile->IsOwnerThread());

    bool otherIsOwner = true;
    QThread *other = QThread::create([&] {
        cHeavyProfile::Instance()->SetOwnerThread(); // the owner is already recorded
        otherIsOwner = cHeavyProfile::Instance()->IsOwnerThread();
    });
    other->start();
    QVERIFY(other->wait(5000));
    delete other;
    QVERIFY(!otherIsOwner);

    cHeavyProfile::DeleteInstance();
    cHeavyProfile::DeleteInstance(); // nothing to delete: harmless
    QVERIFY(!cHeavyProfile::Instance()->IsOwnerThread()); // a fresh registry
    cHeavyProfile::DeleteInstance();
}

void tst_HeavyProfile::formatMilliseconds_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << 0 << QStringLiteral("0ms");
    QTest::newRow("999") << 999 << QStringLiteral("999ms");
    QTest::newRow("1000") << 1000 << QStringLiteral("1sec 0ms");
    QTest::newRow("all but weeks")
        << 86400000 + 3600000 + 60000 + 1000 + 1 << QStringLiteral("1days 1hours 1min 1sec 1ms");
    QTest::newRow("weeks") << 2 * 604800000 + 61001 << QStringLiteral("2weeks 1min 1sec 1ms");
    QTest::newRow("gaps are left out") << 3600000 + 5 << QStringLiteral("1hours 5ms");
}

void tst_HeavyProfile::formatMilliseconds()
{
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(FormatMilliseconds(ms), text);
}

void tst_HeavyProfile::formatNanoseconds_data()
{
    QTest::addColumn<qint64>("ns");
    QTest::addColumn<QString>("text");

    QTest::newRow("5") << Q_INT64_C(5) << QStringLiteral("5ns");
    QTest::newRow("min sec us ns")
        << Q_INT64_C(60000000000) + 1000000000 + 1000 + 1 << QStringLiteral("1min 1sec 1us 1ns");
    QTest::newRow("hours stay minutes") << Q_INT64_C(7200000000000) << QStringLiteral("120min 0ns");
    QTest::newRow("ms") << Q_INT64_C(2500000) << QStringLiteral("2ms 500us 0ns");
}

void tst_HeavyProfile::formatNanoseconds()
{
    QFETCH(qint64, ns);
    QFETCH(QString, text);
    QCOMPARE(FormatNanoseconds(ns), text);
}

QTEST_GUILESS_MAIN(tst_HeavyProfile)
#include "tst_heavyprofile.moc"
