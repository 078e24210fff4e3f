// Checks that fail, skip or warn while the trace is captured, one run of this
// program per function (tst_tracecapture runs it): what QTest says of them
// must reach this program's output, and the trace lines must not.

#include "TraceCapture.h"
#include "ZKNetTrace.h"

#include <QtTest/QtTest>

class tst_TraceCaptureChild : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verifyInScope()
    {
        cTraceCapture capture;
        ZKNET_ERROR("captured before a failing check");
        const bool captured = false;
        QVERIFY(captured);
    }

    void compareInWork()
    {
        CaptureTraceMessages([] {
            ZKNET_ERROR("captured before a failing check");
            QCOMPARE(1 + 1, 3);
        });
    }

    void failInInnerCapture()
    {
        cTraceCapture outer;
        ZKNET_ERROR("captured before a failing check");
        cTraceCapture inner;
        ZKNET_ERROR("captured before a failing check");
        QFAIL("failed in the inner capture");
    }

    void skipInScope()
    {
        cTraceCapture capture;
        ZKNET_ERROR("captured before a failing check");
        QSKIP("skipped in the scope");
    }

    void warningInScope()
    {
        QStringList messages;
        {
            cTraceCapture capture;
            ZKNET_ERROR("captured before a warning");
            qWarning("a warning in the scope");
            ZKNET_ERROR("captured after a warning");
            messages = capture.Messages();
        }
        QCOMPARE(messages,
                 QStringList({QStringLiteral("ERROR: captured before a warning"),
                              QStringLiteral("ERROR: captured after a warning")}));
    }
};

QTEST_GUILESS_MAIN(tst_TraceCaptureChild)
#include "tracecapture_child.moc"
