#include "ConfigClientRig.h"

#include "ApplicationBase.h"
#include "ZKNetActionTickDriver.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSyscallThread.h"
#include "ZKNetSystem.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

cClientEvents::cClientEvents(cSurfexControllerConfigClient *client)
{
    // Builds one slot per event name. The inner lambda keeps only the pointer, so names must be
    // string literals, which outlive the connection.
    const auto log = [this](const char *name) {
        return [this, name] { mEvents.append(QString::fromLatin1(name)); };
    };
    typedef cSurfexControllerConfigClient C;
    // Passing this as context ties each connection to the recorder's lifetime and has the slot run
    // in the recorder's thread.
    connect(client, &C::SeekSuccessful, this, log("SeekSuccessful"));
    connect(client, &C::SeekFailed, this, log("SeekFailed"));
    connect(client, &C::DownloadConfigSuccessful, this, log("DownloadConfigSuccessful"));
    connect(client, &C::DownloadConfigFailed, this, log("DownloadConfigFailed"));
    connect(client, &C::UploadConfigSuccessful, this, log("UploadConfigSuccessful"));
    connect(client, &C::UploadConfigFailed, this, log("UploadConfigFailed"));
    connect(client, &C::ConnectionTerminated, this, log("ConnectionTerminated"));
    connect(client, &C::ConfigUpdated, this, log("ConfigUpdated"));
    connect(client, &C::SceneChanged, this, log("SceneChanged"));
    connect(client, &C::Authenticated, this, log("Authenticated"));
    connect(client, &C::AuthenticationFailed, this, log("AuthenticationFailed"));
    connect(client, &C::MeteringSetupCompleteSignal, this, log("MeteringSetupComplete"));
    // Progress goes to lists of its own, so Last() still gives the latest named event during a
    // transfer.
    connect(client, &C::DownloadProgress, this, [this](float p) { mDownloadProgress.append(p); });
    connect(client, &C::UploadProgress, this, [this](float p) { mUploadProgress.append(p); });
    // A later token overwrites the earlier one. Count() compares whole strings, so a test must
    // include the unit name to find this event.
    connect(client, &C::LoginTokenReceived, this, [this](QByteArray token, std::string unit) {
        mToken = token;
        mEvents.append(QStringLiteral("LoginTokenReceived %1").arg(QString::fromStdString(unit)));
    });
    connect(
        client, &C::LoginTokenFailure, this,
        [this](SurfexController::eReplyFailureCodes code, std::string unit, std::string fallback) {
            // Code 2 for unit "korvo" with fallback "backup" gives "LoginTokenFailure 2 korvo
            // backup". The two strings share one arg() call, so a percent sign in the unit name is
            // not taken for a place marker.
            mEvents.append(
                QStringLiteral("LoginTokenFailure %1 %2 %3")
                    .arg(int(code))
                    .arg(QString::fromStdString(unit), QString::fromStdString(fallback)));
        });
}

void cNamesReceiver::NetObjectNamesAndParametersReceived(
    SurfexController::eRequestNameParamStatusCode status,
    const std::list<std::pair<std::string, unsigned long>> &namesAndParameters)
{
    // The list is copied, so an answer stays readable after the callback returns.
    mAnswers.append(sAnswer {int(status), namesAndParameters});
}

cApplicationKernel::cApplicationKernel()
{
    SetNetworkConnectionAvailable(true);
    cNetworkConnection::RegisterFactory();
    CreateZKNetSystem(1, true);
    NetworkGetConnection();
    mDispatch = new cSyscallThread;
    mTicks = new cActionTickDriver;
    mDispatch->Start();
    mTicks->StartThread();
    SetSystemRunning(true);
}

cApplicationKernel::~cApplicationKernel()
{
    // The running flag drops before any thread stops. The dispatch object is stopped first but
    // deleted after the tick driver, and the ZKNet system goes last, once nothing created on top
    // of it remains.
    SetSystemRunning(false);
    mDispatch->Stop();
    delete mTicks;
    delete mDispatch;
    cNetworkConnection::DeleteInstance();
    DestroyZKNetSystem();
}

QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &contents)
{
    // WriteOnly truncates an existing file of that name. The data is flushed and the file closed
    // when the QFile goes out of scope, so the path is ready for another process; a failed open
    // gives an empty string.
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(contents);
    return file.fileName();
}

QStringList UsersOptions(const QTemporaryDir &dir)
{
    return LoopbackUnitOptions()
        + QStringList {
            QStringLiteral("--logins"),
            WriteFile(dir, QStringLiteral("logins.txt"), "# name password\nadmin secret\nguest\n")};
}

// The recorder becomes a child of the client and is deleted with it, so callers must neither
// delete it nor use it after the client is gone.
std::unique_ptr<cRunnerSurfexControllerConfigClient> FoundClient(const char *name,
                                                                 cClientEvents **events)
{
    const UWORD id = NetworkConnectToHost("127.0.0.1");
    if (id == ZK_NET_NO_CONNECTION) {
        QTest::qFail("no connection to the emulator", __FILE__, __LINE__);
        return nullptr;
    }
    // The router stays locked just for the construction and is released before the seek and its
    // wait.
    LockRegistryRouter();
    auto client = std::make_unique<cRunnerSurfexControllerConfigClient>(name, 1, 5, 3);
    UnlockRegistryRouter();
    *events = new cClientEvents(client.get());
    (*events)->setParent(client.get());
    client->Seek("127.0.0.1/Surfex Controller Config Manager");
    // Success and failure are added together, so either outcome ends the wait below.
    const auto done = [events] {
        return (*events)->Count(QStringLiteral("SeekSuccessful"))
            + (*events)->Count(QStringLiteral("SeekFailed"));
    };
    QElapsedTimer clock;
    clock.start();
    while (done() == 0 && clock.elapsed() < 8000)
        QTest::qWait(10);
    return client;
}

bool cLayoutConsole::Start(const char *clientName, const QStringList &options)
{
    // An existing kernel is kept when Start is called again, while the client and its recorder are
    // replaced.
    if (!mKernel)
        mKernel = std::make_unique<cApplicationKernel>();
    if (!mEmulator.Start(UsersOptions(mDir) + QStringList {QStringLiteral("--layout")} + options)) {
        QTest::qFail(qPrintable(mEmulator.Text()), __FILE__, __LINE__);
        return false;
    }
    mClient = FoundClient(clientName, &mEvents);
    return mClient != nullptr;
}

bool LogIn(cSurfexControllerConfigClient *client, cClientEvents *events, const QString &user,
           const QString &password)
{
    // Outcomes of earlier logins stay in the list, so the wait looks for a rise in the count:
    // after one earlier login this is 1, and the loop runs until the sum differs from 1 or 12
    // seconds pass.
    const int before = events->Count(QStringLiteral("Authenticated"))
        + events->Count(QStringLiteral("AuthenticationFailed"));
    // User name and password go through different hash functions, so the two calls are not
    // interchangeable.
    client->Authenticate(cApplicationBase::HashPassword(user),
                         cApplicationBase::HashPasswordDigest(password));
    const auto outcomes = [&] {
        return events->Count(QStringLiteral("Authenticated"))
            + events->Count(QStringLiteral("AuthenticationFailed"));
    };
    QElapsedTimer clock;
    clock.start();
    while (outcomes() == before && clock.elapsed() < 12000)
        QTest::qWait(10);
    return events->Last() == QLatin1String("Authenticated");
}
