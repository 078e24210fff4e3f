#pragma once

#include "ConfigBase.h"
#include "ConnectionUnit.h"
#include "SurfexControllerConfigClient.h"
#include "UnitsTestKit.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpressionMatch>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <functional>
#include <memory>

class cSyscallThread;
class cActionTickDriver;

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

// The emulator's options for a unit on 127.0.0.1 (LoopbackUnitOptions) with a
// users file of "admin" / "secret" and "guest" without a password.
QStringList UsersOptions(const QTemporaryDir &dir);

// A runner client (application version 1.5.3) whose manager has been found on
// 127.0.0.1; null (with a test failure) when the seek failed.
std::unique_ptr<cRunnerSurfexControllerConfigClient> FoundClient(const char *name,
                                                                 cClientEvents **events);
// Logs the client in as admin / secret and waits for the outcome.
bool LogIn(cSurfexControllerConfigClient *client, cClientEvents *events,
           const QString &user = QStringLiteral("admin"),
           const QString &password = QStringLiteral("secret"));

// The application side with a runner client that has found the console
// emulator, which runs with the users of UsersOptions, the whole layout
// ("--layout") and the options given. Torn down client first, then the
// emulator and the kernel.
class cLayoutConsole
{
public:
    // Makes the kernel (unless there is one), starts the emulator and finds it
    // with a client of this name; false, with the test failed, when one fails.
    bool Start(const char *clientName, const QStringList &options = {});

    QTemporaryDir mDir;
    std::unique_ptr<cApplicationKernel> mKernel;
    cEmulatorProcess mEmulator;
    std::unique_ptr<cRunnerSurfexControllerConfigClient> mClient;
    cClientEvents *mEvents = nullptr;
};

// A configuration that knows one unit for every id, so that a widget can be
// set online; the unit is never connected, so a test asks for the paths
// through its own client (AskForPath), as the unit would.
class cIdleUnitConfig : public cConfigBase
{
public:
    cIdleUnitConfig()
        : cConfigBase(nullptr)
        , mUnit(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("korvo"), nullptr)
    { }
    cConnectionUnit *GetUnitForId(int) override { return &mUnit; }
    bool IsEditorConfig() override { return false; }
    cConnectionUnit mUnit;
};

// Asks the client for a widget's path, as the widget's unit does, and waits
// for the answer (one of status 0 enables the widget again); whether the
// widget was given names to link.
template<typename tWidget>
bool AskForPath(cSurfexControllerConfigClient &client, tWidget &widget, const std::string &path)
{
    widget.setDisabled(true);
    client.RequestNamesAndParameters(path, &widget);
    QElapsedTimer clock;
    clock.start();
    while (widget.disabled() && clock.elapsed() < 8000)
        QTest::qWait(10);
    return !widget.GetLinkedNames().empty() && !widget.disabled();
}
