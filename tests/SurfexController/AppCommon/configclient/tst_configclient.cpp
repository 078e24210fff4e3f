// The configuration client against the console emulator on loopback, over
// version-1 and version-2 frames: login schemes and the version table, tokens,
// downloads with their progress and failures, uploads, names and parameters,
// metering and the manager's notices.

#include "ApplicationBase.h"
#include "ConfigClientRig.h"
#include "TraceCapture.h"
#include "ZKNetConnectionThread.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetRegistryRouter.h"

#include <QtCore/QRandomGenerator>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

#include <atomic>

using namespace SurfexController;

namespace {

// The emulator gets an extra option for version 1 alone. An empty list leaves it at its default,
// which the rows expect to be version 2.
QStringList Frames(bool v1)
{
    return v1 ? QStringList {QStringLiteral("--v1-frames")} : QStringList();
}

// Adds one row per frame version, so a test using it runs twice. The version goes into the row
// first, which is why "v1" has to be the first column a table declares; the callback then streams
// the remaining columns in their declared order. A callback that streams nothing suits a table
// with that single column.
void AddFramesRows(const char *name, const std::function<void(QTestData &)> &fill)
{
    for (bool v1 : {true, false}) {
        QTestData &row = QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
            QLatin1String(name), v1 ? QStringLiteral("v1") : QStringLiteral("v2"))));
        row << v1;
        fill(row);
    }
}

// The generator is seeded with the size, so two calls with the same size give the same bytes and a
// failing run can be repeated. Every seventh byte is forced to zero, beginning with the first: of
// 10 bytes, numbers 0 and 7 are zero. Code that treated the contents as a C string would therefore
// cut them at once.
QByteArray SampleBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(size);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 7 == 0 ? 0 : generator.bounded(256));
    return bytes;
}

// Reads the whole download while holding the client's download mutex, so the device is neither
// replaced nor written by a holder of that mutex in between. The text "<no device>" keeps a
// download that does not exist apart from one that is empty.
QByteArray ReadDownload(cRunnerSurfexControllerConfigClient *client, QString *fileName = nullptr,
                        QFileDevice::Permissions *permissions = nullptr)
{
    std::lock_guard<std::mutex> lock(client->DownloadMutex());
    QIODevice *device = client->GetDownloadDevice();
    if (!device)
        return QByteArray("<no device>");
    // A device that is no file leaves both output arguments as the caller set them.
    if (auto *file = qobject_cast<QFileDevice *>(device)) {
        if (fileName)
            *fileName = file->fileName();
        if (permissions)
            *permissions = file->permissions();
    }
    // The position is wherever the last use of the device left it, so reading has to begin with a
    // rewind. This also lets a test read the same download twice.
    device->seek(0);
    return device->readAll();
}

// Waits until the emulator has handled a names request sent after everything
// before it: the manager answers requests in order.
bool Sync(cSurfexControllerConfigClient *client, cEmulatorProcess &emulator)
{
    // Each call gets a pattern of its own, so the wait cannot be satisfied by the line of an
    // earlier call. The space that ends the expression keeps "sync/1" from matching "sync/10".
    static int counter = 0;
    const std::string pattern = "sync/" + std::to_string(++counter);
    cNamesReceiver receiver;
    client->RequestNamesAndParameters(pattern, &receiver);
    const bool seen = emulator
                          .WaitForLine(QStringLiteral("^names conn=\\d+ id=\\d+ pattern=%1 ")
                                           .arg(QString::fromStdString(pattern)))
                          .hasMatch();
    // Gives answers that are already on their way back a moment to arrive. The receiver lives on
    // this stack frame and the client holds its address, so it must be withdrawn before the
    // function returns, whether or not the line was seen.
    QTest::qWait(50);
    client->CancelNamesAndParameters(&receiver);
    return seen;
}

} // namespace

// Qt Test finds the tests through the private slots and takes the rows of a test from the slot of
// the same name ending in _data. Each test sets up its own directory, kernel, emulator and client,
// so no connection, queue or login is carried over from one row to the next.
class tst_ConfigClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void login_data();
    void login();
    void uselessChallengeRefused_data();
    void uselessChallengeRefused();
    void timeLimits_data();
    void timeLimits();
    void busySeekStartedAgain();
    void downloads_data();
    void downloads();
    void downloadFailures_data();
    void downloadFailures();
    void downloadLimit_data();
    void downloadLimit();
    void downloadBeyondPools_data();
    void downloadBeyondPools();
    void droppedChunkBlamesApplication();
    void nextDownloadPassesOverGivenUpChunks_data();
    void nextDownloadPassesOverGivenUpChunks();
    void queuedDownloads();
    void awaitedRequestsTakeTurns();
    void tokens_data();
    void tokens();
    void uploads_data();
    void uploads();
    void namesAndParameters_data();
    void namesAndParameters();
    void cancelledReceiverGetsNoLateAnswer();
    void metering_data();
    void metering();
    void notices();
    void noCredentialInTrace();
};

void tst_ConfigClient::initTestCase()
{
    // Sockets without a proxy of their own now connect directly. A proxy configured on the machine
    // could otherwise come between the client and loopback.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

// One row per way a login can go, each over both frame versions. A major version of -1 means the
// manager offers no version object. An empty outcome means the seek itself fails and no login is
// tried. Failure code 5 stands for a refused login and 7 for a manager that is too new.
void tst_ConfigClient::login_data()
{
    QTest::addColumn<bool>("v1");
    QTest::addColumn<QStringList>("version");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("seek"); // SeekSuccessful or SeekFailed
    QTest::addColumn<int>("major");
    QTest::addColumn<QString>("outcome"); // Authenticated, AuthenticationFailed or ""
    QTest::addColumn<int>("failureCode");
    const QStringList none;
    AddFramesRows("challenge, major 1", [&](QTestData &r) {
        r << none << QStringLiteral("admin") << QStringLiteral("secret")
          << QStringLiteral("SeekSuccessful") << 1 << QStringLiteral("Authenticated") << 0;
    });
    // The password differs from the right one in the case of a single letter, so a comparison that
    // ignored case would let this row log in.
    AddFramesRows("challenge, wrong password", [&](QTestData &r) {
        r << none << QStringLiteral("admin") << QStringLiteral("Secret")
          << QStringLiteral("SeekSuccessful") << 1 << QStringLiteral("AuthenticationFailed") << 5;
    });
    AddFramesRows("challenge, user without password", [&](QTestData &r) {
        r << none << QStringLiteral("guest") << QString() << QStringLiteral("SeekSuccessful") << 1
          << QStringLiteral("Authenticated") << 0;
    });
    AddFramesRows("plain, major 0 at the application's version", [&](QTestData &r) {
        r << QStringList {QStringLiteral("--manager-version"), QStringLiteral("0:1.5.3")}
          << QStringLiteral("admin") << QStringLiteral("secret") << QStringLiteral("SeekSuccessful")
          << 0 << QStringLiteral("Authenticated") << 0;
    });
    // Without a version object the seek still succeeds: the client falls back to the plain scheme
    // instead of giving up.
    AddFramesRows("plain, no version object", [&](QTestData &r) {
        r << QStringList {QStringLiteral("--no-manager-version")} << QStringLiteral("admin")
          << QStringLiteral("secret") << QStringLiteral("SeekSuccessful") << -1
          << QStringLiteral("Authenticated") << 0;
    });
    AddFramesRows("plain, unknown user", [&](QTestData &r) {
        r << QStringList {QStringLiteral("--manager-version"), QStringLiteral("0:1.0.0")}
          << QStringLiteral("nobody") << QStringLiteral("secret")
          << QStringLiteral("SeekSuccessful") << 0 << QStringLiteral("AuthenticationFailed") << 5;
    });
    // The manager's major version 2 ends the seek with SeekFailed, although the manager was found
    // and did answer.
    AddFramesRows("newer manager refused", [&](QTestData &r) {
        r << QStringList {QStringLiteral("--manager-version"), QStringLiteral("2:1.6.0")}
          << QStringLiteral("admin") << QStringLiteral("secret") << QStringLiteral("SeekFailed")
          << 2 << QString() << 7;
    });
}

void tst_ConfigClient::login()
{
    QFETCH(bool, v1);
    QFETCH(QStringList, version);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, seek);
    QFETCH(int, major);
    QFETCH(QString, outcome);
    QFETCH(int, failureCode);

    QTemporaryDir dir;
    // Locals are destroyed in reverse order: the client goes first, then the emulator, then the
    // kernel and last the directory with the emulator's files. The client thus never outlives the
    // kernel it was made under. The other tests keep this order too.
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir) + version + Frames(v1)));
    cClientEvents *events = nullptr;
    auto client = FoundClient("LoginClient", &events);
    QVERIFY(client);
    // The events are compared without waiting, so this relies on FoundClient coming back only once
    // the seek has ended, whether it succeeded or failed.
    QCOMPARE(events->mEvents, QStringList {seek});
    QCOMPARE(client->GetManagerMajorVersion(), major);
    // The frame version is polled, because it need not be settled at the moment the seek ends.
    QTRY_COMPARE(NetworkConnectionUsesV2Messages(client->GetManagerConnectionId()), !v1);
    if (outcome.isEmpty()) {
        QCOMPARE(client->GetFailureCode(), failureCode);
        // Refused at once: not for want of an answer.
        QVERIFY(!client->HasSeekTimedOut());
        return;
    }
    // LogIn waits for the outcome and returns whether it was a success, so a row that expects
    // AuthenticationFailed compares false with false here.
    QCOMPARE(LogIn(client.get(), events, user, password),
             outcome == QLatin1String("Authenticated"));
    QCOMPARE(client->GetFailureCode(), failureCode);
    QVERIFY(!client->IsRequestPending());
    // Only a major version above 0 brings a challenge. Both 0 and -1, the missing version object,
    // lead to the plain scheme.
    const QString scheme = major > 0 ? QStringLiteral("challenge") : QStringLiteral("plain");
    QVERIFY2(emulator.WaitForLine(QStringLiteral("^login conn=\\d+ scheme=%1 result=").arg(scheme))
                 .hasMatch(),
             qPrintable(emulator.Text()));

    // The device type goes only to managers above major version 0.
    client->SendClientDeviceType(1);
    // For a manager of major version 0 the expected count is zero, which proves something only
    // after the emulator has handled a request sent later than the device type.
    QVERIFY(Sync(client.get(), emulator));
    QCOMPARE(emulator.CountLines(QStringLiteral("^device-type conn=\\d+ value=1$")),
             major > 0 ? 1 : 0);
}

// Three challenges that give the client nothing usable to compute an answer from. Each has to be
// noticed by the client itself, since the emulator sends them like any other.
void tst_ConfigClient::uselessChallengeRefused_data()
{
    QTest::addColumn<QString>("challenge");
    QTest::newRow("empty") << QString();
    QTest::newRow("zero bytes only") << QStringLiteral("AAAAAAAA");
    QTest::newRow("nothing of the alphabet") << QStringLiteral("*!*");
}

void tst_ConfigClient::uselessChallengeRefused()
{
    QFETCH(QString, challenge);
    QTemporaryDir dir;
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(
        emulator.Start(UsersOptions(dir) + QStringList {QStringLiteral("--challenge"), challenge}));
    cClientEvents *events = nullptr;
    auto client = FoundClient("ChallengeClient", &events);
    QVERIFY(client);
    // The client reports the same event and code 5 as for a wrong password, so its user has a
    // single login failure to handle.
    QVERIFY(!LogIn(client.get(), events));
    QCOMPARE(events->Last(), QStringLiteral("AuthenticationFailed"));
    QCOMPARE(client->GetFailureCode(), 5);
    // No answer went out: it would be the same for every login.
    QVERIFY(Sync(client.get(), emulator));
    QCOMPARE(emulator.CountLines(QStringLiteral("scheme=challenge result=")), 0);
}

// Each row silences the manager at a different point and names the one event and code that must
// follow: 2 for a seek, 5 for a login, 4 for a download.
void tst_ConfigClient::timeLimits_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("step"); // -1 seek of a silent unit, 0 seek, 1 login, 2 download
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("failureCode");
    QTest::newRow("manager seek never answered")
        << QStringList() << -1 << QStringLiteral("SeekFailed") << 2;
    QTest::newRow("silent version object") << QStringList {QStringLiteral("--silent-version")} << 0
                                           << QStringLiteral("SeekFailed") << 2;
    // This row and the next silence two different requests of the same login. Both waits must end
    // alike, so a login cannot hang halfway through the challenge exchange.
    QTest::newRow("login never answered")
        << QStringList {QStringLiteral("--ignore-method"), QStringLiteral("260")} << 1
        << QStringLiteral("AuthenticationFailed") << 5;
    QTest::newRow("challenge answer never answered")
        << QStringList {QStringLiteral("--ignore-method"), QStringLiteral("263")} << 1
        << QStringLiteral("AuthenticationFailed") << 5;
    // The test's 100 bytes make ten chunks of 10, of which the emulator sends one. What has to run
    // out is the limit on the gap between chunks, after the download has already begun well.
    QTest::newRow("download stalls after a chunk")
        << QStringList {QStringLiteral("--stall-after"), QStringLiteral("1"),
                        QStringLiteral("--chunk-size"), QStringLiteral("10")}
        << 2 << QStringLiteral("DownloadConfigFailed") << 4;
}

void tst_ConfigClient::timeLimits()
{
    QFETCH(QStringList, options);
    QFETCH(int, step);
    QFETCH(QString, event);
    QFETCH(int, failureCode);
    QTemporaryDir dir;
    const QString config = WriteFile(dir, QStringLiteral("c.xml"), SampleBytes(100));
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir) + options
                           + QStringList {QStringLiteral("--config"), config}));
    // The connection is asked for before the emulator is paused and before a time limit runs. In
    // the row with a silent unit it is thus the seek that goes unanswered.
    QVERIFY(NetworkConnectToHost("127.0.0.1") != ZK_NET_NO_CONNECTION);
    LockRegistryRouter();
    // The client is made by hand because FoundClient returns one whose seek is already over, while
    // here the limits must be in place before the seek starts. It is constructed under the
    // registry router's lock, which is released before anything is waited for.
    cRunnerSurfexControllerConfigClient client("LimitClient", 1, 5, 3);
    UnlockRegistryRouter();
    cSurfexControllerConfigClient::sTimeLimits limits;
    limits.mSeek = std::chrono::milliseconds(400);
    limits.mVersion = std::chrono::milliseconds(400);
    limits.mLogin = std::chrono::milliseconds(400);
    limits.mChunkGap = std::chrono::milliseconds(400);
    client.SetTimeLimits(limits);
    cClientEvents events(&client);
    // The pause has to come before the seek, or the emulator might answer in between.
    if (step < 0)
        emulator.Pause();
    client.Seek("127.0.0.1/Surfex Controller Config Manager");
    // The rows with step -1 and 0 test the seek itself and go straight to the wait below. The
    // others need a manager that was found, and the download row a login as well.
    if (step > 0) {
        QTRY_COMPARE(events.mEvents, QStringList {QStringLiteral("SeekSuccessful")});
        if (step == 2)
            QVERIFY(LogIn(&client, &events));
        // Authenticate is called directly instead of through LogIn, so that the wait for the
        // outcome is the common one below, with the same bound for every row.
        if (step == 1)
            client.Authenticate(cApplicationBase::HashPassword(QStringLiteral("admin")),
                                cApplicationBase::HashPasswordDigest(QStringLiteral("secret")));
        else
            client.DownloadConfig(0, {});
    }
    // Five seconds is far beyond the 400 ms of a limit, so a slow machine does not fail the row,
    // while a limit that never fires still does.
    QTRY_COMPARE_WITH_TIMEOUT(events.Last(), event, 5000);
    QCOMPARE(client.GetFailureCode(), failureCode);
    // The seek's own time limit is told apart from the later steps'.
    QCOMPARE(client.HasSeekTimedOut(), step <= 0);
    QVERIFY(!client.IsRequestPending());
    QVERIFY(!client.IsDownloadRunning());
    // Exactly one failure: nothing fires again later, not even the late answer.
    emulator.Resume();
    // The wait is longer than the 400 ms limits: a timer left running after the failure would fire
    // within it and add a second event. It also leaves time for the resumed emulator to answer
    // what it had received while paused.
    QTest::qWait(600);
    QCOMPARE(events.Count(event), 1);
    // In the seek rows an answer that comes after the limit must not turn the failed seek into a
    // successful one.
    QCOMPARE(events.Count(QStringLiteral("SeekSuccessful")), step > 0 ? 1 : 0);
}

void tst_ConfigClient::busySeekStartedAgain()
{
    // A unit at 127.0.0.2 accepts the connection and never says a word: a seek
    // of its manager stays busy. A second seek, of the emulator's manager, gives
    // that one up and is answered; the first one's end (its connection dropped
    // for want of a hello acknowledge) changes nothing afterwards.
    QTemporaryDir dir;
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir)));
    QTcpServer silent;
    // The silent unit listens on the common port at a second loopback address, so the host at the
    // start of the seek's path is what tells the two units apart.
    QVERIFY(silent.listen(QHostAddress(QStringLiteral("127.0.0.2")), ZKNET_TCP_PORT));
    // The id is kept to show later that the client's manager connection is the emulator's and not
    // the silent unit's.
    const UWORD emulatorId = NetworkConnectToHost("127.0.0.1");
    QVERIFY(emulatorId != ZK_NET_NO_CONNECTION);
    LockRegistryRouter();
    cRunnerSurfexControllerConfigClient client("RestartClient", 1, 5, 3);
    UnlockRegistryRouter();
    cSurfexControllerConfigClient::sTimeLimits limits;
    limits.mSeek = std::chrono::milliseconds(60000); // only the seeks themselves end them
    limits.mVersion = std::chrono::milliseconds(60000);
    client.SetTimeLimits(limits);
    cClientEvents events(&client);

    client.Seek("127.0.0.2/Surfex Controller Config Manager");
    // This call blocks without running the thread's event loop, so the connection it waits for has
    // to be made on another thread.
    QVERIFY(silent.waitForNewConnection(10000));
    QTcpSocket *accepted = silent.nextPendingConnection();
    QVERIFY(accepted);
    // The find has gone out on the silent unit's connection: the seek is busy.
    QTRY_VERIFY(accepted->bytesAvailable() > 0);
    // Without this check a first seek that had already failed would go unnoticed, and the second
    // would not be interrupting anything.
    QVERIFY(events.mEvents.isEmpty());

    client.Seek("127.0.0.1/Surfex Controller Config Manager");
    // The whole list is compared, so giving up the first seek must not produce an event of its
    // own, neither a failure nor a success.
    QTRY_COMPARE_WITH_TIMEOUT(events.mEvents, QStringList {QStringLiteral("SeekSuccessful")},
                              15000);
    QCOMPARE(client.GetManagerConnectionId(), emulatorId);
    QVERIFY(LogIn(&client, &events));

    // The silent unit's connection ends; the abandoned seek stays abandoned.
    QTRY_COMPARE_WITH_TIMEOUT(accepted->state(), QAbstractSocket::UnconnectedState,
                              ZKNET_HELLO_ACK_DEADLINE_MS + 10000);
    // A second login on the same connection shows that the end of the other connection has not
    // disturbed the client's link to its manager.
    QVERIFY(LogIn(&client, &events));
    QCOMPARE(events.Count(QStringLiteral("SeekFailed")), 0);
    QCOMPARE(events.Count(QStringLiteral("SeekSuccessful")), 1);
    QCOMPARE(client.GetManagerConnectionId(), emulatorId);
}

// The last column is the size divided by the chunk size, rounded up, but at least 1: 250 bytes in
// chunks of 100 make 3, and an empty configuration still arrives as one empty chunk.
void tst_ConfigClient::downloads_data()
{
    QTest::addColumn<bool>("v1");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<int>("chunks");
    AddFramesRows("empty configuration", [](QTestData &r) { r << 0 << 32000 << 1; });
    AddFramesRows("one chunk", [](QTestData &r) { r << 10 << 32000 << 1; });
    AddFramesRows("three chunks", [](QTestData &r) { r << 250 << 100 << 3; });
    AddFramesRows("many chunks", [](QTestData &r) { r << 64000 << 1000 << 64; });
    AddFramesRows("full-size chunks", [](QTestData &r) { r << 100000 << 32000 << 4; });
    // The runner writes the file in batches of a mebibyte: a batch that ends
    // with the last chunk, and batches that end inside a chunk.
    AddFramesRows("one mebibyte", [](QTestData &r) { r << 1048576 << 32768 << 32; });
    // Two mebibytes are 2097152 bytes, so 70000 remain for a last, shorter batch. The first batch
    // ends at byte 1048576, which is 32 whole chunks of 32000 and 24576 bytes of the next. In all
    // 67.7 chunks are needed, hence 68.
    AddFramesRows("over two mebibytes", [](QTestData &r) { r << 2167152 << 32000 << 68; });
}

void tst_ConfigClient::downloads()
{
    QFETCH(bool, v1);
    QFETCH(int, size);
    QFETCH(int, chunkSize);
    QFETCH(int, chunks);
    QTemporaryDir dir;
    const QByteArray contents = SampleBytes(size);
    const QString config = WriteFile(dir, QStringLiteral("config.xml"), contents);
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(
        emulator.Start(UsersOptions(dir) + Frames(v1)
                       + QStringList {QStringLiteral("--config"), config,
                                      QStringLiteral("--chunk-size"), QString::number(chunkSize)}));
    cClientEvents *events = nullptr;
    auto client = FoundClient("DownloadClient", &events);
    QVERIFY(client);
    QVERIFY(LogIn(client.get(), events));
    client->DownloadConfig(0, {3, 1});
    QTRY_COMPARE_WITH_TIMEOUT(events->Last(), QStringLiteral("DownloadConfigSuccessful"), 10000);
    // Chunk i of n reports (i + 1) / n, so three chunks give 1/3, 2/3 and 1. The list comparison
    // is exact, so the expected values have to be computed in float and by the same steps as the
    // client's.
    QList<float> expected;
    for (int i = 0; i < chunks; ++i)
        expected.append((float(i) + 1.0f) / float(chunks));
    QCOMPARE(events->mDownloadProgress, expected);
    QString fileName;
    QFileDevice::Permissions permissions;
    QCOMPARE(ReadDownload(client.get(), &fileName, &permissions), contents);
    // Group and others may neither read nor write the stored configuration. The owner's rights are
    // masked out of the comparison.
    QCOMPARE(permissions
                 & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                    | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QVERIFY(QFile::exists(fileName));
    // A successful download still counts as running: it keeps its place and its file until the
    // application has taken it. Anything asked for meanwhile stays queued.
    QVERIFY(client->IsDownloadRunning());
    // Taken by the application: the file goes.
    client->DownloadNextQueued();
    QVERIFY(!client->IsDownloadRunning());
    QVERIFY(!QFile::exists(fileName));
    QCOMPARE(events->Count(QStringLiteral("DownloadConfigFailed")), 0);
}

// Code 4 covers a manager that refuses or sends chunks that do not fit together, 8 a file that
// cannot be written here, and 3 a connection that is lost. The 250 bytes in chunks of 100 make
// three chunks, enough for one to be skipped, repeated or mislabelled.
void tst_ConfigClient::downloadFailures_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("unstorable");
    QTest::addColumn<QString>("command"); // sent after the first chunk arrived
    QTest::addColumn<QStringList>("events"); // after Authenticated
    QTest::addColumn<int>("failureCode");
    const QStringList failed = {QStringLiteral("DownloadConfigFailed")};
    const auto fault = [](const char *kind) {
        return QStringList {QStringLiteral("--chunk-fault"), QLatin1String(kind)};
    };
    QTest::newRow("refused") << QStringList {QStringLiteral("--refuse-download")} << false
                             << QString() << failed << 4;
    QTest::newRow("chunk skipped") << fault("skip") << false << QString() << failed << 4;
    QTest::newRow("chunk repeated") << fault("repeat") << false << QString() << failed << 4;
    QTest::newRow("last index changes")
        << fault("last-changes") << false << QString() << failed << 4;
    QTest::newRow("last chunk too short") << fault("short") << false << QString() << failed << 4;
    QTest::newRow("cannot be stored") << QStringList() << true << QString() << failed << 8;
    // Stalling after one of three chunks keeps the download from finishing before the drop command
    // takes effect. The loss of the connection is reported first and the failed download after it.
    QTest::newRow("connection closed mid-download")
        << QStringList {QStringLiteral("--stall-after"), QStringLiteral("1")} << false
        << QStringLiteral("drop")
        << QStringList {QStringLiteral("ConnectionTerminated"),
                        QStringLiteral("DownloadConfigFailed")}
        << 3;
}

void tst_ConfigClient::downloadFailures()
{
    QFETCH(QStringList, options);
    QFETCH(bool, unstorable);
    QFETCH(QString, command);
    QFETCH(QStringList, events);
    QFETCH(int, failureCode);
    QTemporaryDir dir;
    const QString config = WriteFile(dir, QStringLiteral("config.xml"), SampleBytes(250));
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir) + options
                           + QStringList {QStringLiteral("--config"), config,
                                          QStringLiteral("--chunk-size"), QStringLiteral("100")}));
    cClientEvents *log = nullptr;
    auto client = FoundClient("FailingDownloadClient", &log);
    QVERIFY(client);
    QVERIFY(LogIn(client.get(), log));
    // In the row that cannot store, the temporary directory is pointed at a path that does not
    // exist, so creating the download's file fails. The old value is kept to be put back once the
    // failure has been reported.
    const QByteArray tmp = qgetenv("TMPDIR");
    if (unstorable)
        qputenv("TMPDIR", dir.filePath(QStringLiteral("missing")).toUtf8());
    client->DownloadConfig(0, {});
    if (!command.isEmpty()) {
        // The first progress value shows that a chunk has arrived, so the connection is closed in
        // the middle of the download and not before it.
        QTRY_VERIFY(!log->mDownloadProgress.isEmpty());
        emulator.Command(command);
    }
    // The 2 counts SeekSuccessful and Authenticated, which come before the events of the row.
    QTRY_VERIFY_WITH_TIMEOUT(log->mEvents.size() >= 2 + events.size(), 8000);
    qputenv("TMPDIR", tmp);
    QCOMPARE(log->mEvents.mid(1 + 1), events); // after SeekSuccessful, Authenticated
    QCOMPARE(client->GetFailureCode(), failureCode);
    if (failureCode == 8)
        QCOMPARE(QByteArray(kConfigClientStoreFailedText),
                 QByteArray("Could not store the downloaded configuration"));
    // A failure must leave nothing behind: no request awaited, no download holding the queue and
    // no device with part of the contents.
    QVERIFY(!client->IsRequestPending());
    QVERIFY(!client->IsDownloadRunning());
    QCOMPARE(ReadDownload(client.get()), QByteArray("<no device>"));
    // The row with a command has lost its connection, so there is no manager left to ask again.
    if (command.isEmpty()) {
        // The next download is not queued behind the failed one.
        client->DownloadConfig(0, {});
        QVERIFY(emulator.WaitForLine(QStringLiteral("^download conn=\\d+ .*\\n?"), 100).hasMatch());
        // One line is the failed download's and the other this one's. If the failed download still
        // held the queue, the second request would not go out and the count would stay at 1.
        QTRY_COMPARE(emulator.CountLines(QStringLiteral("^download conn=")), 2);
    }
}
void tst_ConfigClient::downloadBeyondPools_data()
{
    QTest::addColumn<bool>("v1");
    QTest::newRow("v1") << true;
    QTest::newRow("v2") << false;
}

// The console sends a configuration larger than the router's pools may hold
// as fast as TCP lets it, while the application takes nothing: the connection
// stops reading, the console waits, and the whole configuration arrives once
// the application takes messages again.
void tst_ConfigClient::downloadBeyondPools()
{
    QFETCH(bool, v1);
    // One and a half times the cap cannot fit into the large pool, however empty it is when the
    // download starts.
    const int size = int(ZKNET_POOL_LARGE_BYTE_CAP + ZKNET_POOL_LARGE_BYTE_CAP / 2);
    QTemporaryDir dir;
    const QByteArray contents = SampleBytes(size);
    const QString config = WriteFile(dir, QStringLiteral("config.xml"), contents);
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(
        emulator.Start(UsersOptions(dir) + Frames(v1)
                       + QStringList {QStringLiteral("--config"), config,
                                      QStringLiteral("--chunk-size"), QStringLiteral("32000")}));
    cClientEvents *events = nullptr;
    auto client = FoundClient("LargeDownloadClient", &events);
    QVERIFY(client);
    QVERIFY(LogIn(client.get(), events));
    cRegistryRouter *router = GetRegistryRouter();
    cTraceCapture capture;
    // Delivery stops before the request is made, so no chunk can be taken early. The request
    // itself still goes out, as the chunks that fill the pool show.
    router->SetRunning(false); // the dispatch thread delivers nothing meanwhile
    client->DownloadConfig(0, {});
    QTRY_VERIFY_WITH_TIMEOUT(router->IsReceiveHeld(), 10000);
    // Held, the console keeps trying: nothing is dropped however long it lasts.
    QTest::qWait(500);
    QVERIFY(router->IsReceiveHeld());
    QCOMPARE(router->GetDroppedMessageCount(client->GetHandle()), 0ull);
    // With dispatch stopped the client has seen nothing of the download, although the pool is full
    // of it.
    QVERIFY(events->mDownloadProgress.isEmpty());
    router->SetRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(events->Last(), QStringLiteral("DownloadConfigSuccessful"), 30000);
    QCOMPARE(events->Count(QStringLiteral("DownloadConfigFailed")), 0);
    // The division rounds up, as the last chunk may be shorter: with 64001 bytes it gives 96000 /
    // 32000 = 3. One progress value per chunk means none was lost or delivered twice.
    QCOMPARE(events->mDownloadProgress.size(), (size + 31999) / 32000);
    QCOMPARE(router->GetDroppedMessageCount(client->GetHandle()), 0ull);
    QVERIFY(!router->IsReceiveHeld());
    const QByteArray received = ReadDownload(client.get());
    QCOMPARE(received.size(), contents.size());
    QVERIFY(received == contents);
    QVERIFY2(!capture.Text().contains("Pools Full"), capture.Text().left(2000).constData());
}

// A message for the client that the router still drops (its pools full of
// local messages, which nothing holds back) fails the download with the
// application's own reason, not as the unit's error.
void tst_ConfigClient::droppedChunkBlamesApplication()
{
    QTemporaryDir dir;
    const QString config = WriteFile(dir, QStringLiteral("config.xml"), SampleBytes(250));
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir)
                           + QStringList {QStringLiteral("--config"), config,
                                          QStringLiteral("--chunk-size"), QStringLiteral("100")}));
    cClientEvents *log = nullptr;
    auto client = FoundClient("DroppingDownloadClient", &log);
    QVERIFY(client);
    QVERIFY(LogIn(client.get(), log));
    cRegistryRouter *router = GetRegistryRouter();
    cTraceCapture capture;
    // While nothing is dispatched, what arrives or is posted stays in the pools. Otherwise the
    // fillers would be taken out as fast as they are posted.
    router->SetRunning(false);
    client->DownloadConfig(0, {});
    QVERIFY(emulator.WaitForLine(QStringLiteral("^download conn=")).hasMatch());
    // Local messages for a handle nobody holds fill the large pool.
    cZKNetMessage filler(1024 * 1024);
    filler.mDestination = ZKNET_MAX_HANDLE;
    int posted = 0;
    // Posts until the router first refuses. The bound is twice the number of fillers that fit
    // below the cap, so a router that refused nothing would fail the test instead of looping for
    // ever.
    while (router->PostLocalMessage(filler))
        QVERIFY(++posted <= 2 * int(ZKNET_POOL_LARGE_BYTE_CAP / filler.mLength));
    // This message carries no chunk at all. A loss of anything addressed to the client during a
    // download is enough to fail it, since a chunk might have been what was lost.
    cZKNetMessage lost(2000);
    lost.mDestination = client->GetHandle();
    QVERIFY(!router->PostLocalMessage(lost));
    // Drops are counted by destination: the refused filler was meant for another handle and does
    // not appear here.
    QCOMPARE(router->GetDroppedMessageCount(client->GetHandle()), 1ull);
    router->SetRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(log->Last(), QStringLiteral("DownloadConfigFailed"), 8000);
    // The code differs from the 4 of a misbehaving manager, so the user is not told to look for
    // the fault at the unit.
    QCOMPARE(client->GetFailureCode(), int(eConfigClientChunkDropped));
    QCOMPARE(log->Count(QStringLiteral("DownloadConfigSuccessful")), 0);
    QVERIFY(!client->IsRequestPending());
    QVERIFY(!client->IsDownloadRunning());
    QVERIFY(capture.Text().contains(kConfigClientChunkDroppedText));
    // The next download works again.
    client->DownloadConfig(0, {});
    QTRY_COMPARE_WITH_TIMEOUT(log->Last(), QStringLiteral("DownloadConfigSuccessful"), 8000);
}

// A download this application gives up (here: past its byte limit) goes on
// at the console, which has no way to stop it: the chunks still on their way
// are not taken for those of the next download, even when it is asked for
// at once (on the dispatch thread, as the download ends), so that every late
// chunk arrives while it runs.
void tst_ConfigClient::nextDownloadPassesOverGivenUpChunks_data()
{
    QTest::addColumn<bool>("v1");
    QTest::addColumn<qint64>("limit"); // of the download given up
    QTest::addColumn<int>("givenUpAt"); // the chunk it stops at
    // 2000 bytes in chunks of 100.
    AddFramesRows("given up at the first chunk", [](QTestData &r) { r << qint64(50) << 0; });
    // A download stops at the chunk whose bytes take the total past the limit. After chunk 8 there
    // are 900 bytes, within 950; chunk 9 makes it 1000. In the next row chunk 18 takes the total
    // from 1800 to 1900, past 1850, with one chunk still to come.
    AddFramesRows("given up at a middle chunk", [](QTestData &r) { r << qint64(950) << 9; });
    AddFramesRows("given up at the last but one", [](QTestData &r) { r << qint64(1850) << 18; });
}

void tst_ConfigClient::nextDownloadPassesOverGivenUpChunks()
{
    QFETCH(bool, v1);
    QFETCH(qint64, limit);
    QFETCH(int, givenUpAt);
    constexpr int kChunks = 20;
    QTemporaryDir dir;
    const QByteArray contents = SampleBytes(kChunks * 100);
    const QString config = WriteFile(dir, QStringLiteral("config.xml"), contents);
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir) + Frames(v1)
                           + QStringList {QStringLiteral("--config"), config,
                                          QStringLiteral("--chunk-size"), QStringLiteral("100")}));
    cClientEvents *log = nullptr;
    auto client = FoundClient("GivenUpDownloadClient", &log);
    QVERIFY(client);
    QVERIFY(LogIn(client.get(), log));
    cRunnerSurfexControllerConfigClient *raw = client.get();
    // The count is raised in the handler on the dispatch thread and read on the test's thread,
    // hence the atomic.
    std::atomic<int> failures {0};
    // The direct connection runs the handler on the thread that reports the failure, before that
    // thread goes on to the next message. A queued one would let late chunks pass while no
    // download runs, and the case this test is about would not arise.
    connect(
        raw, &cSurfexControllerConfigClient::DownloadConfigFailed, raw,
        [raw, &failures] {
            // Only the first failure starts another download. If the second failed as well,
            // starting again each time would go on without end.
            if (failures.fetch_add(1) != 0)
                return;
            // The limit has to be lifted before the new request, or the second download would stop
            // at the same chunk as the first.
            raw->SetDownloadByteLimit(cSurfexControllerConfigClient::kDefaultDownloadByteLimit);
            raw->DownloadConfig(0, {});
        },
        Qt::DirectConnection);
    client->SetDownloadByteLimit(limit);
    QStringList trace;
    bool ended = false;
    {
        cTraceCapture capture;
        client->DownloadConfig(0, {});
        // A failing QTRY macro would return from the test at once and lose the trace. qWaitFor
        // just reports the timeout, so the messages can still be saved and shown below.
        ended = QTest::qWaitFor(
            [&] {
                return log->Count(QStringLiteral("DownloadConfigSuccessful"))
                    + log->Count(QStringLiteral("DownloadConfigFailed"))
                    >= 2;
            },
            8000);
        trace = capture.Messages();
    }
    QVERIFY(ended);
    // The trace tells why when the second one failed too.
    QVERIFY2(log->mEvents.mid(2)
                 == QStringList({QStringLiteral("DownloadConfigFailed"),
                                 QStringLiteral("DownloadConfigSuccessful")}),
             qPrintable((log->mEvents + trace).join(QLatin1Char('\n'))));
    QCOMPARE(failures.load(), 1);
    // Both requests reached the console and each was for all 20 chunks, so the first was not cut
    // short on its side.
    QCOMPARE(emulator.CountLines(QStringLiteral("^download conn=\\d+ chunks=%1 ").arg(kChunks)), 2);
    QCOMPARE(ReadDownload(client.get()), contents);
    QVERIFY(!client->IsRequestPending());
    // Passing over late chunks is normal and leaves nothing in the trace; the single line belongs
    // to the download that was given up.
    QCOMPARE(trace.size(), 1);
    // The line counts chunks from 0 and names the last index, not the number of chunks: the middle
    // row reads "chunk 9 of 19".
    QCOMPARE(trace.first(),
             QStringLiteral("ERROR: %1: download stopped at chunk %2 of %3")
                 .arg(ConfigDownloadTooLargeText(limit))
                 .arg(givenUpAt)
                 .arg(kChunks - 1));
    // The next download's progress, every chunk once in order: no late chunk
    // of the first was reported as one of it.
    QList<float> progress;
    for (int i = 0; i < kChunks; ++i)
        progress.append(ChunkProgress(UWORD(i), UWORD(kChunks - 1)));
    // The chunk that passes the limit has its progress reported too, so the first download leaves
    // givenUpAt + 1 values. Given up at chunk 9 it leaves ten, and the second download's twenty
    // follow from index 10.
    QCOMPARE(log->mDownloadProgress.mid(givenUpAt + 1), progress);
}

void tst_ConfigClient::downloadLimit_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("failureText");
    // 250 bytes in chunks of 100.
    QTest::newRow("at the limit") << qint64(250) << true << QString();
    QTest::newRow("one byte past, in the last chunk")
        << qint64(249) << false
        << QStringLiteral("Config data is larger than the limit of 249 bytes");
    QTest::newRow("past in the first chunk")
        << qint64(99) << false
        << QStringLiteral("Config data is larger than the limit of 99 bytes");
}

void tst_ConfigClient::downloadLimit()
{
    QFETCH(qint64, limit);
    QFETCH(bool, stored);
    QFETCH(QString, failureText);
    QTemporaryDir dir;
    const QByteArray contents = SampleBytes(250);
    const QString config = WriteFile(dir, QStringLiteral("config.xml"), contents);
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir)
                           + QStringList {QStringLiteral("--config"), config,
                                          QStringLiteral("--chunk-size"), QStringLiteral("100")}));
    cClientEvents *log = nullptr;
    auto client = FoundClient("LimitedDownloadClient", &log);
    QVERIFY(client);
    // The default is checked before the test replaces it.
    QCOMPARE(client->GetDownloadByteLimit(),
             cSurfexControllerConfigClient::kDefaultDownloadByteLimit);
    client->SetDownloadByteLimit(limit);
    QVERIFY(LogIn(client.get(), log));
    QStringList trace;
    bool ended = false;
    {
        cTraceCapture capture;
        client->DownloadConfig(0, {});
        // The three events are SeekSuccessful, Authenticated and the end of the download. As the
        // wait returns instead of ending the test, the trace is saved in either case.
        ended = QTest::qWaitFor([&] { return log->mEvents.size() >= 3; }, 8000);
        trace = capture.Messages();
    }
    QVERIFY(ended);
    QCOMPARE(log->mEvents.mid(2),
             QStringList {stored ? QStringLiteral("DownloadConfigSuccessful")
                                 : QStringLiteral("DownloadConfigFailed")});
    if (stored) {
        QCOMPARE(ReadDownload(client.get()), contents);
        // A download within its limit writes nothing to the trace.
        QCOMPARE(trace, QStringList());
        return;
    }
    // The download stops at the chunk that passes the limit, with one line,
    // and nothing of it is kept.
    QCOMPARE(client->GetFailureCode(), int(eConfigClientDownloadTooLarge));
    QCOMPARE(ConfigDownloadTooLargeText(limit), failureText);
    QCOMPARE(trace.size(), 1);
    // The line goes on after this text to say at which chunk the download stopped, so only its
    // beginning is compared.
    QVERIFY2(trace.first().startsWith(QStringLiteral("ERROR: ") + failureText),
             qPrintable(trace.first()));
    QVERIFY(!client->IsRequestPending());
    QVERIFY(!client->IsDownloadRunning());
    QCOMPARE(ReadDownload(client.get()), QByteArray("<no device>"));
    // The default limit is named in mebibytes.
    QCOMPARE(ConfigDownloadTooLargeText(cSurfexControllerConfigClient::kDefaultDownloadByteLimit),
             QStringLiteral("Config data is larger than the limit of 256 MiB"));
}

void tst_ConfigClient::queuedDownloads()
{
    QTemporaryDir dir;
    const QByteArray contents = SampleBytes(300);
    const QString config = WriteFile(dir, QStringLiteral("config.xml"), contents);
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir)
                           + QStringList {QStringLiteral("--config"), config,
                                          QStringLiteral("--chunk-size"), QStringLiteral("100")}));
    cClientEvents *events = nullptr;
    auto client = FoundClient("QueueClient", &events);
    QVERIFY(client);
    QVERIFY(LogIn(client.get(), events));
    client->DownloadConfig(0, {});
    // The first download is not finished, so this request waits in the client's queue and nothing
    // is sent for it yet.
    client->DownloadConfig(1, {7});
    QTRY_COMPARE(events->Count(QStringLiteral("DownloadConfigSuccessful")), 1);
    // A count of 1 could also mean that the second request had not arrived yet. Once the emulator
    // has handled a later request, it shows that none was sent, even though the first download has
    // succeeded.
    QVERIFY(Sync(client.get(), emulator));
    QCOMPARE(emulator.CountLines(QStringLiteral("^download conn=")), 1);
    QCOMPARE(ReadDownload(client.get()), contents);
    // Releases the finished download and sends the queued request. Its contents have to be read
    // before this call, as its file is removed.
    client->DownloadNextQueued();
    QTRY_COMPARE(events->Count(QStringLiteral("DownloadConfigSuccessful")), 2);
    QCOMPARE(emulator.CountLines(QStringLiteral("^download conn=")), 2);
    QCOMPARE(ReadDownload(client.get()), contents);
    // Two downloads of three chunks each; the queued one reports its progress from the beginning.
    QCOMPARE(events->mDownloadProgress.size(), 6);
}

void tst_ConfigClient::awaitedRequestsTakeTurns()
{
    QTemporaryDir dir;
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir)));
    cClientEvents *events = nullptr;
    auto client = FoundClient("TurnsClient", &events);
    QVERIFY(client);
    QStringList trace;
    {
        cTraceCapture capture;
        // The token request is made while the login awaits its challenge: it
        // must wait, and so be answered for a logged-in client.
        client->Authenticate(cApplicationBase::HashPassword(QStringLiteral("admin")),
                             cApplicationBase::HashPasswordDigest(QStringLiteral("secret")));
        client->RequestLoginToken("Stage", "127.0.0.1");
        QTRY_COMPARE(events->mEvents.size(), 3);
        trace = capture.Messages();
    }
    // The order is the proof: the token arrives after Authenticated, although it was asked for
    // before the login could be complete.
    QCOMPARE(events->mEvents,
             (QStringList {QStringLiteral("SeekSuccessful"), QStringLiteral("Authenticated"),
                           QStringLiteral("LoginTokenReceived Stage")}));
    QCOMPARE(events->mToken.size(), kLoginTokenSize);
    // A second awaited request that took the place of the first would be reported in the trace
    // with this word.
    QVERIFY2(trace.filter(QStringLiteral("Overwriting")).isEmpty(),
             qPrintable(trace.join(QLatin1Char('\n'))));
    QVERIFY(!client->IsRequestPending());
}

void tst_ConfigClient::tokens_data()
{
    QTest::addColumn<bool>("v1");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("event");
    // The emulator is given the fallback as plain text, but the event carries its digest, so the
    // expected text has to be built from the digest.
    const QString fallback
        = QString::fromStdString(cApplicationBase::HashPasswordDigest(QStringLiteral("fallback")));
    AddFramesRows("token granted", [](QTestData &r) {
        r << QStringList() << QStringLiteral("LoginTokenReceived Stage Left");
    });
    AddFramesRows("refused with a fallback", [&](QTestData &r) {
        r << QStringList {QStringLiteral("--refuse-token"), QStringLiteral("4"),
                          QStringLiteral("--token-fallback"), QStringLiteral("fallback")}
          << QStringLiteral("LoginTokenFailure 4 Stage Left %1").arg(fallback);
    });
    // The emulator has a fallback here as well, yet the event ends with an empty one after the
    // last space. Of the two refusal codes, 4 passes the fallback on and 3 does not.
    AddFramesRows("refused without a fallback", [](QTestData &r) {
        r << QStringList {QStringLiteral("--refuse-token"), QStringLiteral("3"),
                          QStringLiteral("--token-fallback"), QStringLiteral("fallback")}
          << QStringLiteral("LoginTokenFailure 3 Stage Left ");
    });
}

void tst_ConfigClient::tokens()
{
    QFETCH(bool, v1);
    QFETCH(QStringList, options);
    QFETCH(QString, event);
    QTemporaryDir dir;
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir) + options + Frames(v1)));
    cClientEvents *events = nullptr;
    auto primary = FoundClient("PrimaryClient", &events);
    QVERIFY(primary);
    QVERIFY(LogIn(primary.get(), events));
    primary->RequestLoginToken("Stage Left", "127.0.0.1");
    QTRY_COMPARE(events->mEvents.size(), 3);
    QCOMPARE(events->Last(), event);
    QCOMPARE(primary->GetFailureCode(), 0); // a token refusal does not count as a failure
    // The refusal rows end here, as there is no token to log in with.
    if (events->mToken.isEmpty())
        return;

    // A further client logs in with the token; a changed token is refused.
    cClientEvents *furtherEvents = nullptr;
    // The first client stays logged in while the second uses its token, both within one kernel and
    // against the same emulator.
    auto further = FoundClient("FurtherClient", &furtherEvents);
    QVERIFY(further);
    QByteArray wrong = events->mToken;
    // Flipping the lowest bit of the first byte changes the token but keeps its length, so it is
    // refused for its value and not for its size.
    wrong[0] = char(wrong[0] ^ 1);
    further->LoginWithToken(wrong);
    // The second login is asked for without waiting for the first. The two take turns, the answers
    // come in the order of the calls, and a refused token does not spoil the next attempt.
    further->LoginWithToken(events->mToken);
    QTRY_COMPARE(furtherEvents->mEvents.size(), 3);
    QCOMPARE(
        furtherEvents->mEvents.mid(1),
        (QStringList {QStringLiteral("AuthenticationFailed"), QStringLiteral("Authenticated")}));
}

// Uploads go out in chunks of 32000 bytes: 64001 bytes need two full ones and a third with a
// single byte, and an empty configuration is still sent as one empty chunk. Of the manager's error
// statuses, 6 keeps its own failure code while 9 becomes the general 4.
void tst_ConfigClient::uploads_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("failureCode");
    QTest::newRow("empty") << 0 << 0 << 1 << QStringLiteral("UploadConfigSuccessful") << 0;
    QTest::newRow("exactly one chunk")
        << 32000 << 0 << 1 << QStringLiteral("UploadConfigSuccessful") << 0;
    QTest::newRow("two chunks and a byte")
        << 64001 << 0 << 3 << QStringLiteral("UploadConfigSuccessful") << 0;
    QTest::newRow("status 6") << 64001 << 6 << 3 << QStringLiteral("UploadConfigFailed") << 6;
    QTest::newRow("other status") << 100 << 9 << 1 << QStringLiteral("UploadConfigFailed") << 4;
}

void tst_ConfigClient::uploads()
{
    QFETCH(int, size);
    QFETCH(int, status);
    QFETCH(int, chunks);
    QFETCH(QString, event);
    QFETCH(int, failureCode);
    QTemporaryDir dir;
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(
        emulator.Start(UsersOptions(dir)
                       + QStringList {QStringLiteral("--upload-status"), QString::number(status)}));
    cClientEvents *events = nullptr;
    auto client = FoundClient("UploadClient", &events);
    QVERIFY(client);
    QVERIFY(LogIn(client.get(), events));
    const QByteArray bytes = SampleBytes(size);
    // The call returns true in the rows that later fail as well: it says the upload was taken on,
    // and the manager's verdict comes as an event.
    QVERIFY(client->UploadConfig(bytes));
    QTRY_COMPARE(events->mEvents.size(), 3);
    QCOMPARE(events->Last(), event);
    QCOMPARE(client->GetFailureCode(), failureCode);
    QCOMPARE(emulator.CountLines(QStringLiteral("^upload conn=\\d+ chunk=")), chunks);
    // The emulator hashes what it has put together from the chunks, so a chunk lost, repeated or
    // out of order shows as a different sum even where the byte count is right.
    const QString sha1
        = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    QVERIFY(emulator
                .WaitForLine(QStringLiteral("^upload conn=\\d+ status=%1 bytes=%2 sha1=%3$")
                                 .arg(status)
                                 .arg(size)
                                 .arg(sha1))
                .hasMatch());
    // The emulator writes the chunk's index and the last index, both counted from 0, so the third
    // of three reads "2/2".
    if (chunks == 3)
        QVERIFY(
            emulator.WaitForLine(QStringLiteral("^upload conn=\\d+ chunk=2/2 len=1$")).hasMatch());
    // The progress is complete in the failed rows too, since the manager gives its status after
    // the last chunk.
    QList<float> expected;
    for (int i = 0; i < chunks; ++i)
        expected.append((float(i) + 1.0f) / float(chunks));
    QCOMPARE(events->mUploadProgress, expected);
}

void tst_ConfigClient::namesAndParameters_data()
{
    QTest::addColumn<bool>("v1");
    AddFramesRows("names", [](QTestData &) {});
}

void tst_ConfigClient::namesAndParameters()
{
    QFETCH(bool, v1);
    QTemporaryDir dir;
    // Each line holds a pattern, a name and a parameter number. Two lines share a pattern, so one
    // request has two answers, and 0x1001 is 4097 in the expected list below.
    const QString names = WriteFile(dir, QStringLiteral("names.txt"),
                                    "mix/* Fader 4096\nmix/* Fader 0x1001\nbus/1 Bus 4200\n");
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir) + Frames(v1)
                           + QStringList {QStringLiteral("--names"), names}));
    cClientEvents *events = nullptr;
    auto client = FoundClient("NamesClient", &events);
    QVERIFY(client);
    // The size of a parameter number depends on the frame version, so it has to be settled before
    // names are requested.
    QTRY_COMPARE(NetworkConnectionUsesV2Messages(client->GetManagerConnectionId()), !v1);
    cNamesReceiver first;
    cNamesReceiver second;
    cNamesReceiver other;
    client->RequestNamesAndParameters("mix/*", &first);
    client->RequestNamesAndParameters("mix/*", &second);
    client->RequestNamesAndParameters("nothing/here", &other);
    // Waiting for the third receiver is enough: requests are answered in order, so the first two
    // have their answers by then and can be checked at once.
    QTRY_COMPARE(other.mAnswers.size(), 1);
    // The file holds bare names; the client hands them out with the unit's host in front, ready to
    // be used as a path.
    const tNameParamList mix = {{"127.0.0.1/Fader", 4096}, {"127.0.0.1/Fader", 4097}};
    QCOMPARE(first.mAnswers.size(), 1);
    QCOMPARE(first.mAnswers[0].mStatus, 0);
    QVERIFY(first.mAnswers[0].mEntries == mix);
    QCOMPARE(second.mAnswers.size(), 1);
    // Status 1 with an empty list is how a receiver learns that its pattern matches nothing. It
    // still gets its answer.
    QCOMPARE(other.mAnswers[0].mStatus, 1);
    QVERIFY(other.mAnswers[0].mEntries.empty());

    // An update reaches every receiver of the pattern.
    emulator.Command(QStringLiteral("names-update mix/* Other 70000"));
    QTRY_COMPARE(second.mAnswers.size(), 2);
    QTRY_COMPARE(first.mAnswers.size(), 2);
    // A version-1 entry carries a 16-bit parameter number.
    const tNameParamList updated = {{"127.0.0.1/Other", v1 ? 70000ul % 65536 : 70000ul}};
    QVERIFY(first.mAnswers[1].mEntries == updated);
    // The update was for another pattern, so this receiver keeps its single answer.
    QCOMPARE(other.mAnswers.size(), 1);

    // Cancelling one of two receivers withdraws nothing; the last one does.
    client->CancelNamesAndParameters(&first);
    // Makes the count of zero meaningful: a cancel sent by the call above would have been handled
    // before this later request.
    QVERIFY(Sync(client.get(), emulator));
    QCOMPARE(emulator.CountLines(QStringLiteral("^cancel conn=\\d+ pattern=mix/\\*$")), 0);
    client->CancelNamesAndParameters(&second);
    QVERIFY(emulator.WaitForLine(QStringLiteral("^cancel conn=\\d+ pattern=mix/\\*$")).hasMatch());

    // A receiver that asks for another pattern withdraws its old one first.
    client->RequestNamesAndParameters("bus/1", &other);
    QVERIFY(
        emulator.WaitForLine(QStringLiteral("^names conn=\\d+ id=\\d+ pattern=bus/1 ")).hasMatch());
    QVERIFY(
        emulator.WaitForLine(QStringLiteral("^cancel conn=\\d+ pattern=nothing/here$")).hasMatch());
    QTRY_COMPARE(other.mAnswers.size(), 2);
    QVERIFY(other.mAnswers[1].mEntries == (tNameParamList {{"127.0.0.1/Bus", 4200}}));
    // The receivers are locals whose addresses the client holds, so each must be withdrawn before
    // the test returns.
    client->CancelNamesAndParameters(&other);
}

void tst_ConfigClient::cancelledReceiverGetsNoLateAnswer()
{
    QTemporaryDir dir;
    const QString names = WriteFile(dir, QStringLiteral("names.txt"), "mix/* Fader 4096\n");
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir) + QStringList {QStringLiteral("--names"), names}));
    cClientEvents *events = nullptr;
    auto client = FoundClient("LateClient", &events);
    QVERIFY(client);
    auto gone = std::make_unique<cNamesReceiver>();
    // The request is out before it is cancelled, so the manager's answer is on its way to a
    // receiver that no longer wants it.
    client->RequestNamesAndParameters("mix/*", gone.get());
    client->CancelNamesAndParameters(gone.get());
    // The receiver is gone before its reply arrives; under ASan a late call
    // would be a use after free, here it would be a recorded answer.
    cNamesReceiver *watched = gone.get();
    Q_UNUSED(watched);
    cNamesReceiver survivor;
    // The same pattern is asked for again, so the client has a receiver for it when the earlier
    // answer arrives and has to tell the two apart.
    client->RequestNamesAndParameters("mix/*", &survivor);
    // This answer was asked for later than the cancelled one. Once it is here, the other has been
    // dealt with and the emptiness checked below is final.
    QTRY_COMPARE(survivor.mAnswers.size(), 1);
    QVERIFY(gone->mAnswers.isEmpty());
    gone.reset();
    client->CancelNamesAndParameters(&survivor);
}

void tst_ConfigClient::metering_data()
{
    QTest::addColumn<bool>("v1");
    AddFramesRows("metering", [](QTestData &) {});
}

void tst_ConfigClient::metering()
{
    QFETCH(bool, v1);
    QTemporaryDir dir;
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(
        emulator.Start(UsersOptions(dir) + Frames(v1)
                       + QStringList {QStringLiteral("--metering-sources"), QStringLiteral("3")}));
    cClientEvents *events = nullptr;
    auto client = FoundClient("MeteringClient", &events);
    QVERIFY(client);
    // The setup is not complete until the sources have been asked for and answered.
    QVERIFY(!client->IsMeteringSetupComplete());
    client->RequestMeteringSources();
    QTRY_COMPARE_WITH_TIMEOUT(events->Count(QStringLiteral("MeteringSetupComplete")), 1, 8000);
    QVERIFY(client->IsMeteringSetupComplete());
    cMeteringSourcesClient *metering = client->GetMeteringClient();
    QVERIFY(metering->HasRepeater());
    // in/1 mono (2 readings), in/2 stereo (4), in/3 mono (2).
    LockRegistryRouter();
    // The repeater is also used from the dispatch thread, so it is read under the registry
    // router's lock.
    const size_t readings = metering->Repeater()->ReadingCount();
    UnlockRegistryRouter();
    QCOMPARE(readings, size_t(8));

    // A meter name is answered with the repeater's parameter.
    cNamesReceiver meter;
    client->RequestNamesAndParameters("meter/in/2/1/righths", &meter);
    QTRY_COMPARE(meter.mAnswers.size(), 1);
    const std::string repeater = "MeteringClient_MeteringClient_Repeater";
    // The parameter is 4096 plus the index of the reading. The mono in/1 takes indices 0 and 1, so
    // in/2 begins at 2, and this meter is the last of its four: 2 + 3 = 5.
    QVERIFY(meter.mAnswers[0].mEntries.front() == std::make_pair(repeater, 4096ul + 2 + 3));
    cNamesReceiver plain;
    client->RequestNamesAndParameters("mix/1", &plain);
    QTRY_COMPARE(plain.mAnswers.size(), 1);
    QCOMPARE(plain.mAnswers[0].mStatus, 1);

    // Readings stream in as datagrams and are shown through the ballistics.
    emulator.Command(QStringLiteral("meter 1 1000"));
    // Takes the lock anew for each poll and returns a copy, so the dispatch thread can update the
    // readings between two tries.
    const auto reading = [&](size_t i) {
        LockRegistryRouter();
        const auto value = metering->Repeater()->Reading(i);
        UnlockRegistryRouter();
        return value;
    };
    // The source number in the command counts from 0, so 1 is in/2, and index 5 is the reading
    // whose name was asked for above. It is polled because datagrams and ballistics take time to
    // bring it to 1000.
    QTRY_COMPARE_WITH_TIMEOUT(reading(5), (std::pair<SWORD, SWORD>(1000, 1000)), 5000);
    // The neighbouring source in/1 must stay at rest, which shows that the readings are spread to
    // the right indices.
    QCOMPARE(reading(0).first, SWORD(0));

    // Changed descriptions rebuild the repeater and ask every meter name again.
    emulator.Command(QStringLiteral("metering-changed"));
    QTRY_COMPARE_WITH_TIMEOUT(meter.mAnswers.size(), 2, 5000);
    // The first line is from the original request and the second from the one made after the
    // rebuild.
    QCOMPARE(emulator.CountLines(QStringLiteral("pattern=meter/in/2/1/righths ")), 2);
    // A name that is no meter does not depend on the repeater, so it is not asked for again. Nor
    // is the completed setup announced a second time.
    QCOMPARE(plain.mAnswers.size(), 1);
    QCOMPARE(events->Count(QStringLiteral("MeteringSetupComplete")), 1);
    client->CancelNamesAndParameters(&meter);
    client->CancelNamesAndParameters(&plain);
}

void tst_ConfigClient::notices()
{
    QTemporaryDir dir;
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir)));
    cClientEvents *events = nullptr;
    auto client = FoundClient("NoticeClient", &events);
    QVERIFY(client);
    // No sources: set up at once, without a repeater.
    client->RequestMeteringSources();
    QTRY_COMPARE(events->Count(QStringLiteral("MeteringSetupComplete")), 1);
    QVERIFY(!client->GetMeteringClient()->HasRepeater());
    QVERIFY(LogIn(client.get(), events));
    emulator.Command(QStringLiteral("config-updated"));
    emulator.Command(QStringLiteral("scene-changed"));
    // SeekSuccessful, MeteringSetupComplete and Authenticated come first, so the two notices are
    // the fourth and fifth events, in the order in which they were sent.
    QTRY_COMPARE(events->mEvents.size(), 5);
    QCOMPARE(events->mEvents.mid(3),
             (QStringList {QStringLiteral("ConfigUpdated"), QStringLiteral("SceneChanged")}));
}

void tst_ConfigClient::noCredentialInTrace()
{
    QTemporaryDir dir;
    const QString config = WriteFile(dir, QStringLiteral("config.xml"), SampleBytes(500));
    // A fixed challenge lets the test compute the same answers as the client and look for them in
    // the trace.
    const QString challenge = QStringLiteral("c2FsdHktY2hhbGxlbmdlLWJ5dGVz");
    cApplicationKernel kernel;
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(UsersOptions(dir)
                           + QStringList {QStringLiteral("--config"), config,
                                          QStringLiteral("--chunk-size"), QStringLiteral("100"),
                                          QStringLiteral("--challenge"), challenge}));
    QByteArray trace;
    cClientEvents *events = nullptr;
    // Declared outside the block because the events are still needed after the capture has ended.
    // The capture starts before the client is made, so the trace covers the seek, the login, the
    // token and the download.
    std::unique_ptr<cRunnerSurfexControllerConfigClient> client;
    {
        cTraceCapture capture;
        client = FoundClient("SecretClient", &events);
        if (client && LogIn(client.get(), events)) {
            client->RequestLoginToken("Stage", "127.0.0.1");
            client->DownloadConfig(0, {});
            // The four events are the seek, the login, the token and the finished download.
            QTRY_COMPARE(events->mEvents.size(), 4);
        }
        trace = capture.Text();
    }
    // The block skips its steps when the client or the login is missing. These two checks keep
    // such a run from passing on a trace in which no secret could appear.
    QVERIFY(client);
    QCOMPARE(events->Count(QStringLiteral("DownloadConfigSuccessful")), 1);
    const QByteArray user
        = QByteArray::fromStdString(cApplicationBase::HashPassword(QStringLiteral("admin")));
    const QByteArray password
        = QByteArray::fromStdString(cApplicationBase::HashPasswordDigest(QStringLiteral("secret")));
    const QByteArray q = QByteArray::fromBase64(challenge.toLatin1());
    // Each secret is listed in the forms in which it might be written: the password as typed, both
    // hashes as text, the challenge, the two answers computed from it, and the token in
    // hexadecimal and in Base64. A new credential or a new way of encoding one needs an entry
    // here.
    const QList<QByteArray> secrets = {
        "secret",
        user,
        password,
        challenge.toLatin1(),
        QByteArray::fromStdString(ChallengeAnswer(QByteArray::fromBase64(user), q)),
        QByteArray::fromStdString(ChallengeAnswer(QByteArray::fromBase64(password), q)),
        events->mToken.toHex(),
        events->mToken.toBase64(),
    };
    for (const QByteArray &secret : secrets)
        QVERIFY2(!trace.contains(secret), secret.constData());
}

// The guiless main creates a QCoreApplication, which supplies the event loop that the waits and
// sockets need without requiring a display.
QTEST_GUILESS_MAIN(tst_ConfigClient)
#include "tst_configclient.moc"
