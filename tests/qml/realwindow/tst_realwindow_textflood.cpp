// A console that changes a channel's name thousands of times (a text of 4,000
// characters, a thousand times a second and as fast as the unit sends) to the
// real program in a real window, logged in to the console emulator that serves
// the whole layout (scripts/make-whole-layout.py): the program's resident size
// stays within a bound while the texts stream and after, and the stream's last
// text is what the text widget shows.
#include "RealWindowKit.h"
#include "UnitsTestKit.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

namespace {

const char kUser[] = "operator";
const char kPassword[] = "flood-pass";
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kMenuBar = 25;
// The layout's console-linked text of input 9 ("channelname/ip/8"), parameter 1
// its name.
const char kCaption[] = "Name 9";
const char kPath[] = "channelname/ip/8";
constexpr int kNameParameter = 1;
constexpr int kTextLength = 4000;
// How far the program may grow over one stream. A program that kept a copy of
// every text grew by 8 MB for every thousand changes here (80 MB over the
// shortest stream below); one that keeps only the latest text grows by less
// than 6 MB over all of them.
constexpr qint64 kGrowthBoundKb = 30 * 1024;

// The resident size of a process in kB, from /proc; -1 when it cannot be read.
qint64 ResidentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

class tst_RealWindowTextFlood : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void floodKeepsTheProgramSmall_data();
    void floodKeepsTheProgramSmall();

private:
    // The text widget's box in a picture of the window.
    QImage Box(const QString &name);
    // Sets the name at the unit and waits until the box shows it: it differs
    // from the picture of the last name shown (when there is one) and two
    // pictures in a row agree.
    QImage ShowName(const QString &name, const QImage &before, const QString &shot);
    // Waits until the box looks like the picture; keeps the last under the name.
    bool WaitForBox(const QImage &expected, const QString &shot, int tries);

    QTemporaryDir mWork;
    cEmulatorProcess mEmulator;
    std::unique_ptr<cRealProgram> mProgram;
    QString mWindow;
    QString mObject;
    QRect mBox;
};

QImage tst_RealWindowTextFlood::Box(const QString &name)
{
    const QImage image = Screenshot(mWindow, name);
    return image.isNull() ? image : image.copy(mBox);
}

bool tst_RealWindowTextFlood::WaitForBox(const QImage &expected, const QString &shot, int tries)
{
    for (int i = 0; i < tries; ++i) {
        const QImage box = Box(shot);
        if (!box.isNull() && DifferingShare(box, expected) < 0.01)
            return true;
        QTest::qWait(250);
    }
    return false;
}

QImage tst_RealWindowTextFlood::ShowName(const QString &name, const QImage &before,
                                         const QString &shot)
{
    mEmulator.Command(QStringLiteral("set %1 %2 %3").arg(mObject).arg(kNameParameter).arg(name));
    QImage last;
    for (int i = 0; i < 120; ++i) {
        QTest::qWait(250);
        const QImage box = Box(shot);
        if (box.isNull())
            continue;
        const bool changed = before.isNull() || DifferingShare(box, before) > 0.02;
        if (changed && !last.isNull() && DifferingShare(box, last) < 0.01)
            return box;
        last = changed ? box : QImage();
    }
    QTest::qFail(qPrintable(QStringLiteral("the name \"%1\" did not show").arg(name)), __FILE__,
                 __LINE__);
    return QImage();
}

void tst_RealWindowTextFlood::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    QVERIFY(mWork.isValid());
    const QString config = mWork.filePath(QStringLiteral("whole.xml"));
    const QString places = mWork.filePath(QStringLiteral("places.tsv"));
    QProcess make;
    make.start(QStringLiteral("python3"),
               {QStringLiteral(SURFEX_SOURCE_DIR "/scripts/make-whole-layout.py"), config,
                QStringLiteral("--places"), places});
    QVERIFY(make.waitForFinished(30000));
    QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
    QFile placesFile(places);
    QVERIFY(placesFile.open(QIODevice::ReadOnly | QIODevice::Text));
    while (!placesFile.atEnd()) {
        const QStringList fields
            = QString::fromUtf8(placesFile.readLine()).trimmed().split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 8);
        if (fields[2] != QLatin1String(kCaption))
            continue;
        const double height = kHeight - kMenuBar;
        mBox = QRectF(fields[3].toDouble() * kWidth, kMenuBar + fields[4].toDouble() * height,
                      fields[5].toDouble() * kWidth, fields[6].toDouble() * height)
                   .toAlignedRect();
    }
    QVERIFY(!mBox.isEmpty());

    QFile logins(mWork.filePath(QStringLiteral("logins")));
    QVERIFY(logins.open(QIODevice::WriteOnly));
    logins.write(QByteArray(kUser) + ' ' + kPassword + '\n');
    logins.close();
    QFile::setPermissions(logins.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(mEmulator.Start(
        {QStringLiteral("--unit-name"), QStringLiteral("Studio"), QStringLiteral("--info"),
         QStringLiteral("{\"V\":[\"2\",\"0\",\"0\"],\"N\":\"Studio Rack\"}"),
         QStringLiteral("--logins"), logins.fileName(), QStringLiteral("--config"), config,
         QStringLiteral("--layout"), QStringLiteral("--metering-source"),
         QStringLiteral("postfad/main:2"), QStringLiteral("--quiet-sends")}));
    QVERIFY(mEmulator.WaitForLine(QStringLiteral("^announcing ")).hasMatch());

    using namespace LoginPlaces;
    mProgram = std::make_unique<cRealProgram>();
    mWindow = StartInWindow(*mProgram, kWidth, kHeight);
    QVERIFY(!mWindow.isEmpty());
    // Discovery lists the unit as the third row.
    QVERIFY(WaitForUnitRow(mWindow, 2, QStringLiteral("flood-login")));
    const QImage login = Screenshot(mWindow, QStringLiteral("flood-login"));
    QVERIFY(LooksLikeLoginPage(login));
    EnterLogin(mWindow, 2, QLatin1String(kUser), QLatin1String(kPassword));
    ClickContent(mWindow, 0.5, kConnectY);
    QVERIFY2(WaitForContent(mWindow, login, QStringLiteral("flood-content"), 150),
             qPrintable(mProgram->Output()));

    mObject = mEmulator.LayoutObjectFor(QLatin1String(kPath));
    QVERIFY(!mObject.isEmpty());
    const QString name = QStringLiteral(" param=%1 ").arg(kNameParameter);
    QTRY_VERIFY_WITH_TIMEOUT(!mEmulator.Subscribers(mObject).filter(name).isEmpty(), 20000);
}

void tst_RealWindowTextFlood::cleanupTestCase()
{
    if (mProgram && !mWindow.isEmpty())
        ExitByFileMenu(*mProgram, mWindow);
}

void tst_RealWindowTextFlood::floodKeepsTheProgramSmall_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("perSecond");
    QTest::newRow("a thousand a second") << 10000 << 1000;
    QTest::newRow("as fast as the unit sends") << 30000 << 0;
}

void tst_RealWindowTextFlood::floodKeepsTheProgramSmall()
{
    QFETCH(int, count);
    QFETCH(int, perSecond);
    const QString row
        = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const qint64 pid = mProgram->ProcessId();
    QVERIFY(pid > 0);

    // The stream ends with "End"; before it the box shows "Start".
    const QImage end = ShowName(QStringLiteral("End"), QImage(), QStringLiteral("flood-end"));
    QVERIFY(!end.isNull());
    QVERIFY(!ShowName(QStringLiteral("Start"), end, QStringLiteral("flood-start")).isNull());

    const qint64 before = ResidentKb(pid);
    QVERIFY(before > 0);
    qint64 largest = before;
    const int done = mEmulator.CountLines(QStringLiteral("^text-stream done "));
    QElapsedTimer streaming;
    streaming.start();
    mEmulator.Command(QStringLiteral("text-stream %1 %2 %3 %4 %5 End")
                          .arg(mObject)
                          .arg(kNameParameter)
                          .arg(count)
                          .arg(perSecond)
                          .arg(kTextLength));
    // The size while the texts stream, until the unit has sent the last.
    const bool sent = QTest::qWaitFor(
        [&] {
            largest = std::max(largest, ResidentKb(pid));
            return mEmulator.CountLines(QStringLiteral("^text-stream done ")) > done;
        },
        180000);
    QVERIFY2(sent, qPrintable(mEmulator.Text().right(2000)));
    QVERIFY2(mEmulator.Text().contains(QStringLiteral("text-stream done object=%1 param=%2 "
                                                      "count=%3")
                                           .arg(mObject)
                                           .arg(kNameParameter)
                                           .arg(count)),
             qPrintable(mEmulator.Text().right(2000)));
    qInfo("%d texts in %lld ms: %lld kB before, %lld kB at most while they streamed", count,
          qint64(streaming.elapsed()), before, largest);
    QVERIFY2(largest - before < kGrowthBoundKb,
             qPrintable(QStringLiteral("grew by %1 kB").arg(largest - before)));

    // The last text shows, and the program stays as small once it does.
    QVERIFY2(WaitForBox(end, QStringLiteral("flood-after-") + row, 240),
             qPrintable(mProgram->Output().right(3000) + QLatin1Char('\n')
                        + mEmulator.Text().right(3000)));
    const qint64 after = ResidentKb(pid);
    qInfo("%lld kB once the last text showed", after);
    QVERIFY2(after - before < kGrowthBoundKb,
             qPrintable(QStringLiteral("grew by %1 kB").arg(after - before)));
    QVERIFY2(mProgram->QmlProblems().isEmpty(),
             qPrintable(mProgram->QmlProblems().join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_RealWindowTextFlood)
#include "tst_realwindow_textflood.moc"
