#include "TraceCapture.h"
#include "ZKNetTrace.h"

#include <QtTest/QtTest>

#include <string>
#include <thread>
#include <vector>

class tst_Trace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
    void truncation_data();
    void truncation();
    void debugPrintsNothing();
    void outputTurnedOff();
    void macrosNameTheCaller();
    void concurrentLinesStayWhole();
    void peerLinesAreLimitedPerConnection();
    void errorLinesAreLimitedPerKind();
};

void tst_Trace::lines_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");

    QTest::newRow("error") << 0
                           << QStringLiteral("ERROR: value 42 of pump\t(file:///src/a.cpp:17:)");
    QTest::newRow("notification") << 1
                                  << QStringLiteral(
                                         "Notification: value 42 of pump\t(file:///src/a.cpp:17:)");
    QTest::newRow("plain") << 2 << QStringLiteral("value 42 of pump\t(file:///src/a.cpp:17:)");
    QTest::newRow("error without file")
        << 3 << QStringLiteral("ERROR: value 42 of pump\t(file:///");
    QTest::newRow("plain without file") << 4 << QStringLiteral("value 42 of pump\t(file:///");
}

void tst_Trace::lines()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);

    const QStringList lines = CaptureTraceLines([kind] {
        const char *signature = "void Pump::Run(int) const";
        switch (kind) {
        case 0:
            PrintErrorMessage("src/a.cpp", 17, signature, "value %d of %s", 42, "pump");
            break;
        case 1:
            PrintNotification("src/a.cpp", 17, signature, "value %d of %s", 42, "pump");
            break;
        case 2:
            PrintPlainMessage("src/a.cpp", 17, signature, "value %d of %s", 42, "pump");
            break;
        case 3:
            PrintErrorMessage(nullptr, 17, signature, "value %d of %s", 42, "pump");
            break;
        default:
            PrintPlainMessage(nullptr, 17, signature, "value %d of %s", 42, "pump");
            break;
        }
    });
    QCOMPARE(lines, QStringList {expected});
    QVERIFY(!lines.first().contains(QLatin1String("Pump::Run")));
}

void tst_Trace::truncation_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("printed");

    QTest::newRow("short") << 10 << 10;
    QTest::newRow("exactly 511") << 511 << 511;
    QTest::newRow("512") << 512 << 511;
    QTest::newRow("600") << 600 << 511;
}

void tst_Trace::truncation()
{
    QFETCH(int, length);
    QFETCH(int, printed);

    std::string text;
    for (int i = 0; i < length; ++i)
        text += char('a' + i % 26);
    const QStringList lines
        = CaptureTraceLines([&text] { PrintErrorMessage("f.cpp", 3, "", "%s", text.c_str()); });
    const QString expected = QStringLiteral("ERROR: ")
        + QString::fromLatin1(text.substr(0, size_t(printed)).c_str())
        + QStringLiteral("\t(file:///f.cpp:3:)");
    QCOMPARE(lines, QStringList {expected});
}

void tst_Trace::debugPrintsNothing()
{
    const QByteArray text = [] {
        cTraceCapture capture;
        PrintDebugMessage("f.cpp", 1, "", "connected to %s", "unit");
        PrintDebugMessage(nullptr, 0, nullptr, "%s", std::string(2000, 'x').c_str());
        ZKNET_DEBUG("no output %d", 1);
        return capture.Text();
    }();
    QVERIFY(text.isEmpty());
}

void tst_Trace::outputTurnedOff()
{
    const auto printEveryKind = [] {
        PrintErrorMessage("src/a.cpp", 1, "", "error %d", 1);
        PrintNotification("src/a.cpp", 2, "", "notification %d", 2);
        PrintPlainMessage("src/a.cpp", 3, "", "plain %d", 3);
        PrintPeerErrorMessage(7, "src/a.cpp", 4, "", "peer %d", 4);
        PrintTraceLine("line", 4);
    };
    SetTraceOutputEnabled(false);
    const QStringList silent = CaptureTraceLines(printEveryKind);
    SetTraceOutputEnabled(true);
    QCOMPARE(silent, QStringList());
    // The peer line left out while off counts for nothing afterwards.
    QCOMPARE(CaptureTraceLines(printEveryKind),
             (QStringList {QStringLiteral("ERROR: error 1\t(file:///src/a.cpp:1:)"),
                           QStringLiteral("Notification: notification 2\t(file:///src/a.cpp:2:)"),
                           QStringLiteral("plain 3\t(file:///src/a.cpp:3:)"),
                           QStringLiteral("ERROR: peer 4\t(file:///src/a.cpp:4:)"),
                           QStringLiteral("line")}));
    ResetPeerErrorLines(7);
}

void tst_Trace::macrosNameTheCaller()
{
    const int line = __LINE__ + 1;
    const QStringList lines = CaptureTraceLines([] { ZKNET_ERROR("percent %% kept"); });
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: percent % kept\t(file:///%1:%2:)")
                              .arg(QString::fromLatin1(__FILE__))
                              .arg(line)});
}

namespace {

// The number a line says was left out before it (0 when it says nothing).
unsigned long LeftOutIn(const QString &line)
{
    static const QRegularExpression counted(QStringLiteral("\\((\\d+) further error lines"));
    const QRegularExpressionMatch match = counted.match(line);
    return match.hasMatch() ? match.captured(1).toULong() : 0;
}

} // namespace

// A burst of lines from one connection: the first ten are printed, the rest
// are counted by the lines printed later (at most one a second); another
// connection and this process's own lines are not held back; a reset gives
// the id a fresh allowance.
void tst_Trace::peerLinesAreLimitedPerConnection()
{
    constexpr int kBurst = 500;
    QStringList lines = CaptureTraceLines([] {
        for (int i = 0; i < kBurst; ++i)
            ZKNET_PEER_ERROR(7, "bad frame %d", i);
        for (int i = 0; i < 3; ++i)
            ZKNET_PEER_ERROR(8, "other %d", i);
        for (int i = 0; i < 20; ++i)
            ZKNET_PEER_ERROR(0, "own %d", i);
    });
    QVERIFY(lines.size() >= ZKNET_PEER_ERROR_BURST + 3 + 20);
    for (int i = 0; i < ZKNET_PEER_ERROR_BURST; ++i)
        QVERIFY2(lines.at(i).startsWith(QStringLiteral("ERROR: bad frame %1\t").arg(i)),
                 qPrintable(lines.at(i)));
    QCOMPARE(lines.filter(QStringLiteral("other ")).size(), 3);
    QCOMPARE(lines.filter(QStringLiteral("own ")).size(), 20);

    // After the interval the next line counts everything left out: nothing is
    // lost without a trace.
    QTest::qWait(ZKNET_PEER_ERROR_INTERVAL_MS + 50);
    lines += CaptureTraceLines([] { ZKNET_PEER_ERROR(7, "bad frame %d", kBurst); });
    const QStringList burst = lines.filter(QStringLiteral("bad frame "));
    unsigned long counted = 0;
    for (const QString &line : burst)
        counted += LeftOutIn(line);
    QCOMPARE(int(burst.size() + counted), kBurst + 1);
    QVERIFY(LeftOutIn(burst.last()) > 0);
    QVERIFY(burst.size() < ZKNET_PEER_ERROR_BURST + 5);

    ResetPeerErrorLines(7);
    const QStringList fresh = CaptureTraceLines([] {
        for (int i = 0; i < ZKNET_PEER_ERROR_BURST + 5; ++i)
            ZKNET_PEER_ERROR(7, "again %d", i);
    });
    QVERIFY(fresh.size() >= ZKNET_PEER_ERROR_BURST);
    QVERIFY(fresh.size() < ZKNET_PEER_ERROR_BURST + 5);
    QCOMPARE(LeftOutIn(fresh.first()), 0ul);
}

namespace {

// One kind of error line: one call site.
void RepeatedFault(int i)
{
    ZKNET_ERROR("repeated fault %d", i);
}

unsigned long MoreLikeItIn(const QString &line)
{
    static const QRegularExpression counted(
        QStringLiteral("\\((\\d+) more lines like it left out\\)"));
    const QRegularExpressionMatch match = counted.match(line);
    return match.hasMatch() ? match.captured(1).toULong() : 0;
}

} // namespace

// A fault that repeats: the first lines of its kind are printed, the rest
// are counted by the lines printed later (at most one a second). Lines of
// other kinds, and a peer's (limited by connection), are not held back by it;
// a reset gives every kind a fresh allowance.
void tst_Trace::errorLinesAreLimitedPerKind()
{
    constexpr int kRepeats = 500;
    QElapsedTimer clock;
    qint64 elapsed = 0;
    QStringList lines;
    {
        // One capture for the burst and the line after the interval (a new
        // capture starts every kind afresh).
        cTraceCapture capture;
        clock.start();
        for (int i = 0; i < kRepeats; ++i)
            RepeatedFault(i);
        elapsed = clock.elapsed();
        for (int i = 0; i < 3; ++i)
            ZKNET_ERROR("other fault %d", i);
        for (int i = 0; i < 3; ++i)
            PrintErrorMessage("src/b.cpp", 100 + i, "", "fault on line %d", 100 + i);
        // After the interval the next line counts everything left out.
        QTest::qWait(ZKNET_ERROR_INTERVAL_MS + 50);
        RepeatedFault(kRepeats);
        lines = capture.Lines();
    }
    for (int i = 0; i < ZKNET_ERROR_BURST; ++i)
        QVERIFY2(lines.at(i).startsWith(QStringLiteral("ERROR: repeated fault %1\t").arg(i)),
                 qPrintable(lines.at(i)));
    const QStringList repeated = lines.filter(QStringLiteral("repeated fault "));
    // One more line for each interval the loop may have taken on a busy
    // machine, and the one after the wait.
    QVERIFY(repeated.size() <= ZKNET_ERROR_BURST + 2 + int(elapsed / ZKNET_ERROR_INTERVAL_MS));
    QCOMPARE(lines.filter(QStringLiteral("other fault ")).size(), 3);
    QCOMPARE(lines.filter(QStringLiteral("fault on line ")).size(), 3);
    unsigned long counted = 0;
    for (const QString &line : repeated)
        counted += MoreLikeItIn(line);
    QCOMPARE(int(repeated.size() + counted), kRepeats + 1);
    QVERIFY(MoreLikeItIn(repeated.last()) > 0);

    const QStringList fresh = CaptureTraceLines([] {
        for (int i = 0; i < ZKNET_ERROR_BURST; ++i)
            RepeatedFault(i);
    });
    QCOMPARE(fresh.size(), ZKNET_ERROR_BURST);
    QCOMPARE(MoreLikeItIn(fresh.first()), 0ul);
}

// Many threads printing at once: every line arrives whole.
void tst_Trace::concurrentLinesStayWhole()
{
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    const QStringList lines = CaptureTraceLines([] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                const std::string body(300, char('A' + t));
                for (int i = 0; i < kLines; ++i) {
                    if (i % 2)
                        PrintErrorMessage("t.cpp", i, "", "%d %s", t, body.c_str());
                    else
                        PrintPlainMessage("t.cpp", i, "", "%d %s", t, body.c_str());
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    });

    QCOMPARE(lines.size(), kThreads * kLines);
    QList<int> perThread(kThreads, 0);
    const QRegularExpression shape(
        QStringLiteral("^(ERROR: )?([0-7]) ([A-H]{300})\t\\(file:///t\\.cpp:(\\d+):\\)$"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = shape.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line.left(80)));
        const int thread = match.captured(2).toInt();
        QCOMPARE(match.captured(3), QString(300, QChar('A' + thread)));
        ++perThread[thread];
    }
    QCOMPARE(perThread, QList<int>(kThreads, kLines));
}

QTEST_APPLESS_MAIN(tst_Trace)
#include "tst_trace.moc"
