#pragma once

#include "SurfexControllerConfigClient.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpressionMatch>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <functional>
#include <memory>

class cSyscallThread;
class cActionTickDriver;

// The console emulator as a child process, on the ZKNet port of 127.0.0.1 in
// the test's own network namespace; its output is read line by line.
class cEmulatorProcess
{
public:
    cEmulatorProcess();
    ~cEmulatorProcess();

    // Starts it with the arguments; true once it listens.
    bool Start(const QStringList &arguments);
    void Command(const QString &line);
    // Stops and continues the process (SIGSTOP / SIGCONT): a unit that falls
    // silent with its connections open.
    void Pause();
    void Resume();
    // The first line matching pattern that arrives within timeoutMs (from the
    // start of the output).
    QRegularExpressionMatch WaitForLine(const QString &pattern, int timeoutMs = 5000);
    int CountLines(const QString &pattern);
    QString Text();

private:
    void Read();
    QProcess mProcess;
    QByteArray mBuffer;
    QStringList mLines;
};

// The signals of one client as text, in arrival order, recorded on the GUI thread.
class cClientEvents : public QObject
{
    Q_OBJECT

public:
    explicit cClientEvents(cSurfexControllerConfigClient *client);
    QStringList mEvents;
    QList<float> mDownloadProgress;
    QList<float> mUploadProgress;
    QByteArray mToken;
    int Count(const QString &event) const { return int(mEvents.count(event)); }
    // The latest event, empty before the first.
    QString Last() const { return mEvents.value(mEvents.size() - 1); }
};

// A names-and-parameters receiver that keeps every answer.
class cNamesReceiver : public SurfexController::cZKNetWidgetClientInterface
{
public:
    void NetObjectNamesAndParametersReceived(
        SurfexController::eRequestNameParamStatusCode status,
        const std::list<std::pair<std::string, unsigned long>> &namesAndParameters) override;
    struct sAnswer
    {
        int mStatus;
        SurfexController::tNameParamList mEntries;
    };
    QList<sAnswer> mAnswers;
};

// The application side: router, system builder, dispatch and tick threads and
// the network connection manager, torn down in reverse order.
class cApplicationKernel
{
public:
    cApplicationKernel();
    ~cApplicationKernel();

private:
    cSyscallThread *mDispatch = nullptr;
    cActionTickDriver *mTicks = nullptr;
};

// Writes a file into the directory and returns its path.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &contents);

// The emulator's options for a users file with "admin" / "secret" and "guest"
// without a password.
QStringList UsersOptions(const QTemporaryDir &dir);

// A runner client (application version 1.5.3) whose manager has been found on
// 127.0.0.1; null (with a test failure) when the seek failed.
std::unique_ptr<cRunnerSurfexControllerConfigClient> FoundClient(const char *name,
                                                                 cClientEvents **events);
// Logs the client in as admin / secret and waits for the outcome.
bool LogIn(cSurfexControllerConfigClient *client, cClientEvents *events,
           const QString &user = QStringLiteral("admin"),
           const QString &password = QStringLiteral("secret"));
