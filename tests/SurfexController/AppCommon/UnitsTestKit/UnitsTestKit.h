#pragma once

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class cActionTickDriver;
class cNetworkConnection;
class cSyscallThread;

// Fails the test unless every address of the host is a loopback address.
bool InsidePrivateNetwork();
#define UNITS_REQUIRE_PRIVATE_NETWORK()                                                            \
    do {                                                                                           \
        if (!InsidePrivateNetwork())                                                               \
            QFAIL("not inside a private network namespace: run the test through ctest");           \
    } while (false)

// The client's ZKNet system for one test, started and stopped in the order the
// application uses: router and system builder, the network connection manager
// with its keep-alive threads, the dispatch and the action tick threads.
class cClientSystem
{
public:
    explicit cClientSystem(int lostCommsTickMs = 1000);
    ~cClientSystem();
    cClientSystem(const cClientSystem &) = delete;
    cClientSystem &operator=(const cClientSystem &) = delete;

    cNetworkConnection *Manager() const { return mManager; }

private:
    cNetworkConnection *mManager = nullptr;
    std::unique_ptr<cSyscallThread> mDispatch;
    std::unique_ptr<cActionTickDriver> mTicks;
};

// The console emulator as a child process, its output read line by line.
class cEmulatorProcess
{
public:
    cEmulatorProcess();
    // A process still running is continued if paused and asked to quit (killed
    // if it does not).
    ~cEmulatorProcess();

    // Starts it with these arguments and waits for its "listening" line.
    bool Start(const QStringList &arguments);
    // The first line (since the start) that matches, waiting for it; no match
    // when none came within the time.
    QRegularExpressionMatch WaitForLine(const QString &pattern, int timeoutMs = 10000);
    int CountLines(const QString &pattern);
    // The "subscriber object=<object> ..." lines of its answer to "subscribers
    // <object>", asked for now; the test fails when no answer comes or its
    // count is not the number of lines.
    QStringList Subscribers(const QString &object);
    // The same as "<param> sync=<0|1>", one a subscription, in its order.
    QStringList Subscriptions(const QString &object);
    // The object the whole layout ("--layout") made for a path, waiting for
    // its "layout" line; empty when none came.
    QString LayoutObjectFor(const QString &path);
    // Writes one line of the emulator's console commands.
    void Command(const QString &line);
    QString Text();
    // Stops and continues the process (SIGSTOP / SIGCONT): a unit that falls
    // silent with its connections open. Pause returns once every thread of
    // the process is stopped (the test fails when that does not happen).
    void Pause();
    void Resume();
    // Quits it; whether it ended normally.
    bool Quit();

private:
    void Read();

    QProcess mProcess;
    QByteArray mBuffer;
    QStringList mLines;
};

// The console emulator as a child process whose output goes to a file, for
// long runs that measure this process: lines kept here would grow with the
// run and hide what the program holds.
class cLoggedEmulatorProcess
{
public:
    cLoggedEmulatorProcess() = default;
    // A process still running is asked to quit (killed if it does not).
    ~cLoggedEmulatorProcess();
    cLoggedEmulatorProcess(const cLoggedEmulatorProcess &) = delete;
    cLoggedEmulatorProcess &operator=(const cLoggedEmulatorProcess &) = delete;

    // Starts it with these arguments, its output to the log file, and waits
    // for its "listening" line.
    bool Start(const QString &log, const QStringList &arguments);
    // Writes one line of the emulator's console commands.
    void Command(const QString &line);
    // Everything it has printed so far.
    QString Text() const;

private:
    QProcess mProcess;
    QString mLog;
};

// The emulator's options for a unit that only this test reaches: no
// announcements, the ZKNet port of 127.0.0.1.
QStringList LoopbackUnitOptions();
