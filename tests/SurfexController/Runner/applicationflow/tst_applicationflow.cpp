// The application's road from a unit to a shown configuration, against the
// console emulator on loopback: connect, log in with both schemes, download
// and read; every failure in words; re-downloads on the unit's notices; old
// configurations given the primary unit; and the built-in demo.
#include "Application.h"
#include "ConfigClientRig.h"
#include "ConnectionUnit.h"
#include "EmbeddedAssets.h"
#include "FoundUnitsManager.h"
#include "RunnerConfig.h"
#include "RunnerLayout.h"

#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Limit for waits that depend on the emulator answering. The waits end as soon as their signal
// arrives, so a generous value costs time only when something fails.
constexpr int kFlowTimeoutMs = 15000;

// The only account the emulator knows: cFlowRig::Start writes it to the logins file, and the tests
// hand the same pair to Download.
const char kUser[] = "operator";
const char kPassword[] = "s3cret";

// A small image the configuration carries as resource 5.
const char kImageResource[]
    = "<ResourceGroup name=\"Images\"><Resource id=\"5\" type=\"image\" name=\"Dot.png\" "
      "subtype=\"png\" tags=\"\">iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8Dw"
      "HwAFBQIAX8jx0gAAAABJRU5ErkJggg==</Resource></ResourceGroup>";

// Builds a document with the given number of layouts, each holding one widget. extraRoot is pasted
// into the root start tag, so it must be attributes, and resources goes inside the Resources
// element; neither is escaped. Units is left empty, so a unit found in the configuration after
// reading was put there by the application.
QByteArray Configuration(const char *version, int layouts, const char *extraRoot = "",
                         const char *resources = "")
{
    QByteArray xml
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SurfexControllerConfig version=\"";
    xml += version;
    xml += "\" ";
    xml += extraRoot;
    xml += ">\n<UIOptions/>\n<Units/>\n<Layouts>\n";
    for (int i = 0; i < layouts; ++i) {
        // Pages are named from 1. The widget's unitId of -1 matters to
        // oldConfigurationGetsThePrimaryUnit, which checks whether reading moves the widget to
        // unit 0.
        xml += "<Layout name=\"Page " + QByteArray::number(i + 1)
            + "\" orientation=\"2\" screensaver=\"0\" fixedAspectRatio=\"0\" aspectRatio1=\"1\" "
              "aspectRatio2=\"1\" allUsers=\"1\" users=\"\" desktop=\"1\" phone=\"0\" tablet=\"1\" "
              "allScenes=\"1\" scenes=\"\">\n"
              "<Widget id=\"1\" type=\"zknet_button\" x=\"0.1\" y=\"0.1\" width=\"0.2\" "
              "height=\"0.2\" z=\"0\" group=\"\" unitId=\"-1\"/>\n"
              "</Layout>\n";
    }
    xml += "</Layouts>\n<Resources>";
    xml += resources;
    xml += "</Resources>\n</SurfexControllerConfig>\n";
    return xml;
}

// The layouts a configuration document states.
int StatedLayouts(QIODevice &device)
{
    QXmlStreamReader reader(&device);
    int layouts = 0;
    // atEnd() is also true after a parse error, so a malformed document ends the loop with the
    // count so far instead of spinning.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement
            && reader.name() == QLatin1String("Layout"))
            ++layouts;
    }
    return layouts;
}

// The emulator with one user and a stored configuration, and the
// application with networking running.
class cFlowRig
{
public:
    // Writes the logins and configuration files, then starts the emulator, then the application.
    // The files have to be complete first because the emulator gets their paths as arguments. If
    // any step before the application fails, the result is false and App() stays null, so callers
    // must check before going on.
    bool Start(const QByteArray &config, const QStringList &options = {})
    {
        QFile logins(mDir.filePath(QStringLiteral("logins")));
        if (!logins.open(QIODevice::WriteOnly))
            return false;
        logins.write(QByteArray(kUser) + ' ' + kPassword + '\n');
        // Closing flushes the buffered line to disk before the other process reads it; fileName()
        // stays valid afterwards.
        logins.close();
        QStringList arguments
            = LoopbackUnitOptions() + QStringList {QStringLiteral("--logins"), logins.fileName()};
        // Tests for null, not for empty. QByteArray("") is empty but not null, so the "zero bytes"
        // row still passes --config with a file of length 0, while a null array would start the
        // emulator with no --config at all.
        if (!config.isNull()) {
            QFile file(mDir.filePath(QStringLiteral("config.xml")));
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write(config);
            file.close();
            arguments << QStringLiteral("--config") << file.fileName();
        }
        if (!mEmulator.Start(arguments + options))
            return false;
        // Created only once the emulator is up, so networking starts with the unit already
        // running.
        mApp = std::make_unique<cApplication>(0, false, false, false);
        mApp->StartNetworking();
        return true;
    }

    // Connects to the emulator by address; true when its manager was found.
    bool Connect()
    {
        // Both spies are attached before the attempt starts, so a signal sent during the call
        // itself is counted too.
        QSignalSpy found(mApp.get(), &cApplication::connectionAttemptSuccessful);
        QSignalSpy failed(mApp.get(), &cApplication::connectionAttemptFailed);
        mApp->connectToPrimaryUnit(QStringLiteral("127.0.0.1"));
        // Waiting for either signal lets a refused attempt return at once instead of using up the
        // whole timeout; qWaitFor keeps the event loop running meanwhile.
        if (!QTest::qWaitFor([&] { return found.count() + failed.count() > 0; }, kFlowTimeoutMs))
            return false;
        // Exactly one success and no failure. It can be called again on the same rig, as
        // autoLogout does to reconnect, because the spies are new on each call.
        return found.count() == 1 && failed.count() == 0;
    }

    // Logs in and downloads; the name of the signal that ended it.
    QString Download(const QString &user, const QString &password)
    {
        // downloadConfig() takes no arguments, so the credentials must be set on the application
        // beforehand.
        mApp->setUsername(user);
        mApp->setPassword(password);
        QSignalSpy ok(mApp.get(), &cApplication::downloadConfigSuccessful);
        QSignalSpy failed(mApp.get(), &cApplication::downloadConfigFailed);
        mApp->downloadConfig();
        // A timeout gives "nothing", which no caller expects, so a comparison then fails with a
        // readable value instead of a bare false.
        if (!QTest::qWaitFor([&] { return ok.count() + failed.count() > 0; }, kFlowTimeoutMs))
            return QStringLiteral("nothing");
        return ok.count() ? QStringLiteral("downloadConfigSuccessful")
                          : QStringLiteral("downloadConfigFailed");
    }

    // The rig keeps ownership; the pointer is null until Start has succeeded and dies with the
    // rig.
    cApplication *App() const { return mApp.get(); }
    cEmulatorProcess &Emulator() { return mEmulator; }

    // The application goes first, while the emulator it talks to and the files are still there.
    ~cFlowRig() { mApp.reset(); }

private:
    // Declared first and so destroyed last: the directory with the logins and configuration files
    // outlives the emulator process.
    QTemporaryDir mDir;
    cEmulatorProcess mEmulator;
    std::unique_ptr<cApplication> mApp;
};

} // namespace

// QtTest runs the private slots as tests, taking the rows for each from the slot of the same name
// ending in _data, and calls init() before every row. Tests build their own rig or application as
// a local, so what carries over between rows is little more than mWindow and the global gDemoMode,
// which the demo tests leave false.
class tst_ApplicationFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Removes settings left by the row before, such as the remembered unit that the automatic
    // login tests store. It acts on the organisation and application names set in main.
    void init() { QSettings().clear(); }

    void download_data();
    void download();
    void downloadPastALimit_data();
    void downloadPastALimit();
    void unreachableUnit();
    void notices_data();
    void notices();
    void oldConfigurationGetsThePrimaryUnit_data();
    void oldConfigurationGetsThePrimaryUnit();
    void failureTexts_data();
    void failureTexts();
    void autoLoginNeedsARememberedUnit_data();
    void autoLoginNeedsARememberedUnit();
    void autoLoginWaitsForAListedUnit_data();
    void autoLoginWaitsForAListedUnit();
    void idleTimersFollowTheConfiguration_data();
    void idleTimersFollowTheConfiguration();
    void screensaverInput_data();
    void screensaverInput();
    void autoLogout();
    void demoMode();
    void demoCycles();

private:
    // A connected, logged-in application showing a configuration with these
    // root attributes, with its input watched.
    bool Shown(cFlowRig &rig, const char *attributes);
    // Shared by the rows that need input: it is shown on the first use and then stays, serving as
    // the target for the synthetic key, mouse and focus events.
    QWindow mWindow;
};

// The application sees the window's events only while it is installed as an event filter on qApp,
// which the tests do themselves around the events they send.
bool tst_ApplicationFlow::Shown(cFlowRig &rig, const char *attributes)
{
    // The order of the two operands matters: Connect uses the application, which does not exist
    // when Start has failed.
    if (!rig.Start(Configuration("1.5.0", 1, attributes)) || !rig.Connect())
        return false;
    if (rig.Download(QLatin1String(kUser), QLatin1String(kPassword))
        != QLatin1String("downloadConfigSuccessful"))
        return false;
    // Later rows find the window already visible and skip this. The size of 200 by 200 keeps the
    // clicks at (10, 10) and (20, 20) inside it.
    if (!mWindow.isVisible()) {
        mWindow.resize(200, 200);
        mWindow.show();
        if (!QTest::qWaitForWindowExposed(&mWindow))
            return false;
    }
    return true;
}

void tst_ApplicationFlow::download_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("reason"); // empty: the configuration's own read error
    QTest::addColumn<int>("layouts");

    const QString ok = QStringLiteral("downloadConfigSuccessful");
    const QString failed = QStringLiteral("downloadConfigFailed");
    const QString password = QLatin1String(kPassword);
    // Selects the plain login. Without this option the emulator logs its logins as
    // scheme=challenge, which notices() relies on.
    const QStringList plain {QStringLiteral("--manager-version"), QStringLiteral("0:1.5.3")};
    // A reason of "-" stands for no failure text at all; it has to differ from the empty string,
    // which has its own meaning in this table.
    QTest::newRow("challenge login, two layouts")
        << QStringList() << Configuration("1.5.0", 2) << password << ok << QStringLiteral("-") << 2;
    QTest::newRow("plain login, one layout")
        << plain << Configuration("1.5.0", 1) << password << ok << QStringLiteral("-") << 1;
    // One layout alone takes more than 200 bytes, so three layouts at 100 bytes a chunk need more
    // than six chunks to be put together again.
    QTest::newRow("several chunks")
        << QStringList {QStringLiteral("--chunk-size"), QStringLiteral("100")}
        << Configuration("1.5.0", 3) << password << ok << QStringLiteral("-") << 3;
    // Failed rows expect 0 layouts although the unit stores one: nothing of a refused download may
    // appear in the configuration.
    QTest::newRow("wrong password")
        << QStringList() << Configuration("1.5.0", 1) << QStringLiteral("wrong") << failed
        << QStringLiteral("Username or password incorrect") << 0;
    QTest::newRow("wrong password, plain")
        << plain << Configuration("1.5.0", 1) << QStringLiteral("wrong") << failed
        << QStringLiteral("Username or password incorrect") << 0;
    // The array is empty but not null, so the emulator does get a configuration file, one with no
    // content.
    QTest::newRow("zero bytes") << QStringList() << QByteArray("") << password << failed
                                << QStringLiteral("Unit does not have a stored configuration") << 0;
    QTest::newRow("refused") << QStringList {QStringLiteral("--refuse-download")}
                             << Configuration("1.5.0", 1) << password << failed
                             << QStringLiteral(
                                    "Unit encountered an error while processing the download")
                             << 0;
    // A fault in the chunks is reported with the same text as a refused download, the one
    // failureTexts lists for code 4.
    QTest::newRow("damaged chunk")
        << QStringList {QStringLiteral("--chunk-size"), QStringLiteral("100"),
                        QStringLiteral("--chunk-fault"), QStringLiteral("skip")}
        << Configuration("1.5.0", 3) << password << failed
        << QStringLiteral("Unit encountered an error while processing the download") << 0;
    // Well-formed XML with the wrong root element, so the transfer succeeds and reading fails. The
    // empty reason makes download() compare with the configuration's own text rather than a
    // wording fixed here.
    QTest::newRow("not a configuration")
        << QStringList() << QByteArray("<Something/>") << password << failed << QString() << 0;
}

void tst_ApplicationFlow::download()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, config);
    QFETCH(QString, password);
    QFETCH(QString, outcome);
    QFETCH(QString, reason);
    QFETCH(int, layouts);

    cFlowRig rig;
    QVERIFY(rig.Start(config, options));
    QVERIFY(rig.Connect());
    // Checked before any login or download, when the unit's type is not known yet.
    QCOMPARE(rig.App()->GetPrimaryUnit()->GetType(), QStringLiteral("unknown"));
    // Connect returns on the signal that the attempt succeeded; the connected state is polled
    // because it may follow a little later.
    QTRY_VERIFY(rig.App()->GetIsConnected());
    QCOMPARE(rig.Download(QLatin1String(kUser), password), outcome);
    if (reason == QLatin1String("-"))
        QCOMPARE(rig.App()->GetDownloadConfigFailureReason(), QString());
    else if (reason.isEmpty())
        QCOMPARE(rig.App()->GetDownloadConfigFailureReason(),
                 rig.App()->GetCurrentConfig()->GetFailureText());
    else
        QCOMPARE(rig.App()->GetDownloadConfigFailureReason(), reason);
    // Needed for the row with an empty reason: there two empty texts would compare equal above, so
    // a failure without any words would pass unnoticed.
    QVERIFY(!rig.App()->GetDownloadConfigFailureReason().isEmpty()
            || outcome == QLatin1String("downloadConfigSuccessful"));
    QCOMPARE(rig.App()->GetCurrentConfig()->GetLayouts()->count(), layouts);
    // Polled, since the progress may reach its final value only after the success signal.
    if (outcome == QLatin1String("downloadConfigSuccessful"))
        QTRY_COMPARE(rig.App()->GetDownloadProgress(), 1.0f);
}

void tst_ApplicationFlow::downloadPastALimit_data()
{
    QTest::addColumn<qint64>("downloadLimit"); // 0: the default
    QTest::addColumn<int>("widgetBudget"); // 0: the default
    QTest::addColumn<QString>("reason");

    // Three layouts of one widget each, sent in chunks of 100 bytes.
    const qint64 size = Configuration("1.5.0", 3).size();
    // The message must state the limit, size - 1, and not the size of the data.
    QTest::newRow("download one byte past its limit")
        << size - 1 << 0
        << QStringLiteral("Config data is larger than the limit of %1 bytes").arg(size - 1);
    // Three layouts hold three widgets, one more than the budget of 2. The cast is needed because
    // QtTest requires the streamed type to match the column's type exactly.
    QTest::newRow("widgets one past their budget")
        << qint64(0) << 2 << QStringLiteral("Config data holds more widgets than the limit of 2");
}

void tst_ApplicationFlow::downloadPastALimit()
{
    QFETCH(qint64, downloadLimit);
    QFETCH(int, widgetBudget);
    QFETCH(QString, reason);

    cFlowRig rig;
    QVERIFY(rig.Start(Configuration("1.5.0", 3),
                      {QStringLiteral("--chunk-size"), QStringLiteral("100")}));
    QVERIFY(rig.Connect());
    QTRY_VERIFY(rig.App()->GetIsConnected());
    // The limit sits on the primary unit's config client, so it can be set only after Connect has
    // created that unit, and must be set before the download starts.
    if (downloadLimit > 0)
        rig.App()->GetPrimaryUnit()->GetConfigClient()->SetDownloadByteLimit(downloadLimit);
    rig.App()->GetCurrentConfig()->SetWidgetBudget(widgetBudget);
    QCOMPARE(rig.Download(QLatin1String(kUser), QLatin1String(kPassword)),
             QStringLiteral("downloadConfigFailed"));
    // The failure names the limit, as a damaged configuration names its damage.
    QCOMPARE(rig.App()->GetDownloadConfigFailureReason(), reason);
    // Three layouts were sent and none may remain: passing a limit discards the whole
    // configuration instead of showing the part that fitted.
    QCOMPARE(rig.App()->GetCurrentConfig()->GetLayouts()->count(), 0);
}

void tst_ApplicationFlow::unreachableUnit()
{
    cFlowRig rig;
    // The emulator plays no part in the attempt below; the rig is started because that is what
    // creates the application with its networking.
    QVERIFY(rig.Start(Configuration("1.5.0", 1)));
    QSignalSpy failed(rig.App(), &cApplication::connectionAttemptFailed);
    // Nothing listens on this loopback address.
    rig.App()->connectToPrimaryUnit(QStringLiteral("127.0.0.9"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kFlowTimeoutMs);
    // A failed attempt to a given address leaves the primary unit set, only not connected. An
    // automatic login that is turned down leaves none, as autoLoginNeedsARememberedUnit checks.
    QVERIFY(rig.App()->GetPrimaryUnit());
    QVERIFY(!rig.App()->GetIsConnected());
}

void tst_ApplicationFlow::notices_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QList<int>>("sentIds"); // resource ids the new request carries
    QTest::newRow("configuration updated") << QStringLiteral("config-updated") << QList<int>();
    // After a scene change the resources are still held when the request goes out, so it names id
    // 5. After a configuration update they have been dropped by then and the list is empty.
    QTest::newRow("scene changed") << QStringLiteral("scene-changed") << QList<int> {5};
}

void tst_ApplicationFlow::notices()
{
    QFETCH(QString, command);
    QFETCH(QList<int>, sentIds);
    cFlowRig rig;
    QVERIFY(rig.Start(Configuration("1.5.0", 2, "", kImageResource)));
    QVERIFY(rig.Connect());
    QCOMPARE(rig.Download(QLatin1String(kUser), QLatin1String(kPassword)),
             QStringLiteral("downloadConfigSuccessful"));
    // Makes sure there is something to keep or drop: without resource 5 here, both notices would
    // send an empty list.
    QCOMPARE(rig.App()->GetCurrentConfig()->GetResourceIds(), QSet<int> {5});
    // The new request goes out right after the progress returns to 0: what the
    // configuration holds then is what the request carries.
    QList<QList<int>> requested;
    // Each return of the progress to 0 adds one entry, even an empty one, so the final comparison
    // checks both how many downloads began and what each carried. The ids are sorted because a
    // QSet has no fixed order.
    connect(rig.App(), &cApplication::downloadProgressChanged, this, [&] {
        if (rig.App()->GetDownloadProgress() == 0.0f) {
            QList<int> ids = rig.App()->GetCurrentConfig()->GetResourceIds().values();
            std::sort(ids.begin(), ids.end());
            requested << ids;
        }
    });
    // Attached after the first download, so the counts cover only what the notice causes.
    QSignalSpy updated(rig.App(), &cApplication::configUpdated);
    QSignalSpy ok(rig.App(), &cApplication::downloadConfigSuccessful);
    rig.Emulator().Command(command);
    QTRY_COMPARE_WITH_TIMEOUT(ok.count(), 1, kFlowTimeoutMs);
    QCOMPARE(updated.count(), 1);
    // Downloaded again without a second login.
    QCOMPARE(rig.Emulator().CountLines(QStringLiteral("^login conn=\\d+ scheme=challenge result=")),
             1);
    // The first download and the repeated one. Polled because the line comes from another process
    // and may arrive after the application has already reported success.
    QTRY_COMPARE(rig.Emulator().CountLines(QStringLiteral("^download conn=\\d+ chunks=")), 2);
    QCOMPARE(rig.App()->GetCurrentConfig()->GetLayouts()->count(), 2);
    // Exactly one entry: the notice started a single new download, with the expected ids.
    QCOMPARE(requested, QList<QList<int>> {sentIds});
    // The same end for both notices: the resource is there whether it was kept across the download
    // or fetched again.
    QCOMPARE(rig.App()->GetCurrentConfig()->GetResourceIds(), QSet<int> {5});
}

void tst_ApplicationFlow::oldConfigurationGetsThePrimaryUnit_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("primaryAdded");
    QTest::newRow("1.2.9") << QByteArray("1.2.9") << true;
    QTest::newRow("1.0.0") << QByteArray("1.0.0") << true;
    // The boundary itself: a configuration of 1.3.0 is left as it is, while 1.2.9 just below it
    // gets the unit.
    QTest::newRow("1.3.0") << QByteArray("1.3.0") << false;
}

void tst_ApplicationFlow::oldConfigurationGetsThePrimaryUnit()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, primaryAdded);
    cFlowRig rig;
    QVERIFY(rig.Start(Configuration(version.constData(), 1)));
    QVERIFY(rig.Connect());
    QCOMPARE(rig.Download(QLatin1String(kUser), QLatin1String(kPassword)),
             QStringLiteral("downloadConfigSuccessful"));
    cRunnerConfig *config = rig.App()->GetCurrentConfig();
    // The document lists no units, so a unit with id 0 can only have been added while reading.
    QCOMPARE(config->GetUnitForId(0) != nullptr, primaryAdded);
    auto *layout = static_cast<cRunnerLayout *>(config->GetLayouts()->get(0));
    QList<cZKNetWidget *> widgets;
    layout->GetZKNetWidgetsForUnit(0, widgets);
    // The single widget states unitId -1. In an old configuration it is found under unit 0, giving
    // 1; in 1.3.0 it keeps its -1, giving 0.
    QCOMPARE(widgets.size(), primaryAdded ? 1 : 0);
}

void tst_ApplicationFlow::failureTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QStringLiteral("Unknown error");
    QTest::newRow("2") << 2 << QStringLiteral("Unrecognised device");
    QTest::newRow("3") << 3
                       << QStringLiteral("Connection to the unit was lost during the download");
    QTest::newRow("4") << 4
                       << QStringLiteral("Unit encountered an error while processing the download");
    QTest::newRow("5") << 5 << QStringLiteral("Username or password incorrect");
    // Code 6 lies between codes with texts of their own and 8 just past the last of them; both
    // must fall back to the general text, as 0 does.
    QTest::newRow("6") << 6 << QStringLiteral("Unknown error");
    QTest::newRow("7") << 7
                       << QStringLiteral(
                              "This version of the application is too old to connect to the unit");
    QTest::newRow("8") << 8 << QStringLiteral("Unknown error");
}

void tst_ApplicationFlow::failureTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(cApplication::DownloadFailureText(code), text);
}

void tst_ApplicationFlow::autoLoginNeedsARememberedUnit_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("connects");
    QTest::newRow("nothing remembered") << QString() << false;
    // Two spaces are not empty, yet must count as no unit.
    QTest::newRow("blank") << QStringLiteral("  ") << false;
    // "Demo" and "Other..." are entries of the login list that name no unit, so remembering one
    // must not lead to a connection attempt.
    QTest::newRow("the demo row") << QStringLiteral("Demo") << false;
    QTest::newRow("the other row") << QStringLiteral("Other...") << false;
    QTest::newRow("a typed address") << QStringLiteral("127.0.0.1") << true;
}

void tst_ApplicationFlow::autoLoginNeedsARememberedUnit()
{
    QFETCH(QString, remembered);
    QFETCH(bool, connects);
    // Stored before the rig builds the application, so the value is there whenever the application
    // reads it.
    QSettings().setValue(QStringLiteral("LUN"), remembered);
    cFlowRig rig;
    QVERIFY(rig.Start(Configuration("1.5.0", 1)));
    QSignalSpy found(rig.App(), &cApplication::connectionAttemptSuccessful);
    QSignalSpy failed(rig.App(), &cApplication::connectionAttemptFailed);
    rig.App()->autoLoginToUnit();
    // Exactly one of the two signals must come, also when there is nothing to connect to: whoever
    // started the automatic login always gets an answer.
    QTRY_COMPARE_WITH_TIMEOUT(found.count() + failed.count(), 1, kFlowTimeoutMs);
    QCOMPARE(found.count(), connects ? 1 : 0);
    // When the login is turned down, no primary unit may be left behind.
    QCOMPARE(rig.App()->GetPrimaryUnit() != nullptr, connects);
}

void tst_ApplicationFlow::autoLoginWaitsForAListedUnit_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("the unit appears") << false;
    QTest::newRow("cancelled while waiting") << true;
}

// The last login was to "Studio", picked from the list (row 2). The unit is
// not on the network yet: the automatic login waits, and connects to it by
// name once discovery lists it, unless it was cancelled first.
void tst_ApplicationFlow::autoLoginWaitsForAListedUnit()
{
    QFETCH(bool, cancel);
    QSettings().setValue(QStringLiteral("LUI"), 2);
    QSettings().setValue(QStringLiteral("LUN"), QStringLiteral("Studio"));
    cFlowRig rig;
    // Heard of only once it announces itself.
    QVERIFY(rig.Start(
        Configuration("1.5.0", 1),
        {QStringLiteral("--unit-name"), QStringLiteral("Studio"), QStringLiteral("--no-queries")}));
    QSignalSpy found(rig.App(), &cApplication::connectionAttemptSuccessful);
    QSignalSpy failed(rig.App(), &cApplication::connectionAttemptFailed);
    rig.App()->autoLoginToUnit();
    // A fixed wait, since the absence of a signal cannot be polled for. While the unit is
    // unlisted, the login must neither succeed nor give up.
    QTest::qWait(2500);
    QCOMPARE(found.count() + failed.count(), 0);
    QVERIFY(!rig.App()->GetPrimaryUnit());

    if (cancel) {
        rig.App()->cancelAutoLogin();
        // Cancelling is reported through the same signal as a failed attempt.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kFlowTimeoutMs);
    }
    // In the cancelled row this comes after the cancellation, so it shows that the unit's
    // appearance does not revive the login.
    rig.Emulator().Command(QStringLiteral("announce start"));
    if (cancel) {
        // Without waiting for the listing, the check below would also pass when discovery simply
        // had not happened yet.
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.App()->GetFoundUnitsManager()->IsListed(QStringLiteral("Studio")), kFlowTimeoutMs);
        // Listed: a login still waiting for the unit would start now.
        QTest::qWait(1000);
        QCOMPARE(found.count(), 0);
        QVERIFY(!rig.App()->GetPrimaryUnit());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, kFlowTimeoutMs);
    QCOMPARE(failed.count(), 0);
    QVERIFY(rig.App()->GetPrimaryUnit());
    // The unit is held under its name, not under the address discovery found for it.
    QCOMPARE(rig.App()->GetPrimaryUnit()->GetNameOrIpAddress(), QStringLiteral("Studio"));
}

void tst_ApplicationFlow::idleTimersFollowTheConfiguration_data()
{
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<int>("screensaverMs"); // -1: not running
    QTest::addColumn<int>("autoLogoutMs");
    // Times are in minutes: 0.25 * 60000 = 15000 ms.
    QTest::newRow("screensaver, quarter of a minute")
        << QByteArray("screensaverActive=\"true\" screensaverTimeout=\"0.25\"") << 15000 << -1;
    // With no timeout stated, 10 minutes apply: 10 * 60000 = 600000 ms.
    QTest::newRow("screensaver default ten minutes")
        << QByteArray("screensaverActive=\"true\"") << 600000 << -1;
    QTest::newRow("screensaver off") << QByteArray("screensaverActive=\"false\" "
                                                   "screensaverTimeout=\"0.25\"")
                                     << -1 << -1;
    // Zero means no screensaver, not one that starts at once.
    QTest::newRow("screensaver time zero")
        << QByteArray("screensaverActive=\"true\" screensaverTimeout=\"0\"") << -1 << -1;
    QTest::newRow("auto-logout 30 minutes")
        << QByteArray("autoLogout=\"true\" autoLogoutTime=\"30\"") << -1 << 1800000;
    QTest::newRow("auto-logout zero: none")
        << QByteArray("autoLogout=\"true\" autoLogoutTime=\"0\"") << -1 << -1;
    QTest::newRow("auto-logout negative: none")
        << QByteArray("autoLogout=\"true\" autoLogoutTime=\"-5\"") << -1 << -1;
    // 1e9 minutes are 6e13 ms, far above the largest int of 2147483647, so the interval is held at
    // that maximum instead of overflowing.
    QTest::newRow("auto-logout beyond an int")
        << QByteArray("autoLogout=\"true\" autoLogoutTime=\"1e9\"") << -1
        << std::numeric_limits<int>::max();
    // The two timers are independent: 0.5 minutes give 30000 ms and 0.75 give 45000 ms.
    QTest::newRow("both") << QByteArray("screensaverActive=\"true\" screensaverTimeout=\"0.5\" "
                                        "autoLogout=\"true\" autoLogoutTime=\"0.75\"")
                          << 30000 << 45000;
}

void tst_ApplicationFlow::idleTimersFollowTheConfiguration()
{
    QFETCH(QByteArray, attributes);
    QFETCH(int, screensaverMs);
    QFETCH(int, autoLogoutMs);
    cFlowRig rig;
    QVERIFY(Shown(rig, attributes.constData()));
    cApplication *app = rig.App();
    QCOMPARE(app->GetScreensaverTimer()->isActive(), screensaverMs >= 0);
    if (screensaverMs >= 0)
        QCOMPARE(app->GetScreensaverTimer()->interval(), screensaverMs);
    QCOMPARE(app->GetAutoLogoutTimer()->isActive(), autoLogoutMs >= 0);
    if (autoLogoutMs >= 0)
        QCOMPARE(app->GetAutoLogoutTimer()->interval(), autoLogoutMs);

    // Input from the user restarts them; the program's own focus changes do not.
    qApp->installEventFilter(app);
    // Stopped by hand, so that a timer found running later must have been started by an event.
    app->GetScreensaverTimer()->stop();
    app->GetAutoLogoutTimer()->stop();
    QFocusEvent programFocus(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&mWindow, &programFocus);
    QVERIFY(!app->GetScreensaverTimer()->isActive());
    QVERIFY(!app->GetAutoLogoutTimer()->isActive());
    QTest::keyClick(&mWindow, Qt::Key_A);
    // Taken off before the checks, so that no further event can touch the timers.
    qApp->removeEventFilter(app);
    // Input may start only the timers the configuration asks for; a disabled one has to stay
    // stopped.
    QCOMPARE(app->GetScreensaverTimer()->isActive(), screensaverMs >= 0);
    QCOMPARE(app->GetAutoLogoutTimer()->isActive(), autoLogoutMs >= 0);

    // Without the unit both stop.
    app->disconnectAndRemovePrimaryUnit();
    QVERIFY(!app->GetIsConnected());
    QVERIFY(!app->GetScreensaverTimer()->isActive());
    QVERIFY(!app->GetAutoLogoutTimer()->isActive());
}

void tst_ApplicationFlow::screensaverInput_data()
{
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<bool>("endsOnInput");
    QTest::addColumn<bool>("padOnInput");
    // The closing space separates these attributes from the ones each row appends.
    const QByteArray fast = "screensaverActive=\"true\" screensaverTimeout=\"0.001\" ";
    QTest::newRow("auto exit, no PIN")
        << fast + "screensaverAutoExit=\"true\" screensaverPIN=\"\"" << true << false;
    // With a PIN set, input does not end the screensaver but brings up the pad.
    QTest::newRow("auto exit with a PIN")
        << fast + "screensaverAutoExit=\"true\" screensaverPIN=\"1234\"" << false << true;
    QTest::newRow("no auto exit") << fast + "screensaverAutoExit=\"false\" screensaverPIN=\"\""
                                  << false << false;
}

void tst_ApplicationFlow::screensaverInput()
{
    QFETCH(QByteArray, attributes);
    QFETCH(bool, endsOnInput);
    QFETCH(bool, padOnInput);
    cFlowRig rig;
    QVERIFY(Shown(rig, attributes.constData()));
    cApplication *app = rig.App();
    // 0.001 minutes: 60 ms of no input.
    QCOMPARE(app->GetScreensaverTimer()->interval(), 60);
    QTRY_VERIFY(app->GetShowScreensaver());
    // Attached once the screensaver shows, so it counts only the pad changes caused by the input
    // below.
    QSignalSpy pad(app, &cApplication::showScreensaverPinPadChanged);

    qApp->installEventFilter(app);
    // A program-made focus change is no input.
    QFocusEvent programFocus(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&mWindow, &programFocus);
    QVERIFY(app->GetShowScreensaver());
    // The click is a press followed by a release, and the application sees both.
    QTest::mouseClick(&mWindow, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(app->GetShowScreensaver(), !endsOnInput);
    QCOMPARE(app->GetShowScreensaverPinPad(), padOnInput);
    // Input while it shows keeps its timer stopped; once the press has ended
    // it, the release is ordinary input again and starts the timer.
    QCOMPARE(app->GetScreensaverTimer()->isActive(), endsOnInput);
    if (!endsOnInput) {
        // Further taps while it (or its pad) shows change nothing.
        QTest::mouseClick(&mWindow, Qt::LeftButton, {}, QPoint(20, 20));
        // The first tap brought up the pad, one change; the second must neither close it nor
        // announce it again.
        QCOMPARE(pad.count(), padOnInput ? 1 : 0);
        QVERIFY(!app->GetScreensaverTimer()->isActive());
        QCOMPARE(app->GetShowScreensaver(), true);
    }
    qApp->removeEventFilter(app);

    if (padOnInput) {
        // The right PIN: the pad goes (and the timer restarts), then the screensaver.
        app->setShowScreensaverPinPad(false);
        QVERIFY(app->GetScreensaverTimer()->isActive());
        app->setShowScreensaver(false);
        QVERIFY(!app->GetShowScreensaver());
    } else if (!endsOnInput) {
        // Only the button function (or a reconnection) ends it.
        app->exitScreensaver();
        QVERIFY(!app->GetShowScreensaver());
    } else {
        // Ended by the tap; it shows again after the next 60 ms without input.
        QTRY_VERIFY(app->GetShowScreensaver());
    }
}

void tst_ApplicationFlow::autoLogout()
{
    cFlowRig rig;
    // 0.001 minutes are 60 ms, short enough to wait for.
    QVERIFY(Shown(rig, "autoLogout=\"true\" autoLogoutTime=\"0.001\""));
    QSignalSpy logout(rig.App(), &cApplication::forceLogout);
    QTRY_COMPARE(logout.count(), 1);
    // The timer does not repeat: after the one logout it stays stopped until a configuration is
    // shown again.
    QVERIFY(!rig.App()->GetAutoLogoutTimer()->isActive());
    // A reconnection arms it again.
    QVERIFY(rig.Connect());
    QTRY_VERIFY(rig.App()->GetIsConnected());
    QCOMPARE(rig.Download(QLatin1String(kUser), QLatin1String(kPassword)),
             QStringLiteral("downloadConfigSuccessful"));
    // The same application and spy live through the reconnection, so the second logout brings the
    // count to 2.
    QTRY_COMPARE(logout.count(), 2);
}

void tst_ApplicationFlow::demoMode()
{
    QFile stated(QStringLiteral(":/DemoMode.xml"));
    QVERIFY(stated.open(QIODevice::ReadOnly));
    // Counted from the resource itself, so changing the demo's pages does not break the test.
    const int layouts = StatedLayouts(stated);
    // With 0 layouts the comparison further down would pass even if the demo had loaded nothing.
    QVERIFY(layouts > 0);

    cApplication app(0, false, false, false);
    // Records the flag each time the number of layouts changes, to prove that gDemoMode is already
    // set while the demo is being read and not only afterwards.
    QList<bool> demoWhileRead;
    connect(app.GetCurrentConfig(), &cRunnerConfig::numberOfNormalLayoutsChanged, this,
            [&] { demoWhileRead << gDemoMode; });
    QSignalSpy ok(&app, &cApplication::loadDemoConfigSuccessful);
    QSignalSpy failed(&app, &cApplication::loadDemoConfigFailed);
    QVERIFY(!gDemoMode);
    app.enterDemoMode(true);
    // Checked without waiting: the demo is loaded within the call to enterDemoMode.
    QCOMPARE(ok.count(), 1);
    QCOMPARE(failed.count(), 0);
    QVERIFY(gDemoMode);
    // An empty list contains no false either, so the next check means something only if the signal
    // came at least once.
    QVERIFY(!demoWhileRead.isEmpty());
    QVERIFY(!demoWhileRead.contains(false));
    QCOMPARE(app.GetCurrentConfig()->GetLayouts()->count(), layouts);

    app.enterDemoMode(false);
    QVERIFY(!gDemoMode);
    QCOMPARE(app.GetCurrentConfig()->GetLayouts()->count(), 0);
    // Leaving the demo empties the configuration but must not report another successful load.
    QCOMPARE(ok.count(), 1);
    // Leaving without a demo shown only empties the configuration.
    app.enterDemoMode(false);
    QVERIFY(!gDemoMode);
}

void tst_ApplicationFlow::demoCycles()
{
    cApplication app(0, false, false, false);
    // Counts all descendants of the still empty configuration, not just its direct children; every
    // cycle must come back to this number.
    const int baseline = app.GetCurrentConfig()->findChildren<QObject *>().size();
    for (int cycle = 0; cycle < 100; ++cycle) {
        app.enterDemoMode(true);
        QVERIFY(gDemoMode);
        app.enterDemoMode(false);
        QVERIFY(!gDemoMode);
        // Objects released with deleteLater() go away only when their DeferredDelete event is
        // delivered. No event loop runs in this test, so without this call they would still be
        // counted as children.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(app.GetCurrentConfig()->findChildren<QObject *>().size(), baseline);
    }
}

int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    // QSettings on Unix keeps its files under this directory. It must be set before the first
    // QSettings is used, because init() clears the settings and would otherwise work in the user's
    // own configuration directory.
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QGuiApplication application(argc, argv);
    // The QSettings objects made without arguments take their location from these two names, so
    // both are set before any test runs.
    QCoreApplication::setOrganizationName(QStringLiteral("Zenkor"));
    QCoreApplication::setApplicationName(QStringLiteral("Surfex App Flow Test"));
    // Must come before the tests: demoMode opens :/DemoMode.xml from the registered resources.
    RegisterEmbeddedAssets();
    // Holds a QWindow as a member, so it can be created only after the QGuiApplication.
    tst_ApplicationFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applicationflow.moc"
