// A check that fails while the trace is captured is reported with its reason
// and place, and the capture keeps only the trace: tracecapture_child's
// functions are run one at a time and their output read.

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

class tst_TraceCapture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frameworkLinesReachOutput_data();
    void frameworkLinesReachOutput();
};

void tst_TraceCapture::frameworkLinesReachOutput_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("kind"); // QTest's word for the outcome
    QTest::addColumn<QString>("message"); // what it says after the function's name
    QTest::addColumn<QString>("check"); // the source line its location names
    QTest::addColumn<int>("failures"); // the child's exit code

    QTest::newRow("QVERIFY in a capture's scope")
        << QStringLiteral("verifyInScope") << QStringLiteral("FAIL!  ")
        << QStringLiteral("'captured' returned FALSE. ()") << QStringLiteral("QVERIFY(captured);")
        << 1;
    QTest::newRow("QCOMPARE in the work of CaptureTraceMessages")
        << QStringLiteral("compareInWork") << QStringLiteral("FAIL!  ")
        << QStringLiteral("Compared values are not the same\n"
                          "   Actual   (1 + 1): 2\n"
                          "   Expected (3)    : 3")
        << QStringLiteral("QCOMPARE(1 + 1, 3);") << 1;
    QTest::newRow("QFAIL in an inner capture")
        << QStringLiteral("failInInnerCapture") << QStringLiteral("FAIL!  ")
        << QStringLiteral("failed in the inner capture")
        << QStringLiteral("QFAIL(\"failed in the inner capture\");") << 1;
    QTest::newRow("QSKIP in a capture's scope")
        << QStringLiteral("skipInScope") << QStringLiteral("SKIP   ")
        << QStringLiteral("skipped in the scope")
        << QStringLiteral("QSKIP(\"skipped in the scope\");") << 0;
    // The warning is shown, and the capture, compared after its scope, holds
    // the two trace lines and nothing of QTest's.
    QTest::newRow("qWarning in a capture's scope")
        << QStringLiteral("warningInScope") << QStringLiteral("QWARN  ")
        << QStringLiteral("a warning in the scope") << QString() << 0;
}

void tst_TraceCapture::frameworkLinesReachOutput()
{
    QFETCH(QString, function);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, check);
    QFETCH(int, failures);

    QProcess child;
    child.start(QStringLiteral(TRACECAPTURE_CHILD_PATH), {function});
    QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const QString shown = output + QString::fromUtf8(child.readAllStandardError());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == failures, qPrintable(shown));

    // QTest's line for the function, its message whole, then its location.
    const QString head = QStringLiteral("%1: tst_TraceCaptureChild::%2() ").arg(kind, function);
    const qsizetype at = output.indexOf(head + message + QLatin1Char('\n'));
    QVERIFY2(at >= 0, qPrintable(shown));
    if (!check.isEmpty()) {
        const QString after = output.mid(at + head.size() + message.size() + 1);
        const QRegularExpressionMatch location
            = QRegularExpression(QStringLiteral("^   Loc: \\[(.+)\\((\\d+)\\)\\]\n")).match(after);
        QVERIFY2(location.hasMatch(), qPrintable(shown));
        QFile source(location.captured(1));
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(location.captured(1)));
        const QList<QByteArray> lines = source.readAll().split('\n');
        const int line = location.captured(2).toInt();
        QVERIFY(line >= 1 && line <= lines.size());
        QCOMPARE(QString::fromUtf8(lines.at(line - 1).trimmed()), check);
    }
    if (failures == 0) {
        QVERIFY2(
            output.contains(QStringLiteral("PASS   : tst_TraceCaptureChild::%1()\n").arg(function))
                || kind.startsWith(QLatin1String("SKIP")),
            qPrintable(shown));
    }
    // The trace went to the capture, not to the output.
    QVERIFY2(!output.contains(QLatin1String("captured before")), qPrintable(shown));
    QVERIFY2(!output.contains(QLatin1String("captured after")), qPrintable(shown));
}

QTEST_GUILESS_MAIN(tst_TraceCapture)
#include "tst_tracecapture.moc"
