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

// The console emulator as a process on loopback, its output read line by line.
class cEmulatorProcess
{
public:
    cEmulatorProcess();
    ~cEmulatorProcess();

    // Starts it with these arguments and waits for its "listening" line.
    bool Start(const QStringList &arguments);
    // The first line (since the start) that matches, waiting for it; no match
    // when none came within the time.
    QRegularExpressionMatch WaitForLine(const QString &pattern, int timeoutMs = 10000);
    int CountLines(const QString &pattern);
    void Command(const QString &line);
    QString Text();
    // Quits it; whether it ended normally.
    bool Quit();

private:
    void Read();

    QProcess mProcess;
    QByteArray mBuffer;
    QStringList mLines;
};
