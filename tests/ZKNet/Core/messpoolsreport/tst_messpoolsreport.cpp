/*
 * Posts a print request to the registry through a test kernel and reads back the report that
 * handling it appends to Messpools.txt in the current directory. A report is a header, one line
 * for each message still waiting behind the request, and a footer. The order of posting therefore
 * decides what is listed: the request goes first, then the messages to be seen. Nothing is written
 * until ProcessAll runs the queue, after which Lines returns the file for comparison.
 */
#include "TraceCapture.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTestKit.h"

#include <QtTest/QtTest>

namespace {

// Has no anchors and no group of its own, so it can be dropped into a larger pattern. It checks
// digits and separators, not ranges: 99:99:99 would match.
const QString kTime = QStringLiteral("\\d\\d:\\d\\d:\\d\\d \\d\\d/\\d\\d/\\d{4}");

// Runs the test inside a directory of its own (the report goes to the current one).
class cInTemporaryDirectory
{
public:
    // The old path is read in the initializer list, before the body changes the current directory;
    // the other way round it would be lost.
    cInTemporaryDirectory()
        : mPrevious(QDir::currentPath())
    {
        QDir::setCurrent(mDirectory.path());
    }
    // The body runs before the members are destroyed, so the process has left the directory by the
    // time QTemporaryDir removes it. Some platforms refuse to remove a current directory.
    ~cInTemporaryDirectory() { QDir::setCurrent(mPrevious); }
    QString FilePath() const { return mDirectory.filePath(QStringLiteral("Messpools.txt")); }
    // A missing file and an empty one both give an empty list.
    QStringList Lines() const
    {
        QFile file(FilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // The final newline leaves an empty last piece: "a\nb\n" splits into three, and two are
        // returned.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    QTemporaryDir mDirectory;
    QString mPrevious;
};

cZKNetMessage ReportRequest()
{
    return MakeMessage(0, 0, ZK_NET_NO_HANDLE, M_TEST_PRINT_MESS_POOLS);
}

} // namespace

class tst_MessPoolsReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyBuffer();
    void messageLines_data();
    void messageLines();
    void reportsAppend();
    void cannotOpen();
};

// The request being handled does not list itself, which is why an otherwise empty queue gives two
// lines.
void tst_MessPoolsReport::emptyBuffer()
{
    cInTemporaryDirectory directory;
    cTestKernel kernel;
    kernel.Router().PostLocalMessage(ReportRequest());
    kernel.ProcessAll();
    const QStringList lines = directory.Lines();
    QCOMPARE(lines.size(), 2);
    const QRegularExpression header(
        QStringLiteral("^-------------------Messpools Printout: (%1)$").arg(kTime));
    const QRegularExpression footer(
        QStringLiteral("^----------------------------------End: (%1)$").arg(kTime));
    const QRegularExpressionMatch head = header.match(lines[0]);
    const QRegularExpressionMatch foot = footer.match(lines[1]);
    QVERIFY2(head.hasMatch(), qPrintable(lines[0]));
    QVERIFY2(foot.hasMatch(), qPrintable(lines[1]));
    // Equal to the second: both lines must carry one stamp, since two clock readings could fall on
    // either side of a tick.
    QCOMPARE(head.captured(1), foot.captured(1));
    // The local time of the report, to the minute.
    const QDateTime stamp
        = QDateTime::fromString(head.captured(1), QStringLiteral("HH:mm:ss dd/MM/yyyy"));
    QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 120);
}

void tst_MessPoolsReport::messageLines_data()
{
    // Handles and methods are unsigned because 0xFFFFFFFF does not fit an int.
    QTest::addColumn<int>("connection");
    QTest::addColumn<uint>("destination");
    QTest::addColumn<uint>("source");
    QTest::addColumn<uint>("method");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("line");

    // The fixture registers "target" (handle 1) and "talker" (handle 2).
    QTest::newRow("tick") << 0 << 0u << 0xFFFFFFFFu << 1u << 0
                          << QStringLiteral("Message - Connection ID: 0   RawMethod: 1  Adjusted: "
                                            "1  Is: M_REG_TICK   Length: 0   Source: "
                                            "\"INVALID_HANDLE\"   Destination: \"Registry\"");
    // The adjusted number is the method less its base: 4099 - 4096 = 3. Source 77 came over
    // connection 4, so it is printed as remote and not looked up here.
    QTest::newRow("remote parameter")
        << 4 << 1u << 77u << 4099u << 2
        << QStringLiteral("Message - Connection ID: 4   RawMethod: 4099  Adjusted: 3  "
                          "PARAMETER_BASE method   Length: 2   Source: \"Remote Object - Handle "
                          "77\"   Destination: \"target\"");
    // Below the parameter range the base is 256, hence 300 - 256 = 44.
    QTest::newRow("object method from a local object")
        << 0 << 1u << 2u << 300u << 12
        << QStringLiteral("Message - Connection ID: 0   RawMethod: 300  Adjusted: 44  "
                          "NON_PARAMETER_BASE method   Length: 12   Source: \"talker\"   "
                          "Destination: \"target\"");
    QTest::newRow("report request from the registry")
        << 0 << 0u << 0u << 17u << 0
        << QStringLiteral("Message - Connection ID: 0   RawMethod: 17  Adjusted: 17  Is: "
                          "M_TEST_PRINT_MESS_POOLS   Length: 0   Source: \"Registry\"   "
                          "Destination: \"Registry\"");
    QTest::newRow("undefined kernel code, free handles")
        << 0 << 500u << 501u << 23u << 1
        << QStringLiteral("Message - Connection ID: 0   RawMethod: 23  Adjusted: 23  "
                          "unspecified base method   Length: 1   Source: \"NULL Object - Handle "
                          "501\"   Destination: \"NULL Object - Handle 500\"");
    // Handle 60001 prints as invalid, while the free handle 501 above is still shown by number.
    // Code 22 has a name and 23 has none, so the two rows pin the end of the named codes.
    QTest::newRow("last kernel code")
        << 0 << 1u << 60001u << 22u << 0
        << QStringLiteral("Message - Connection ID: 0   RawMethod: 22  "
                          "Adjusted: 22  Is: M_REG_DO_WORK   Length: 0   "
                          "Source: \"INVALID_HANDLE\"   Destination: "
                          "\"target\"");
}

void tst_MessPoolsReport::messageLines()
{
    QFETCH(int, connection);
    QFETCH(uint, destination);
    QFETCH(uint, source);
    QFETCH(uint, method);
    QFETCH(int, length);
    QFETCH(QString, line);

    // The order matters: the kernel must exist before objects register with it, and target before
    // talker gives them the handles 1 and 2 that the rows expect.
    cInTemporaryDirectory directory;
    cTestKernel kernel;
    cRecordingObject target("target");
    cRecordingObject talker("talker");
    kernel.Router().PostLocalMessage(ReportRequest());
    cZKNetMessage waiting = MakeMessage(UWORD(connection), destination, source, method);
    waiting.SetLength(ULONG(length));
    if (length)
        std::memset(waiting.mData, 0, size_t(length));
    kernel.Router().PostLocalMessage(waiting);
    kernel.Router().PostLocalMessage(waiting);
    CaptureTraceMessages([&] { kernel.ProcessAll(); }); // the waiting ones then run
    // The first report lists the two waiting messages (waiting report requests
    // append reports of their own afterwards).
    const QStringList lines = directory.Lines();
    // A lower bound, because the row that posts report requests ends with nine lines: 4 from the
    // first report, 3 from the second, which still sees one waiting, and 2 from the last.
    QVERIFY(lines.size() >= 4);
    QCOMPARE(lines[1], line);
    QCOMPARE(lines[2], line);
    QVERIFY(lines[3].startsWith(QLatin1String("----------------------------------End: ")));
}

void tst_MessPoolsReport::reportsAppend()
{
    cInTemporaryDirectory directory;
    {
        // The inner scope closes the file, and so flushes it, before the kernel appends to it.
        QFile file(directory.FilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept\n");
    }
    cTestKernel kernel;
    kernel.Router().PostLocalMessage(ReportRequest());
    kernel.Router().PostLocalMessage(ReportRequest());
    kernel.ProcessAll();
    const QStringList lines = directory.Lines();
    // One kept line, three of the first report and two of the second.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QStringLiteral("kept"));
    // The first report saw the second request waiting.
    QVERIFY(lines[2].contains(QLatin1String("Is: M_TEST_PRINT_MESS_POOLS")));
    QVERIFY(lines[3].startsWith(QLatin1String("----------------------------------End: ")));
    QVERIFY(lines[4].startsWith(QLatin1String("-------------------Messpools Printout: ")));
    QVERIFY(lines[5].startsWith(QLatin1String("----------------------------------End: ")));
}

void tst_MessPoolsReport::cannotOpen()
{
    cInTemporaryDirectory directory;
    QVERIFY(QDir().mkdir(QStringLiteral("Messpools.txt"))); // a directory cannot be appended to
    cTestKernel kernel;
    const QStringList lines = CaptureTraceMessages([&] {
        kernel.Router().PostLocalMessage(ReportRequest());
        kernel.ProcessAll();
    });
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: Could not open Messpools.txt for writing")});
}

// No application object is made: delivery is driven by ProcessAll and needs no event loop.
QTEST_APPLESS_MAIN(tst_MessPoolsReport)
#include "tst_messpoolsreport.moc"
