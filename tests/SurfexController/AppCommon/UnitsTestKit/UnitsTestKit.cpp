/*
 * Runs both ends of a networked test: the client's network system inside the test process, and the
 * console emulator as a child process driven by commands on its standard input. Replies come back
 * as text lines, which are matched with regular expressions against everything received since the
 * start. Old lines are kept, so a repeated question is told apart from its earlier answers by
 * counting. The logged variant leaves the output in a file and rereads that instead.
 */
#include "UnitsTestKit.h"

#include "ZKNetActionTickDriver.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetSyscallThread.h"
#include "ZKNetSystem.h"
#include "ZKNetTypes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkInterface>
#include <QtNetwork/QNetworkProxy>
#include <QtTest/QTest>

#include <csignal>

#include <sys/types.h>

namespace {

// Whether every thread of the process is stopped by a signal (state "T" in
// its stat line).
bool AllThreadsStopped(pid_t pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return false;
    for (const QString &thread : threads) {
        QFile stat(tasks.filePath(thread + QStringLiteral("/stat")));
        // A thread that ends between the listing and this open gives false, and Pause simply polls
        // again.
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The state follows the command name, which is in parentheses.
        const qsizetype close = line.lastIndexOf(')');
        // In "12 (name) T 1" the state is two characters after the closing parenthesis. The last
        // one is searched for because the name may contain parentheses itself.
        if (close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'T')
            return false;
    }
    return true;
}

} // namespace

bool InsidePrivateNetwork()
{
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (!address.isLoopback())
            return false;
    }
    return true;
}

cClientSystem::cClientSystem(int lostCommsTickMs)
{
    // Keeps a proxy configured on the host from being used for the test's connections.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    SetNetworkConnectionAvailable(true);
    cNetworkConnection::RegisterFactory();
    CreateZKNetSystem(1, true);
    mManager = cNetworkConnection::Instance();
    cNetworkConnection::InitialiseLostComms(lostCommsTickMs);
    mDispatch = std::make_unique<cSyscallThread>();
    mTicks = std::make_unique<cActionTickDriver>(nullptr);
    mDispatch->Start();
    mTicks->StartThread();
    // The system counts as running only once both threads are started; the destructor clears this
    // first, before it stops anything.
    SetSystemRunning(true);
}

cClientSystem::~cClientSystem()
{
    SetSystemRunning(false);
    mDispatch->Stop();
    // Both objects are released here by hand: left to member destruction, they would outlive the
    // connection manager and the system destroyed below.
    mTicks.reset();
    mDispatch.reset();
    if (cNetworkConnection::Current())
        cNetworkConnection::UninitialiseLostComms();
    cNetworkConnection::DeleteInstance();
    DestroyZKNetSystem();
}

cEmulatorProcess::cEmulatorProcess()
{
    // Error output goes straight to the test's own, so only standard output is split into lines.
    mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

cEmulatorProcess::~cEmulatorProcess()
{
    if (mProcess.state() == QProcess::NotRunning)
        return;
    // A stopped process cannot read its input, so it must be continued before "quit" can reach it.
    Resume();
    mProcess.write("quit\n");
    // QProcess closes the channel only after the pending bytes are written, so "quit" is still
    // delivered.
    mProcess.closeWriteChannel();
    if (!mProcess.waitForFinished(5000)) {
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }
}

cLoggedEmulatorProcess::~cLoggedEmulatorProcess()
{
    if (mProcess.state() == QProcess::NotRunning)
        return;
    Command(QStringLiteral("quit"));
    if (!mProcess.waitForFinished(10000)) {
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }
}

bool cLoggedEmulatorProcess::Start(const QString &log, const QStringList &arguments)
{
    mLog = log;
    mProcess.setProcessChannelMode(QProcess::MergedChannels);
    mProcess.setStandardOutputFile(log);
    mProcess.start(QStringLiteral(ZKNET_EMULATOR_PATH), arguments);
    if (!mProcess.waitForStarted(5000))
        return false;
    // Without the multiline option, ^ matches only at the start of the whole text, hence the
    // alternative with a newline.
    static const QRegularExpression listening(QStringLiteral("(^|\\n)listening "));
    QDeadlineTimer deadline(10000);
    // Launching has its own limit of 5 seconds, then the line has 10; a process that exits ends
    // the wait early.
    while (!Text().contains(listening)) {
        if (deadline.hasExpired() || mProcess.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    return true;
}

void cLoggedEmulatorProcess::Command(const QString &line)
{
    // The bytes are only queued: they leave when the event loop runs or QProcess waits, as
    // waitForFinished does in the destructor.
    mProcess.write((line + QLatin1Char('\n')).toUtf8());
}

QString cLoggedEmulatorProcess::Text() const
{
    QFile file(mLog);
    // A log that cannot be opened reads as empty, like one with nothing in it yet.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool cEmulatorProcess::Start(const QStringList &arguments)
{
    mProcess.start(QStringLiteral(ZKNET_EMULATOR_PATH), arguments);
    if (!mProcess.waitForStarted(5000))
        return false;
    return WaitForLine(QStringLiteral("^listening ")).hasMatch();
}

// Moves complete lines into mLines and keeps an unfinished one in mBuffer until its newline comes:
// "ab\ncd" adds "ab" and leaves "cd".
void cEmulatorProcess::Read()
{
    mBuffer += mProcess.readAllStandardOutput();
    qsizetype end;
    while ((end = mBuffer.indexOf('\n')) >= 0) {
        mLines.append(QString::fromUtf8(mBuffer.left(end)));
        mBuffer.remove(0, end + 1);
    }
}

QRegularExpressionMatch cEmulatorProcess::WaitForLine(const QString &pattern, int timeoutMs)
{
    const QRegularExpression expression(pattern);
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        Read();
        for (const QString &line : std::as_const(mLines)) {
            QRegularExpressionMatch found = expression.match(line);
            if (found.hasMatch())
                return found;
        }
        // Tested after the search, so even a timeout of 0 gets one look at what has already
        // arrived.
        if (deadline.hasExpired() || mProcess.state() == QProcess::NotRunning)
            return QRegularExpressionMatch();
        // Unlike a plain sleep, qWait runs the event loop, so objects living in this thread go on
        // working during the wait.
        QTest::qWait(10);
    }
}

int cEmulatorProcess::CountLines(const QString &pattern)
{
    Read();
    const QRegularExpression expression(pattern);
    int count = 0;
    for (const QString &line : std::as_const(mLines)) {
        if (expression.match(line).hasMatch())
            ++count;
    }
    return count;
}

QStringList cEmulatorProcess::Subscribers(const QString &object)
{
    const QString name = QRegularExpression::escape(object);
    const QString total = QStringLiteral("^subscribers object=%1 count=(\\d+)$").arg(name);
    // Each listing ends with a total line, so the answer to this request is the next total: with
    // two seen already, asked is 3.
    const int asked = CountLines(total) + 1;
    Command(QStringLiteral("subscribers \"%1\"").arg(object));
    // On failure the macro returns without a value, which only a void function allows. The lambda
    // provides one, and this method then carries on with the failure recorded.
    [&] { QTRY_COMPARE(CountLines(total), asked); }();
    // The lines of the latest listing: those after the previous total.
    const QRegularExpression totalLine(total);
    const QRegularExpression entry(QStringLiteral("^subscriber object=%1 ").arg(name));
    QStringList listed;
    int totals = 0;
    // With asked at 2, entries before the first total are dropped and those between the first and
    // second are returned.
    for (const QString &line : std::as_const(mLines)) {
        const QRegularExpressionMatch end = totalLine.match(line);
        if (end.hasMatch()) {
            if (++totals == asked) {
                [&] { QCOMPARE(end.captured(1).toInt(), int(listed.size())); }();
                break;
            }
            listed.clear();
        } else if (entry.match(line).hasMatch()) {
            listed.append(line);
        }
    }
    return listed;
}

QStringList cEmulatorProcess::Subscriptions(const QString &object)
{
    const QRegularExpression entry(QStringLiteral(" param=(\\d+) .* sync=(\\S+)$"));
    QStringList subscriptions;
    for (const QString &line : Subscribers(object)) {
        const QRegularExpressionMatch match = entry.match(line);
        // An entry with "param=7" that ends in "sync=1" becomes "7 sync=1".
        subscriptions.append(
            QStringLiteral("%1 sync=%2").arg(match.captured(1), match.captured(2)));
    }
    return subscriptions;
}

QString cEmulatorProcess::LayoutObjectFor(const QString &path)
{
    // The path is escaped so that its characters match literally. The object is captured up to the
    // first " rule=", so its name may contain spaces.
    const QRegularExpressionMatch made
        = WaitForLine(QStringLiteral("^layout pattern=") + QRegularExpression::escape(path)
                      + QStringLiteral(" object=(.+?) rule=\""));
    return made.hasMatch() ? made.captured(1) : QString();
}

void cEmulatorProcess::Command(const QString &line)
{
    mProcess.write(line.toUtf8() + '\n');
    // Pushes the line out now, without needing the event loop, so that it is not still queued here
    // when the caller goes on.
    mProcess.waitForBytesWritten(1000);
}

QString cEmulatorProcess::Text()
{
    Read();
    return mLines.join(QLatin1Char('\n'));
}

void cEmulatorProcess::Pause()
{
    const pid_t pid = pid_t(mProcess.processId());
    ::kill(pid, SIGSTOP);
    // The signal is only queued: on a busy machine the process may run on
    // for a while (long enough to answer what is sent to it next). Paused
    // means every one of its threads is seen stopped.
    QDeadlineTimer deadline(30000);
    while (!AllThreadsStopped(pid)) {
        if (deadline.hasExpired() || mProcess.state() == QProcess::NotRunning) {
            // This records the failure but does not leave the calling test, which continues after
            // Pause.
            QTest::qFail("the emulator did not stop", __FILE__, __LINE__);
            return;
        }
        QThread::msleep(1);
    }
}

// SIGCONT leaves a running process as it is, so the destructor can send it without knowing whether
// Pause was called.
void cEmulatorProcess::Resume()
{
    ::kill(pid_t(mProcess.processId()), SIGCONT);
}

bool cEmulatorProcess::Quit()
{
    Command(QStringLiteral("quit"));
    mProcess.closeWriteChannel();
    // A timeout, a crash and a nonzero exit code all give false; after a timeout the destructor
    // still has the process to end.
    return mProcess.waitForFinished(30000) && mProcess.exitStatus() == QProcess::NormalExit
        && mProcess.exitCode() == 0;
}

QStringList LoopbackUnitOptions()
{
    return {QStringLiteral("--no-announce"), QStringLiteral("--address"),
            QStringLiteral("127.0.0.1")};
}
