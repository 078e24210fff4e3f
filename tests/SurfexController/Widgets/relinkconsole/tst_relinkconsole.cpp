// A widget of every console-linked type key in a layout downloaded from the
// console emulator in its whole-layout mode, linked as the program links it
// and moved by a new answer to a second object of the same kinds (from the
// emulator's object file). The console then answers each widget's path anew,
// naming a third object: every link moves to the third object, one
// subscription per link, none is left on the second, and a value written to
// the second object reaches neither the widget nor the third object (links
// made both ways would tie the two together). Asking again (a relink) keeps
// one subscription per link; going offline leaves none. A random part moves
// the links between the two objects for a bounded time.

#include "Application.h"
#include "ConnectionUnit.h"
#include "EmbeddedAssets.h"
#include "EmulatorLayout.h"
#include "RunnerConfig.h"
#include "RunnerLayout.h"
#include "SurfexControllerConfigClient.h"
#include "UnitsTestKit.h"
#include "WidgetTypeKeys.h"
#include "ZKNetParameterDriver.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetWidget.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kTimeoutMs = 20000;
// How long the random part runs unless SURFEX_SOAK_SECONDS says otherwise.
constexpr int kDefaultSoakSeconds = 3;
// How far the system builder and the console may fall behind the random part.
constexpr ULONG kSoakLinkBacklog = 200;
constexpr int kSoakAnswerBacklog = 8;

// One widget of the layout: its type key, its settings and the path it asks.
struct sRow
{
    const char *mType;
    const char *mAttributes;
    const char *mPath;
};

// Each path is asked by one widget only, so that a new answer for it moves
// the links of that widget alone.
const sRow kRows[] = {
    {"zknet_button", "function=\"mute\" channelType=\"ip\" channelNumber=\"1\"", "mute/ip/0"},
    {"zknet_button", "function=\"actionrecall\" actionRecallID=\"12\"", "actionrecall/12"},
    {"zknet_button", "function=\"paflclear\"", "paflclear/0"},
    {"zknet_led", "function=\"mute\" channelType=\"ip\" channelNumber=\"2\"", "mute/ip/1"},
    {"zknet_panel_led", "mode=\"always\" function=\"mute\" channelType=\"ip\" channelNumber=\"3\"",
     "mute/ip/2"},
    {"zknet_fader", "levelType=\"mainlevel\" channelType=\"ip\" channelNumber=\"4\"",
     "mainlevel/ip/3"},
    {"zknet_rotary", "channelType=\"ip\" channelNumber=\"5\"", "pan/mainlevel/ip/4"},
    {"zknet_meter", "channelNumber=\"6\" meterType=\"postdelay\"", "meter/postdelay/ip/5"},
    {"zknet_chrom_meter", "channelType=\"stmtx\" channelNumber=\"2\" meterType=\"postgeq\"",
     "meter/postgeq/stmtx/1/lefths"},
    {"zknet_grmeter", "meterType=\"gate\" channelType=\"stgrp\" channelNumber=\"3\"",
     "grmeter/gate/stgrp/2"},
    {"zknet_text", "function=\"channelname\" channelType=\"ip\" channelNumber=\"9\"",
     "channelname/ip/8"},
    {"zknet_source_sel", "sourceNumber=\"2\"", "sourcesel/1"},
    {"tsl_zknet_button", "function=\"mute\" channelType=\"zone\" channelNumber=\"5\"",
     "mute/zone/4"},
    {"tsl_zknet_button", "function=\"paging\" channelNumber=\"1\" pagingDestChannels=\"2,5\"",
     "paging/0/1/4"},
    {"tsl_zknet_led", "function=\"mute\" channelType=\"zone\" channelNumber=\"3\"", "mute/zone/2"},
    {"tsl_zknet_panel_led", "function=\"gpo_toggle\" gpioType=\"controller\" gpioController=\"3\"",
     "gpo_toggle/2/0"},
    {"tsl_zknet_fader", "channelType=\"zone\" channelNumber=\"4\"", "mainlevel/zone/3"},
    {"tsl_zknet_rotary", "controlType=\"brixlevel\" channelType=\"room\" channelNumber=\"2\"",
     "brixlevel/room/1"},
    {"tsl_zknet_meter", "channelType=\"zone\" channelNumber=\"4\" meterType=\"postlim\"",
     "meter/postlim/zone/3"},
    {"tsl_zknet_chrom_meter", "channelType=\"zone\" channelNumber=\"2\" meterType=\"postfad\"",
     "meter/postfad/zone/1"},
    {"tsl_zknet_grmeter", "meterType=\"limiter\" channelType=\"zone\" channelNumber=\"4\"",
     "grmeter/limiter/zone/3"},
    {"tsl_zknet_text", "function=\"channelname\" channelType=\"ip\" channelNumber=\"12\"",
     "channelname/ip/11"},
    {"tsl_zknet_source_sel", "selectorType=\"room\" zone=\"1\" room=\"3\"", "sourceselroom/2"},
    {"tsl_zknet_rooms", "", "rooms"},
    {"tsl_zknet_peq", "peqLocation=\"ip\" input=\"2\"", "brixpeq/ip/1"},
};

// The object the whole layout makes for a path, and the second object that
// the new answer names.
QString FirstObject(const QString &path)
{
    return QString(path).replace(QLatin1Char('/'), QLatin1Char(':'));
}

QString SecondObject(const QString &path)
{
    return QStringLiteral("second:") + FirstObject(path);
}

// A third one, for the random part.
QString ThirdObject(const QString &path)
{
    return QStringLiteral("third:") + FirstObject(path);
}

// The layout's answer for a path.
sLayoutAnswer AnswerFor(const QString &path)
{
    QRegularExpressionMatch match;
    const sLayoutRule *rule = FindLayoutRule(path, &match);
    return rule ? rule->mAnswer(path, match) : sLayoutAnswer();
}

// A value of the kind other than the layout's first value, as "set" takes
// it; empty for the kinds this test does not write.
QString StaleValue(const sLayoutParameter &parameter)
{
    switch (parameter.mKind) {
    case eEmulatorValueType::RawBool:
        return parameter.mInitial == QStringLiteral("true") ? QStringLiteral("false")
                                                            : QStringLiteral("true");
    case eEmulatorValueType::RawByte:
        return QStringLiteral("9");
    case eEmulatorValueType::RawWord:
        return QStringLiteral("12345");
    case eEmulatorValueType::RawText:
        return QStringLiteral("stale");
    case eEmulatorValueType::Meter:
        return QStringLiteral("-42");
    default:
        return QString();
    }
}

// Runs the event loop until done() holds or the time is up.
bool WaitFor(const std::function<bool()> &done, int timeoutMs = kTimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Every link asked of the system builder is made or has failed.
bool BuilderDone()
{
    cSystemBuilder *builder = GetSystemBuilder();
    return builder
        && builder->GetLinksMade() + builder->GetLinksFailed() == builder->GetLinksRequested();
}

// Keeps the answers to the fence requests.
class cFenceReceiver : public SurfexController::cZKNetWidgetClientInterface
{
public:
    void NetObjectNamesAndParametersReceived(
        SurfexController::eRequestNameParamStatusCode,
        const std::list<std::pair<std::string, unsigned long>> &) override
    {
        ++mAnswers;
    }
    int mAnswers = 0;
};

} // namespace

class tst_RelinkConsole : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyConsoleLinkedKeyHasARow();
    void newAnswerMovesEveryLink_data();
    void newAnswerMovesEveryLink();
    // Last: it brings every widget online again.
    void randomAnswersAndRelinks();

private:
    cZKNetWidget *Widget(int id) const;
    // The emulator's subscriptions of an object, "<param> sync=<0|1>", sorted.
    QStringList Subscriptions(const QString &object)
    {
        QStringList subscriptions = mEmulator.Subscriptions(object);
        subscriptions.sort();
        return subscriptions;
    }
    // Whether the widget is linked to the object, through its answer.
    static bool LinkedTo(const cZKNetWidget &widget, const QString &object);
    // Returns once everything the console sent before now has been handled by
    // the program, and everything the program sent in reply has been taken by
    // the console: two names requests over the unit's connection, the second
    // answered.
    bool Fence(cZKNetWidget &widget);

    QTemporaryDir mDir;
    cEmulatorProcess mEmulator;
    std::unique_ptr<cApplication> mApp;
    cFenceReceiver mFence;
};

void tst_RelinkConsole::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    // The layout: one widget per row, ids from 1.
    QString widgets;
    int id = 1;
    for (const sRow &row : kRows) {
        widgets += QStringLiteral("<Widget id=\"%1\" type=\"%2\" x=\"%3\" y=\"0\" width=\"0.03\" "
                                  "height=\"0.1\" z=\"0\" group=\"\" contentSizeMode=\"fill\" "
                                  "positionLock=\"0\" unitId=\"0\" text=\"\" textLabel=\"\" %4/>\n")
                       .arg(id)
                       .arg(QLatin1String(row.mType))
                       .arg(0.035 * (id - 1))
                       .arg(QLatin1String(row.mAttributes));
        ++id;
    }
    const QString config
        = QStringLiteral(
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<SurfexControllerConfig version=\"1.0.0\" screensaverActive=\"false\" "
              "screensaverAutoExit=\"false\" screensaverTimeout=\"10\" screensaverPIN=\"\" "
              "autoLogout=\"false\" autoLogoutTime=\"30\">\n<UIOptions/>\n<Units/>\n<Layouts>\n"
              "<Layout name=\"Relink\" orientation=\"2\" screensaver=\"0\" fixedAspectRatio=\"0\" "
              "aspectRatio1=\"1\" aspectRatio2=\"1\" allUsers=\"1\" users=\"\" desktop=\"1\" "
              "phone=\"0\" tablet=\"1\" allScenes=\"1\" scenes=\"\">\n")
        + widgets
        + QStringLiteral("</Layout>\n</Layouts>\n<Resources/>\n</SurfexControllerConfig>\n");
    QFile configFile(mDir.filePath(QStringLiteral("Relink.xml")));
    QVERIFY(configFile.open(QIODevice::WriteOnly));
    configFile.write(config.toUtf8());
    configFile.close();

    // The second objects: of the same kinds as the layout's, with its first values.
    QString objects;
    for (const sRow &row : kRows) {
        const QString path = QLatin1String(row.mPath);
        const sLayoutAnswer answer = AnswerFor(path);
        QVERIFY2(!answer.mParameters.empty(), row.mPath);
        for (const QString &object : {SecondObject(path), ThirdObject(path)}) {
            for (size_t n = 0; n < answer.mParameters.size(); ++n) {
                const sLayoutParameter &parameter = answer.mParameters[n];
                objects += QStringLiteral("%1 %2 %3 %4\n")
                               .arg(object)
                               .arg(n)
                               .arg(QLatin1String(EmulatorValueTypeName(parameter.mKind)),
                                    parameter.mEmpty ? QString() : parameter.mInitial);
            }
        }
    }
    QFile objectsFile(mDir.filePath(QStringLiteral("objects.txt")));
    QVERIFY(objectsFile.open(QIODevice::WriteOnly));
    objectsFile.write(objects.toUtf8());
    objectsFile.close();
    // A pattern of its own for the fence requests.
    QFile namesFile(mDir.filePath(QStringLiteral("names.txt")));
    QVERIFY(namesFile.open(QIODevice::WriteOnly));
    namesFile.write("fence fence 4096\n");
    namesFile.close();
    QFile logins(mDir.filePath(QStringLiteral("logins")));
    QVERIFY(logins.open(QIODevice::WriteOnly));
    logins.write("operator s3cret\n");
    logins.close();

    QVERIFY2(mEmulator.Start(LoopbackUnitOptions()
                             + QStringList {QStringLiteral("--logins"), logins.fileName(),
                                            QStringLiteral("--config"), configFile.fileName(),
                                            QStringLiteral("--objects"), objectsFile.fileName(),
                                            QStringLiteral("--names"), namesFile.fileName(),
                                            QStringLiteral("--quiet-sends"),
                                            QStringLiteral("--layout")}),
             qPrintable(mEmulator.Text()));

    mApp = std::make_unique<cApplication>(0, false, false, false);
    mApp->StartNetworking();
    QSignalSpy found(mApp.get(), &cApplication::connectionAttemptSuccessful);
    mApp->connectToPrimaryUnit(QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, kTimeoutMs);
    mApp->setUsername(QStringLiteral("operator"));
    mApp->setPassword(QStringLiteral("s3cret"));
    QSignalSpy downloaded(mApp.get(), &cApplication::downloadConfigSuccessful);
    mApp->downloadConfig();
    QTRY_COMPARE_WITH_TIMEOUT(downloaded.count(), 1, kTimeoutMs);
    mApp->GetCurrentConfig()->setOnline();
    // Every widget linked to its path's object.
    for (int row = 1; row <= int(std::size(kRows)); ++row) {
        cZKNetWidget *widget = Widget(row);
        QVERIFY2(widget, qPrintable(QString::number(row)));
        const QString path = QLatin1String(kRows[row - 1].mPath);
        QVERIFY2(WaitFor([&] { return LinkedTo(*widget, FirstObject(path)); }),
                 qPrintable(QStringLiteral("%1 %2 not linked").arg(widget->GetType(), path)));
    }
    QVERIFY(WaitFor(BuilderDone));
    // Each path answered anew with its second object, the answer the table
    // starts from. The first objects may keep a subscription of a driver
    // that went while it was on its way (the program goes online twice at
    // start-up, and a widget makes its drivers again): they take no part.
    for (int row = 1; row <= int(std::size(kRows)); ++row) {
        const QString path = QLatin1String(kRows[row - 1].mPath);
        QString entries;
        for (ZK_NET_DATA_SCALE entry : AnswerFor(path).mEntries)
            entries += QStringLiteral(" %1 %2").arg(SecondObject(path)).arg(PARAMETER_BASE + entry);
        mEmulator.Command(QStringLiteral("names-update %1%2").arg(path, entries));
    }
    for (int row = 1; row <= int(std::size(kRows)); ++row) {
        cZKNetWidget *widget = Widget(row);
        const QString path = QLatin1String(kRows[row - 1].mPath);
        QVERIFY2(WaitFor([&] { return LinkedTo(*widget, SecondObject(path)); }),
                 qPrintable(QStringLiteral("%1 %2 not moved").arg(widget->GetType(), path)));
    }
    QVERIFY(Fence(*Widget(1)));
    QVERIFY(WaitFor(BuilderDone));
    QVERIFY(Fence(*Widget(1)));
}

void tst_RelinkConsole::cleanupTestCase()
{
    mApp.reset();
}

cZKNetWidget *tst_RelinkConsole::Widget(int id) const
{
    cRunnerConfig *config = mApp ? mApp->GetCurrentConfig() : nullptr;
    if (!config || config->GetLayouts()->count() != 1)
        return nullptr;
    QList<cZKNetWidget *> widgets;
    static_cast<cRunnerLayout *>(config->GetLayouts()->get(0))->GetZKNetWidgets(widgets);
    for (cZKNetWidget *widget : widgets) {
        if (widget->widgetId() == id)
            return widget;
    }
    return nullptr;
}

bool tst_RelinkConsole::LinkedTo(const cZKNetWidget &widget, const QString &object)
{
    const tNamesAndParameters &names = widget.GetLinkedNames();
    if (names.empty())
        return false;
    const std::string tail = '/' + object.toStdString();
    const std::string &first = names.front().first;
    return first.size() >= tail.size()
        && first.compare(first.size() - tail.size(), tail.size(), tail) == 0;
}

bool tst_RelinkConsole::Fence(cZKNetWidget &widget)
{
    cConnectionUnit *unit = widget.GetUnit();
    cSurfexControllerConfigClient *client = unit ? unit->GetConfigClient() : nullptr;
    if (!client)
        return false;
    for (int round = 0; round < 2; ++round) {
        const int answers = mFence.mAnswers;
        client->RequestNamesAndParameters("fence", &mFence);
        if (!WaitFor([&] { return mFence.mAnswers > answers; }))
            return false;
    }
    client->CancelNamesAndParameters(&mFence);
    return true;
}

void tst_RelinkConsole::everyConsoleLinkedKeyHasARow()
{
    for (const WidgetTypeKeys::sEntry &entry : WidgetTypeKeys::All()) {
        if (!entry.mKey.startsWith(QStringLiteral("zknet_"))
            && !entry.mKey.startsWith(QStringLiteral("tsl_zknet_")))
            continue;
        bool found = false;
        for (const sRow &row : kRows)
            found = found || entry.mKey == QLatin1String(row.mType);
        QVERIFY2(found, qPrintable(entry.mKey));
    }
}

void tst_RelinkConsole::newAnswerMovesEveryLink_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("path");
    int id = 1;
    for (const sRow &row : kRows) {
        QTest::addRow("%s %s", row.mType, row.mPath) << id << QString::fromLatin1(row.mPath);
        ++id;
    }
}

void tst_RelinkConsole::newAnswerMovesEveryLink()
{
    QFETCH(int, id);
    QFETCH(QString, path);
    cZKNetWidget *widget = Widget(id);
    QVERIFY(widget);
    // The object linked now, and the one the new answer names.
    const QString was = SecondObject(path);
    const QString next = ThirdObject(path);
    QVERIFY(LinkedTo(*widget, was));
    QVERIFY(WaitFor(BuilderDone));
    const QStringList linked = Subscriptions(was);
    QVERIFY2(!linked.isEmpty(), qPrintable(was));
    QCOMPARE(Subscriptions(next), QStringList());

    // The console's new answer: the same parameters of the next object.
    const sLayoutAnswer answer = AnswerFor(path);
    QString entries;
    for (ZK_NET_DATA_SCALE entry : answer.mEntries)
        entries += QStringLiteral(" %1 %2").arg(next).arg(PARAMETER_BASE + entry);
    mEmulator.Command(QStringLiteral("names-update %1%2").arg(path, entries));
    QVERIFY2(WaitFor([&] { return LinkedTo(*widget, next); }),
             qPrintable(mEmulator.Text().right(2000)));
    QVERIFY(!widget->disabled());
    // One subscription per link, on the next object only.
    WaitFor([&] { return Subscriptions(next) == linked; });
    WaitFor([&] { return Subscriptions(was).isEmpty(); });
    QVERIFY(WaitFor(BuilderDone));
    QCOMPARE(Subscriptions(next), linked);
    QCOMPARE(Subscriptions(was), QStringList());

    // Values written to the object linked before reach neither the widget's drivers
    // nor the next object. The next object's first values (sent as its
    // subscriptions were added) are in before the drivers are watched.
    QVERIFY(Fence(*widget));
    std::vector<std::unique_ptr<QSignalSpy>> changes;
    for (cZKNetParameterDriver *driver : widget->findChildren<cZKNetParameterDriver *>()) {
        const QMetaObject *meta = driver->metaObject();
        for (int m = 0; m < meta->methodCount(); ++m) {
            const QMetaMethod method = meta->method(m);
            if (method.methodType() == QMetaMethod::Signal && method.name() == "ValueChanged")
                changes.push_back(std::make_unique<QSignalSpy>(
                    driver, QByteArray("2" + method.methodSignature()).constData()));
        }
    }
    QVERIFY(!changes.empty());
    const QString toNext
        = QStringLiteral("^change object=%1 ").arg(QRegularExpression::escape(next));
    const int sentToNext = mEmulator.CountLines(toNext);
    int written = 0;
    for (ZK_NET_DATA_SCALE entry : answer.mEntries) {
        const QString value = StaleValue(answer.mParameters[entry]);
        if (value.isEmpty())
            continue;
        const QString set = QStringLiteral("^set object=%1 param=%2 ")
                                .arg(QRegularExpression::escape(was))
                                .arg(entry);
        const int sets = mEmulator.CountLines(set);
        mEmulator.Command(QStringLiteral("set %1 %2 %3").arg(was).arg(entry).arg(value));
        QVERIFY2(WaitFor([&] { return mEmulator.CountLines(set) > sets; }),
                 qPrintable(mEmulator.Text().right(1000)));
        ++written;
    }
    if (written > 0) {
        QVERIFY(Fence(*widget));
        for (const auto &spy : changes)
            QVERIFY2(spy->isEmpty(), qPrintable(QString::fromLatin1(spy->signal())));
        QCOMPARE(mEmulator.CountLines(toNext), sentToNext);
    }
    // The object linked before gets the layout's values back: the random part
    // links the widgets to it again, and a source selector's count written
    // above (9, where the object holds four sources) would make it link the
    // names of sources 5 to 9 to the colour parameters.
    for (ZK_NET_DATA_SCALE entry : answer.mEntries) {
        const sLayoutParameter &parameter = answer.mParameters[entry];
        if (StaleValue(parameter).isEmpty())
            continue;
        const QString set = QStringLiteral("^set object=%1 param=%2 ")
                                .arg(QRegularExpression::escape(was))
                                .arg(entry);
        const int sets = mEmulator.CountLines(set);
        mEmulator.Command(
            QStringLiteral("set %1 %2 %3").arg(was).arg(entry).arg(parameter.mInitial));
        QVERIFY2(WaitFor([&] { return mEmulator.CountLines(set) > sets; }),
                 qPrintable(mEmulator.Text().right(1000)));
    }

    // Asked again: still one subscription per link.
    widget->SetOnline();
    QVERIFY(WaitFor([&] { return LinkedTo(*widget, next); }));
    QVERIFY(Fence(*widget));
    QVERIFY(WaitFor(BuilderDone));
    WaitFor([&] { return Subscriptions(next) == linked; });
    QCOMPARE(Subscriptions(next), linked);
    QCOMPARE(Subscriptions(was), QStringList());

    // Offline, with the unit still there: nothing is left at the console.
    widget->SetOffline();
    QVERIFY(WaitFor(BuilderDone));
    WaitFor([&] { return Subscriptions(next).isEmpty(); });
    QCOMPARE(Subscriptions(next), QStringList());
    QCOMPARE(Subscriptions(was), QStringList());
}

void tst_RelinkConsole::randomAnswersAndRelinks()
{
    const int rows = int(std::size(kRows));
    const QString updateLine = QStringLiteral("^names-update pattern=");
    int updates = mEmulator.CountLines(updateLine); // the console's new answers, all told
    int confirmed = updates; // those the console has sent
    const auto update = [&](int row, const QString &object) {
        const QString path = QLatin1String(kRows[row].mPath);
        QString entries;
        for (ZK_NET_DATA_SCALE entry : AnswerFor(path).mEntries)
            entries += QStringLiteral(" %1 %2").arg(object).arg(PARAMETER_BASE + entry);
        mEmulator.Command(QStringLiteral("names-update %1%2").arg(path, entries));
        ++updates;
    };
    // Everything sent so far answered, linked and confirmed by the console.
    const auto settle = [&] {
        return WaitFor([&] {
                   confirmed = mEmulator.CountLines(updateLine);
                   return confirmed == updates;
               })
            && Fence(*Widget(1)) && WaitFor(BuilderDone) && Fence(*Widget(1));
    };

    // Every widget online, its path answered with its third object. The
    // random part moves the links between the second and the third objects
    // only.
    std::vector<bool> onThird(static_cast<size_t>(rows), true);
    for (int row = 0; row < rows; ++row) {
        cZKNetWidget *widget = Widget(row + 1);
        QVERIFY(widget);
        if (!widget->IsOnline())
            widget->SetOnline();
    }
    QVERIFY(settle());
    for (int row = 0; row < rows; ++row)
        update(row, ThirdObject(QLatin1String(kRows[row].mPath)));
    QVERIFY(settle());
    // One subscription per linked parameter.
    std::vector<QStringList> expected(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        const QString path = QLatin1String(kRows[row].mPath);
        QVERIFY2(WaitFor([&] { return LinkedTo(*Widget(row + 1), ThirdObject(path)); }),
                 kRows[row].mPath);
        QStringList &list = expected[size_t(row)];
        WaitFor([&] {
            list = Subscriptions(ThirdObject(path));
            list.removeDuplicates();
            return list == Subscriptions(ThirdObject(path));
        });
        QVERIFY2(!list.isEmpty(), kRows[row].mPath);
        QCOMPARE(Subscriptions(ThirdObject(path)), list);
    }

    // Random new answers, relinks and trips offline and back, one after the
    // other, for a bounded time, with no wait for the links on the way: a
    // relink or a trip offline deletes drivers whose subscriptions may not be
    // confirmed yet, and a source selector makes its drivers again on every
    // answer. No step changes a source selector's count (its own test does).
    bool ok = false;
    int seconds = qEnvironmentVariableIntValue("SURFEX_SOAK_SECONDS", &ok);
    if (!ok || seconds <= 0)
        seconds = kDefaultSoakSeconds;
    const unsigned seed = std::random_device {}();
    qInfo("random answers and relinks: seed %u, %d s", seed, seconds);
    std::mt19937 random(seed);
    const int updatesBefore = updates;
    int steps = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(seconds) * 1000) {
        const int row = int(random() % unsigned(rows));
        cZKNetWidget *widget = Widget(row + 1);
        const QString path = QLatin1String(kRows[row].mPath);
        const unsigned kind = random() % 4;
        if (kind < 2) {
            onThird[size_t(row)] = !onThird[size_t(row)];
            update(row, onThird[size_t(row)] ? ThirdObject(path) : SecondObject(path));
        } else if (kind == 2) {
            widget->SetOnline();
        } else {
            widget->SetOffline();
            widget->SetOnline();
        }
        ++steps;
        // Now and then the answers that came are handled in between. The
        // console and the system builder are let fall behind by a bounded
        // backlog only, so that the run ends within its time.
        if (random() % 3 == 0)
            QCoreApplication::processEvents();
        QVERIFY(WaitFor([&] {
            cSystemBuilder *builder = GetSystemBuilder();
            const ULONG done = builder->GetLinksMade() + builder->GetLinksFailed();
            if (updates - confirmed >= kSoakAnswerBacklog)
                confirmed = mEmulator.CountLines(updateLine);
            return builder->GetLinksRequested() - done < kSoakLinkBacklog
                && updates - confirmed < kSoakAnswerBacklog;
        }));
    }
    qInfo("random answers and relinks: %d steps, %d new answers", steps, updates - updatesBefore);

    // Once everything has been answered, linked and confirmed: each widget
    // holds one subscription per link on the object its path's last answer
    // names, and none on the other.
    QVERIFY(settle());
    for (int row = 0; row < rows; ++row) {
        const QString path = QLatin1String(kRows[row].mPath);
        const QString now = onThird[size_t(row)] ? ThirdObject(path) : SecondObject(path);
        const QString other = onThird[size_t(row)] ? SecondObject(path) : ThirdObject(path);
        QVERIFY2(WaitFor([&] { return LinkedTo(*Widget(row + 1), now); }), kRows[row].mPath);
        WaitFor([&] { return Subscriptions(now) == expected[size_t(row)]; });
        WaitFor([&] { return Subscriptions(other).isEmpty(); });
        QVERIFY(settle());
        QVERIFY2(Subscriptions(now) == expected[size_t(row)],
                 qPrintable(now + QStringLiteral(": ") + Subscriptions(now).join(u',')
                            + QStringLiteral(" where ") + expected[size_t(row)].join(u',')
                            + QStringLiteral(" was")));
        QVERIFY2(Subscriptions(other).isEmpty(),
                 qPrintable(other + QStringLiteral(": ") + Subscriptions(other).join(u',')));
    }
}

int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QGuiApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zenkor"));
    QCoreApplication::setApplicationName(QStringLiteral("Surfex App Relink Test"));
    RegisterEmbeddedAssets();
    tst_RelinkConsole test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_relinkconsole.moc"
