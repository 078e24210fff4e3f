// A configuration downloaded from the console emulator (its whole-layout mode)
// and its layout's widgets made from it, then a configuration update from the
// console downloaded and made again, as after an edit at the console: each
// time the layout holds every widget of the file and each comes online, and
// the download's temporary file is gone once the layout has been read from
// it.
//
// In the ThreadSanitizer build this is the run that sees both threads take
// their locks around a download: the dispatch thread stores the chunks under
// the registry lock, and the GUI thread reads the downloaded file and makes
// the widgets, whose drivers register under that same lock. A lock taken in
// the other order on either side is reported as a potential deadlock.
//
// The child processes (the configuration's generator, the emulator) are
// started with posix_spawn, not QProcess: QProcess starts its child with a
// vfork-like clone whose child runs through the sanitizer's interceptors on
// the parent's own thread state before it execs, and from then on the
// sanitizer no longer sees the GUI thread's locks at all.

#include "Application.h"
#include "ConnectionUnit.h"
#include "EmbeddedAssets.h"
#include "RunnerConfig.h"
#include "RunnerLayout.h"
#include "SurfexControllerConfigClient.h"
#include "UnitsTestKit.h"
#include "ZKNetWidget.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// One widget of each console-linked kind of the scale configuration, and more
// of the common ones (meters, buttons) in a large panel's proportions.
constexpr int kWidgets = 25;
constexpr int kTimeoutMs = 60000;

// Where the program's temporary files go in this test (TMPDIR).
QTemporaryDir *gTemporaryFiles = nullptr;

// A child process started with posix_spawn: its standard input a pipe (closed
// when the process is to end), its standard output and error a log file.
class cSpawnedProcess
{
public:
    cSpawnedProcess() = default;
    ~cSpawnedProcess() { Stop(); }
    cSpawnedProcess(const cSpawnedProcess &) = delete;
    cSpawnedProcess &operator=(const cSpawnedProcess &) = delete;

    // The environment is this process's, with these entries put first (the
    // C library takes the first of two entries of one name).
    bool Start(const QString &program, const QStringList &arguments, const QString &log,
               const QList<QByteArray> &environment = {})
    {
        mLog = log;
        int input[2];
        if (pipe2(input, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        const QByteArray logPath = QFile::encodeName(log);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);

        std::vector<QByteArray> words {QFile::encodeName(program)};
        for (const QString &argument : arguments)
            words.push_back(argument.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        QList<QByteArray> entries = environment;
        std::vector<char *> envp;
        for (QByteArray &entry : entries)
            envp.push_back(entry.data());
        for (char **entry = environ; *entry; ++entry)
            envp.push_back(*entry);
        envp.push_back(nullptr);

        const int failed
            = posix_spawnp(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        if (failed != 0) {
            close(input[1]);
            mPid = -1;
            return false;
        }
        mInput = input[1];
        return true;
    }

    void Write(const QString &line)
    {
        const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
        if (mInput >= 0 && write(mInput, bytes.constData(), size_t(bytes.size())) < 0)
            qWarning("writing to the child process failed");
    }

    QString Text() const
    {
        QFile file(mLog);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Waits for the process to end; whether it has ended, with exit code 0.
    bool Finished(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (mPid > 0) {
            int status = 0;
            const pid_t ended = waitpid(mPid, &status, WNOHANG);
            if (ended == mPid || ended < 0) {
                mPid = -1;
                mStatus = status;
                break;
            }
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return WIFEXITED(mStatus) && WEXITSTATUS(mStatus) == 0;
    }

    bool Running()
    {
        if (mPid > 0 && waitpid(mPid, &mStatus, WNOHANG) != 0)
            mPid = -1;
        return mPid > 0;
    }

    // The end of its input asks it to quit; a process that does not is killed.
    void Stop()
    {
        if (mInput >= 0) {
            close(mInput);
            mInput = -1;
        }
        if (mPid > 0 && !Finished(10000)) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
            mPid = -1;
        }
    }

private:
    pid_t mPid = -1;
    int mInput = -1;
    int mStatus = 0;
    QString mLog;
};

// The layout's console widgets; empty unless exactly one layout was read.
QList<cZKNetWidget *> LayoutWidgets(cApplication *app)
{
    QList<cZKNetWidget *> widgets;
    QQmlObjectListModel<cRunnerLayout> *layouts = app->GetCurrentConfig()->GetLayouts();
    if (layouts->count() == 1)
        static_cast<cRunnerLayout *>(layouts->get(0))->GetZKNetWidgets(widgets);
    return widgets;
}

int OnlineWidgets(cApplication *app)
{
    int online = 0;
    for (const cZKNetWidget *widget : LayoutWidgets(app))
        online += widget->IsOnline() && !widget->disabled() ? 1 : 0;
    return online;
}

// The downloaded configurations still on disk.
QStringList DownloadFiles()
{
    return QDir(gTemporaryFiles->path())
        .entryList({QStringLiteral("surfex-configuration-*")}, QDir::Files | QDir::Hidden);
}

bool ClientHoldsDownload(cApplication *app)
{
    auto *client = qobject_cast<cRunnerSurfexControllerConfigClient *>(
        app->GetPrimaryUnit()->GetConfigClient());
    if (!client)
        return false;
    std::lock_guard<std::mutex> lock(client->DownloadMutex());
    return client->GetDownloadDevice() != nullptr;
}

} // namespace

class tst_DownloadLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void downloadedLayoutComesOnline();
};

void tst_DownloadLayout::downloadedLayoutComesOnline()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("Scale.xml"));
    {
        cSpawnedProcess make;
        QVERIFY(make.Start(QStringLiteral("python3"),
                           {QStringLiteral(SURFEX_SOURCE_DIR "/scripts/make-scale-config.py"),
                            config, QString::number(kWidgets)},
                           dir.filePath(QStringLiteral("make.log"))));
        QVERIFY2(make.Finished(30000), qPrintable(make.Text()));
    }
    QFile logins(dir.filePath(QStringLiteral("logins")));
    QVERIFY(logins.open(QIODevice::WriteOnly));
    logins.write("operator s3cret\n");
    logins.close();

    // The emulator is the test's peer, not the code under test: in the
    // sanitizer build a report of its own goes to its log and is shown below,
    // but does not stop it halfway through the download.
    QList<QByteArray> environment;
    if (qEnvironmentVariableIsSet("TSAN_OPTIONS"))
        environment.append("TSAN_OPTIONS=" + qgetenv("TSAN_OPTIONS") + ":halt_on_error=0");
    cSpawnedProcess emulator;
    QVERIFY(emulator.Start(QStringLiteral(ZKNET_EMULATOR_PATH),
                           LoopbackUnitOptions()
                               + QStringList {QStringLiteral("--quiet-sends"),
                                              QStringLiteral("--logins"), logins.fileName(),
                                              QStringLiteral("--config"), config,
                                              QStringLiteral("--layout")},
                           dir.filePath(QStringLiteral("emulator.log")), environment));
    static const QRegularExpression listening(QStringLiteral("(^|\\n)listening "));
    QTRY_VERIFY2_WITH_TIMEOUT(emulator.Text().contains(listening) || !emulator.Running(),
                              qPrintable(emulator.Text()), 10000);
    QVERIFY2(emulator.Running(), qPrintable(emulator.Text()));

    auto app = std::make_unique<cApplication>(0, false, false, false);
    app->StartNetworking();
    QSignalSpy found(app.get(), &cApplication::connectionAttemptSuccessful);
    app->connectToPrimaryUnit(QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, kTimeoutMs);
    app->setUsername(QStringLiteral("operator"));
    app->setPassword(QStringLiteral("s3cret"));
    QSignalSpy downloaded(app.get(), &cApplication::downloadConfigSuccessful);
    QSignalSpy failed(app.get(), &cApplication::downloadConfigFailed);
    app->downloadConfig();

    // The first download, then the one an update at the console asks for
    // while the first layout's widgets are live.
    for (int download = 1; download <= 2; ++download) {
        if (download == 2)
            emulator.Write(QStringLiteral("config-updated"));
        QTRY_VERIFY_WITH_TIMEOUT(downloaded.count() == download || failed.count() > 0, kTimeoutMs);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(LayoutWidgets(app.get()).size(), kWidgets);
        QVERIFY(!ClientHoldsDownload(app.get()));
        QCOMPARE(DownloadFiles(), QStringList());
        // As the connecting page does when the download is done.
        app->GetCurrentConfig()->setOnline();
        QTRY_COMPARE_WITH_TIMEOUT(OnlineWidgets(app.get()), kWidgets, kTimeoutMs);
    }
    app.reset();
    emulator.Stop();
    const QString log = emulator.Text();
    const qsizetype report = log.indexOf(QLatin1String("WARNING: ThreadSanitizer"));
    if (report >= 0)
        qWarning("The emulator's own sanitizer report (not this test's verdict):\n%s",
                 qPrintable(log.mid(report, 4000)));
}

int main(int argc, char **argv)
{
    // A write to an emulator that has gone fails instead of ending the test.
    std::signal(SIGPIPE, SIG_IGN);
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QTemporaryDir temporaryFiles;
    gTemporaryFiles = &temporaryFiles;
    qputenv("TMPDIR", temporaryFiles.path().toLocal8Bit());
    QGuiApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zenkor"));
    QCoreApplication::setApplicationName(QStringLiteral("Surfex App Download Layout Test"));
    RegisterEmbeddedAssets();
    tst_DownloadLayout test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloadlayout.moc"
