// The whole program at the size of a large panel: a layout of 500 live console
// widgets (scripts/make-scale-config.py: 200 meters, 100 buttons, 60 LEDs, 40
// faders, 40 rotaries, 40 channel names, 20 source selectors) served by the
// console emulator in its whole-layout mode, downloaded and shown by the real
// application object and main window in this process. Each part against a
// floor measured in the same run: a bare window of 500 items showing the same
// pictures (green bars for the meters, the widgets' images, texts).
//  - Opening: the download to the first frame that shows every widget made
//    and linked (the first iteration is the login's, from the connection's
//    success; the others are configuration updates from the console), against
//    the bare items made to their first frame; counter kib_per_widget, the memory the layout holds
//    per widget (resident memory with the layout shown less that at the login page), beside the
//    bare items' kib_per_item.
//  - Running: 200 meters fed at 50 Hz by the emulator's meter stream and 20
//    faders following console values at 50 Hz, for 3 seconds: each frame's
//    time (counters worst_ms and frames_over_16ms; goal no frame over 16 ms)
//    and the process's processor time (counter cpu_percent, of one core),
//    against 200 bare bars and 20 bare fader pictures changed at the same rate.
//  - Idle: nothing changes but the keep-alives, for 3 seconds: the process's
//    processor time (counter cpu_percent; goal below 1 % of one core, since a
//    wall panel runs all day), beside the bare window's idle.
// Draws through xcb and OpenGL (a private X server when no DISPLAY is set) and
// talks to the emulator on loopback: run it inside the private namespace.
#include "Application.h"
#include "BenchDisplay.h"
#include "BenchSupport.h"
#include "EmbeddedAssets.h"
#include "FontFamilies.h"
#include "HeapCount.h"
#include "ImageProvider.h"
#include "ResourceFontManager.h"
#include "RunnerConfig.h"
#include "RunnerLayout.h"
#include "SurfexQml.h"
#include "UnitsTestKit.h"
#include "ZKNetWidget.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickControls2/QQuickStyle>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidgets = 500;
constexpr int kFollowingFaders = 20;
constexpr int kFeedPeriodMs = 20; // 50 Hz
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
constexpr int kRunningMs = 3000;
constexpr int kIdleMs = 3000;
constexpr int kOpenTimeoutMs = 60000;
constexpr double kIdleGoalPercent = 1.0;

// ---- measuring ---------------------------------------------------------------

double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression rss(QStringLiteral("^VmRSS:\\s+(\\d+) kB"),
                                        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

// Each thread of the process (by name and id): its processor time in seconds
// and how often it was switched in, from the scheduler's own counts.
struct sThreadUse
{
    double mSeconds = 0;
    double mRuns = 0;
};
std::map<QString, sThreadUse> ThreadUse()
{
    std::map<QString, sThreadUse> threads;
    const QStringList tasks
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        QFile schedstat(QStringLiteral("/proc/self/task/%1/schedstat").arg(task));
        if (!name.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly))
            continue;
        // Nanoseconds on the processor, nanoseconds waiting for it, times run.
        const QStringList fields = QString::fromLatin1(schedstat.readAll()).split(QLatin1Char(' '));
        if (fields.size() < 3)
            continue;
        threads[QString::fromLatin1(name.readAll()).trimmed() + QLatin1Char('/') + task]
            = {fields[0].toDouble() / 1e9, fields[2].toDouble()};
    }
    return threads;
}

// Which threads took processor time since `before`, and how often they woke.
void PrintThreadUse(const char *what, const std::map<QString, sThreadUse> &before, double wall)
{
    for (const auto &[name, use] : ThreadUse()) {
        const auto was = before.find(name);
        const sThreadUse then = was != before.end() ? was->second : sThreadUse {};
        if (use.mSeconds > then.mSeconds)
            std::fprintf(stderr, "  %s: thread %s %.3f %% of a core, %.0f runs a second\n", what,
                         qPrintable(name), 100.0 * (use.mSeconds - then.mSeconds) / wall,
                         (use.mRuns - then.mRuns) / wall);
    }
}

// Runs the event loop for the time.
void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Counts the frames of a window whose synchronisation began after a moment:
// a frame swapped after its scene was synchronised with what the GUI thread
// had made by then.
class cFrameWatch
{
public:
    explicit cFrameWatch(QQuickWindow *window)
    {
        mSync = QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window,
            [this] { mSyncing.store(mSyncs.fetch_add(1) + 1); }, Qt::DirectConnection);
        mSwap = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] { mSwappedSync.store(mSyncing.load()); }, Qt::DirectConnection);
    }
    ~cFrameWatch()
    {
        QObject::disconnect(mSync);
        QObject::disconnect(mSwap);
    }
    // The synchronisations so far: a frame of a later one shows what is made now.
    int Mark() const { return mSyncs.load(); }
    bool SwappedAfter(int mark) const { return mSwappedSync.load() > mark; }

private:
    QMetaObject::Connection mSync;
    QMetaObject::Connection mSwap;
    std::atomic<int> mSyncs {0};
    std::atomic<int> mSyncing {0};
    std::atomic<int> mSwappedSync {0};
};

// ---- the layout --------------------------------------------------------------

struct sPlacedWidget
{
    QString mType;
    QRectF mBox; // fractions of the layout
    QString mPicture;
};

QList<sPlacedWidget> ReadLayout(const QString &path)
{
    QList<sPlacedWidget> widgets;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return widgets;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement
            || reader.name() != QLatin1String("Widget"))
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        sPlacedWidget widget;
        widget.mType = a.value(QLatin1String("type")).toString();
        widget.mBox
            = QRectF(a.value(QLatin1String("x")).toDouble(), a.value(QLatin1String("y")).toDouble(),
                     a.value(QLatin1String("width")).toDouble(),
                     a.value(QLatin1String("height")).toDouble());
        static const QHash<QString, QString> pictures {
            {QStringLiteral("zknet_button"), QStringLiteral("default_btn_off_0")},
            {QStringLiteral("zknet_led"), QStringLiteral("default_led_off_0")},
            {QStringLiteral("zknet_fader"), QStringLiteral("default_gen_fader_0")},
            {QStringLiteral("zknet_rotary"), QStringLiteral("default_gen_rotary_0")},
            {QStringLiteral("zknet_source_sel"),
             QStringLiteral("default_source_selector_background_0")},
        };
        widget.mPicture = pictures.value(widget.mType);
        widgets << widget;
    }
    return widgets;
}

// The program: the application object and its main window, logged in to the
// emulator and showing the layout.
struct sProgram
{
    QTemporaryDir mDir;
    QString mConfig;
    QList<sPlacedWidget> mLayout;
    cLoggedEmulatorProcess mEmulator;
    std::unique_ptr<cApplication> mApp;
    std::unique_ptr<cResourceFontManager> mFontManager;
    std::unique_ptr<cResourceFontManagerFactory> mFontManagerFactory;
    std::unique_ptr<QQmlApplicationEngine> mEngine;
    QQuickWindow *mWindow = nullptr;
    QObject *mContentPage = nullptr;
    bool mReady = false;
    QString mWhy;
    double mFirstOpenMs = 0;
    double mKiBPerWidget = 0;
    // The part of it that is heap in use (the rest: freed blocks the allocator
    // keeps, code and data pages touched, mapped textures and fonts).
    double mHeapKiBPerWidget = 0;
    double mHeapKiBPerWidgetRead = 0;

    sProgram();
    ~sProgram()
    {
        mEngine.reset();
        mFontManagerFactory.reset();
        mFontManager.reset();
        mApp.reset();
        gApplication = nullptr;
    }

    // Every widget's item made, every console widget linked.
    bool Complete() const
    {
        if (!mContentPage->property("visible").toBool())
            return false;
        const int added = mContentPage->property("itemsAddedToIncubation").toInt();
        if (added != kWidgets
            || mContentPage->property("itemsCompletedIncubation").toInt() != added)
            return false;
        cRunnerConfig *config = mApp->GetCurrentConfig();
        if (!config || config->GetLayouts()->count() != 1)
            return false;
        QList<cZKNetWidget *> widgets;
        static_cast<cRunnerLayout *>(config->GetLayouts()->get(0))->GetZKNetWidgets(widgets);
        if (widgets.size() != kWidgets)
            return false;
        for (const cZKNetWidget *widget : widgets) {
            if (!widget->IsOnline() || widget->disabled())
                return false;
        }
        return true;
    }

    // Waits for the layout to be complete and then for a frame that shows it;
    // the time of that frame, since the clock started.
    bool WaitForCompleteFrame(const QElapsedTimer &clock, double *ms,
                              const std::function<bool()> &before = {})
    {
        cFrameWatch frames(mWindow);
        if (!RunUntil([&] { return (!before || before()) && Complete(); }, kOpenTimeoutMs)) {
            mWhy = QStringLiteral("the layout did not complete");
            return false;
        }
        const int mark = frames.Mark();
        mWindow->update();
        if (!RunUntil([&] { return frames.SwappedAfter(mark); }, 10000)) {
            mWhy = QStringLiteral("no frame showed the complete layout");
            return false;
        }
        *ms = double(clock.nsecsElapsed()) / 1e6;
        return true;
    }

    // A configuration update from the console to the first frame of the new
    // layout; its time in milliseconds, or a negative number.
    double Reload()
    {
        bool downloadStarted = false;
        bool hidden = false;
        bool downloaded = false;
        QElapsedTimer clock;
        const auto started = QObject::connect(mApp.get(), &cApplication::configUpdated, [&] {
            downloadStarted = true;
            clock.start();
        });
        const auto done = QObject::connect(mApp.get(), &cApplication::downloadConfigSuccessful,
                                           [&] { downloaded = downloadStarted; });
        mEmulator.Command(QStringLiteral("config-updated"));
        double ms = -1;
        const bool shown = WaitForCompleteFrame(clock, &ms, [&] {
            if (downloadStarted && !mContentPage->property("visible").toBool())
                hidden = true;
            return hidden && downloaded;
        });
        QObject::disconnect(started);
        QObject::disconnect(done);
        return shown ? ms : -1;
    }
};

sProgram::sProgram()
{
    mConfig = mDir.filePath(QStringLiteral("Scale.xml"));
    QProcess make;
    make.start(QStringLiteral("python3"),
               {QStringLiteral(SURFEX_SOURCE_DIR "/scripts/make-scale-config.py"), mConfig,
                QString::number(kWidgets)});
    if (!make.waitForFinished(30000) || make.exitCode() != 0) {
        mWhy = QStringLiteral("scripts/make-scale-config.py failed: ")
            + QString::fromUtf8(make.readAllStandardError());
        return;
    }
    mLayout = ReadLayout(mConfig);
    QFile logins(mDir.filePath(QStringLiteral("logins")));
    if (!logins.open(QIODevice::WriteOnly)) {
        mWhy = QStringLiteral("no logins file");
        return;
    }
    logins.write("operator s3cret\n");
    logins.close();
    if (!mEmulator.Start(mDir.filePath(QStringLiteral("emulator.log")),
                         {QStringLiteral("--no-announce"), QStringLiteral("--address"),
                          QStringLiteral("127.0.0.1"), QStringLiteral("--quiet-sends"),
                          QStringLiteral("--logins"), logins.fileName(), QStringLiteral("--config"),
                          mConfig, QStringLiteral("--layout")})) {
        mWhy = QStringLiteral("the emulator did not start: ") + mEmulator.Text().right(2000);
        return;
    }

    // As the program entry builds them.
    mApp = std::make_unique<cApplication>(0, true, false, false);
    mApp->setEulaAccepted(true);
    mApp->setAutoLogin(false);
    SurfexQml::RegisterTypes();
    gApplication = mApp.get();
    mEngine = std::make_unique<QQmlApplicationEngine>();
    SurfexQml::RemoveUrlInterceptors(*mEngine);
    auto *imageProvider = new cImageProvider(mApp.get());
    mEngine->rootContext()->setContextProperty(QStringLiteral("_application"), mApp.get());
    mEngine->rootContext()->setContextProperty(QStringLiteral("_imageProvider"), imageProvider);
    mEngine->addImageProvider(QStringLiteral("imageProvider"), imageProvider);
    // One font manager for every network access of the engine; it outlives the engine.
    mFontManager = std::make_unique<cResourceFontManager>(mApp.get());
    mFontManagerFactory = std::make_unique<cResourceFontManagerFactory>(mFontManager.get());
    mEngine->setNetworkAccessManagerFactory(mFontManagerFactory.get());
    mEngine->load(QUrl(QStringLiteral("qrc:/main.qml")));
    mWindow = qobject_cast<QQuickWindow *>(mEngine->rootObjects().value(0));
    if (!mWindow) {
        mWhy = QStringLiteral("the main window did not load");
        return;
    }
    mApp->StartNetworking();
    mWindow->setPosition(0, 0);
    mWindow->resize(kWindowWidth, kWindowHeight);
    mContentPage = mWindow->findChild<QObject *>(QStringLiteral("contentPage"));
    QObject *loginPage = mWindow->findChild<QObject *>(QStringLiteral("loginPage"));
    if (!mContentPage || !loginPage
        || !RunUntil([&] { return loginPage->property("visible").toBool(); }, 10000)) {
        mWhy = QStringLiteral("the login page did not show");
        return;
    }
    RunFor(1000);
    const double before = ResidentKiB();
    const long long heapBefore = SurfexBench::HeapInUse();

    mApp->setUsername(QStringLiteral("operator"));
    mApp->setPassword(QStringLiteral("s3cret"));
    QElapsedTimer clock;
    QObject::connect(mApp.get(), &cApplication::connectionAttemptSuccessful,
                     [&] { clock.start(); });
    // The heap once the configuration is read: the C++ widgets and their
    // settings, before any item, driver or link.
    const QMetaObject::Connection read
        = QObject::connect(mApp.get(), &cApplication::downloadConfigSuccessful, [this, heapBefore] {
              mHeapKiBPerWidgetRead
                  = double(SurfexBench::HeapInUse() - heapBefore) / 1024.0 / kWidgets;
          });
    QMetaObject::invokeMethod(loginPage, "loginIpClicked",
                              Q_ARG(QString, QStringLiteral("127.0.0.1")));
    if (!WaitForCompleteFrame(clock, &mFirstOpenMs, [&] { return clock.isValid(); })) {
        mWhy += QStringLiteral(" (first open); emulator: ") + mEmulator.Text().right(3000);
        return;
    }
    // Pictures are drawn again at their size on timers of up to a second.
    RunFor(1500);
    mKiBPerWidget = (ResidentKiB() - before) / kWidgets;
    mHeapKiBPerWidget = double(SurfexBench::HeapInUse() - heapBefore) / 1024.0 / kWidgets;
    QObject::disconnect(read);
    const QString log = mEmulator.Text();
    // The emulator hosts no metering sources: the meters link to its layout objects.
    static const QRegularExpression unanswered(
        QStringLiteral("error: layout: (?!no rule answers the pattern \"metering-sources\")"));
    if (log.contains(unanswered)) {
        mWhy = QStringLiteral("the emulator had no answer for a path");
        return;
    }
    mReady = true;
}

sProgram *gProgram = nullptr;

sProgram *Program(benchmark::State &state)
{
    if (!gProgram)
        gProgram = new sProgram;
    if (!gProgram->mReady) {
        state.SkipWithError(qPrintable(gProgram->mWhy));
        return nullptr;
    }
    return gProgram;
}

// ---- the floor: bare items -----------------------------------------------------

struct sBareWindow
{
    std::unique_ptr<QQuickWindow> mWindow;
    std::vector<QQuickItem *> mItems;
    std::vector<QQuickItem *> mBars;
    std::vector<QQuickItem *> mFaders;

    explicit sBareWindow(QQmlEngine *engine)
    {
        QQmlComponent component(engine);
        component.setData("import QtQuick\nWindow { color: \"white\" }\n", QUrl());
        mWindow.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!mWindow)
            return;
        mWindow->setPosition(0, 0);
        mWindow->resize(kWindowWidth, kWindowHeight);
        mWindow->show();
    }

    // Makes the items of the layout's widgets; whether every picture is ready.
    bool Make(QQmlEngine *engine, const QList<sPlacedWidget> &layout)
    {
        QQmlComponent image(engine), bar(engine), text(engine);
        image.setData("import QtQuick\nImage { smooth: true }\n", QUrl());
        bar.setData("import QtQuick\nRectangle { color: \"green\" }\n", QUrl());
        text.setData("import QtQuick\nText { text: \"ip/1\"; color: \"black\"; fontSizeMode: "
                     "Text.Fit }\n",
                     QUrl());
        bool ready = true;
        for (const sPlacedWidget &widget : layout) {
            QQmlComponent &component = widget.mType == QLatin1String("zknet_meter") ? bar
                : widget.mPicture.isEmpty()                                         ? text
                                                                                    : image;
            auto *item = qobject_cast<QQuickItem *>(component.beginCreate(engine->rootContext()));
            if (!item)
                return false;
            item->setParentItem(mWindow->contentItem());
            item->setX(widget.mBox.x() * kWindowWidth);
            item->setY(widget.mBox.y() * kWindowHeight);
            item->setWidth(widget.mBox.width() * kWindowWidth);
            item->setHeight(widget.mBox.height() * kWindowHeight);
            if (&component == &image) {
                item->setProperty("sourceSize", item->size().toSize());
                item->setProperty("source",
                                  QUrl(QStringLiteral("image://imageProvider/") + widget.mPicture));
            }
            component.completeCreate();
            if (&component == &image && item->property("status").toInt() == 2)
                ready = false; // Image.Error
            mItems.push_back(item);
            if (&component == &bar)
                mBars.push_back(item);
            if (widget.mType == QLatin1String("zknet_fader") && mFaders.size() < kFollowingFaders)
                mFaders.push_back(item);
        }
        return ready;
    }

    void Clear()
    {
        for (QQuickItem *item : mItems)
            delete item;
        mItems.clear();
        mBars.clear();
        mFaders.clear();
    }
};

// Moves the bare bars and pictures as the console moves the meters and faders.
void FeedBare(sBareWindow &bare, int beat)
{
    for (size_t i = 0; i < bare.mBars.size(); ++i) {
        QQuickItem *barItem = bare.mBars[i];
        const double full = kWindowHeight * 0.09;
        barItem->setHeight(full * (0.5 + 0.5 * std::sin(0.2 * beat + 0.1 * double(i))));
    }
    for (size_t i = 0; i < bare.mFaders.size(); ++i)
        bare.mFaders[i]->setOpacity(0.5 + 0.5 * std::sin(0.1 * beat + double(i)));
}

void BM_BareItemsFirstFrame(benchmark::State &state)
{
    sProgram *program = Program(state);
    if (!program)
        return;
    sBareWindow bare(program->mEngine.get());
    if (!bare.mWindow || !RunUntil([&] { return bare.mWindow->isExposed(); }, 5000)) {
        state.SkipWithError("the bare window did not show");
        return;
    }
    RunFor(300);
    double kibPerItem = 0;
    for (auto _ : state) {
        const double before = ResidentKiB();
        QElapsedTimer clock;
        clock.start();
        cFrameWatch frames(bare.mWindow.get());
        if (!bare.Make(program->mEngine.get(), program->mLayout)) {
            state.SkipWithError("a bare picture did not load");
            break;
        }
        const int mark = frames.Mark();
        bare.mWindow->contentItem()->update();
        if (!RunUntil([&] { return frames.SwappedAfter(mark); }, 10000)) {
            state.SkipWithError("the bare items showed no frame");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (kibPerItem == 0) {
            RunFor(300);
            kibPerItem = (ResidentKiB() - before) / kWidgets;
        }
        bare.Clear();
        RunFor(100);
    }
    state.counters["kib_per_item"] = kibPerItem;
}
BENCHMARK(BM_BareItemsFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LayoutDownloadToFirstFrame(benchmark::State &state)
{
    sProgram *program = Program(state);
    if (!program)
        return;
    int index = 0;
    double updates = 0;
    for (auto _ : state) {
        // The first iteration is the login's first open, the others are
        // configuration updates from the console.
        const double ms = index++ == 0 ? program->mFirstOpenMs : program->Reload();
        if (ms < 0) {
            state.SkipWithError(qPrintable(program->mWhy));
            break;
        }
        if (index > 1)
            updates += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["kib_per_widget"] = program->mKiBPerWidget;
    state.counters["heap_kib_per_widget"] = program->mHeapKiBPerWidget;
    state.counters["heap_kib_per_widget_read"] = program->mHeapKiBPerWidgetRead;
    // An update against the first open (goal at most 2).
    state.counters["first_open_ms"] = program->mFirstOpenMs;
    if (index > 1)
        state.counters["update_per_first_open"] = updates / (index - 1) / program->mFirstOpenMs;
}
BENCHMARK(BM_LayoutDownloadToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// What an item of each kind holds: as many more items as the layout has
// widgets of the kind (at most 40), made from its QML file for the layout's
// own widgets in the program's window and shown, then taken away again, twice
// (the first time fills the caches a kind's first items fill); the heap they
// held the second time once shown, per item (counters kib_<type key>), beside
// what a bare picture item holds (kib_bare_item).
void BM_HeldPerKind(benchmark::State &state)
{
    sProgram *program = Program(state);
    if (!program)
        return;
    cRunnerConfig *config = program->mApp->GetCurrentConfig();
    QList<cZKNetWidget *> widgets;
    static_cast<cRunnerLayout *>(config->GetLayouts()->get(0))->GetZKNetWidgets(widgets);
    QMap<QString, QList<cZKNetWidget *>> kinds;
    for (cZKNetWidget *widget : std::as_const(widgets)) {
        QList<cZKNetWidget *> &ofKind = kinds[widget->GetType()];
        if (ofKind.size() < 40)
            ofKind << widget;
    }
    QQmlEngine *engine = program->mEngine.get();
    QQuickItem *parent = program->mWindow->contentItem();
    // Makes the items, shows them, lets their pictures settle; the heap they
    // hold per item.
    const auto held = [&](QQmlComponent &component, int count,
                          const std::function<void(QObject *, int)> &set) {
        // What earlier items left to collect goes first, their nodes and
        // textures with the next frame.
        const auto settle = [&] {
            engine->collectGarbage();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            program->mWindow->releaseResources();
            cFrameWatch frames(program->mWindow);
            const int mark = frames.Mark();
            program->mWindow->update();
            RunUntil([&] { return frames.SwappedAfter(mark); }, 10000);
            RunFor(300);
        };
        settle();
        const long long before = SurfexBench::HeapInUse();
        std::vector<QQuickItem *> items;
        for (int i = 0; i < count; ++i) {
            auto *item = qobject_cast<QQuickItem *>(component.beginCreate(engine->rootContext()));
            if (!item)
                break;
            item->setParentItem(parent);
            set(item, i);
            component.completeCreate();
            items.push_back(item);
        }
        cFrameWatch frames(program->mWindow);
        const int mark = frames.Mark();
        program->mWindow->update();
        RunUntil([&] { return frames.SwappedAfter(mark); }, 10000);
        RunFor(1500);
        settle();
        const double kib = double(SurfexBench::HeapInUse() - before) / 1024.0 / count;
        for (QQuickItem *item : items)
            delete item;
        return kib;
    };
    for (auto _ : state) {
        // Once to warm the caches a first item fills, then measured.
        QQmlComponent bare(engine);
        bare.setData("import QtQuick\nImage { smooth: true; width: 20; height: 60 }\n", QUrl());
        const auto picture = [](QObject *item, int) {
            item->setProperty("sourceSize", QSize(20, 60));
            item->setProperty("source",
                              QUrl(QStringLiteral("image://imageProvider/default_btn_off_0")));
        };
        held(bare, 40, picture);
        state.counters["kib_bare_item"] = held(bare, 40, picture);
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
            QString url = program->mApp->getQmlUrlForType(it.key());
            url.replace(QStringLiteral("../"), QStringLiteral("qrc:/"));
            QQmlComponent component(engine, QUrl(url));
            if (!component.isReady()) {
                state.SkipWithError(qPrintable(component.errorString()));
                return;
            }
            const QList<cZKNetWidget *> &ofKind = it.value();
            const auto forWidget = [&](QObject *item, int i) {
                item->setProperty("cppWidget", QVariant::fromValue<QObject *>(ofKind[i]));
                item->setProperty("runner", true);
            };
            held(component, int(ofKind.size()), forWidget);
            state.counters["kib_" + it.key().toStdString()]
                = held(component, int(ofKind.size()), forWidget);
        }
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_HeldPerKind)->UseManualTime()->Iterations(1);

// The frames and processor time while the bare items move at 50 Hz.
void BM_BareItemsMovingFrames(benchmark::State &state)
{
    sProgram *program = Program(state);
    if (!program)
        return;
    sBareWindow bare(program->mEngine.get());
    if (!bare.mWindow || !bare.Make(program->mEngine.get(), program->mLayout)) {
        state.SkipWithError("the bare window did not show");
        return;
    }
    RunFor(1000);
    int beat = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feed, &QTimer::timeout, [&] { FeedBare(bare, beat++); });
    feed.start(kFeedPeriodMs);
    RunFor(500);
    SurfexBench::cFrameRecorder recorder;
    recorder.Start();
    const double cpuBefore = ProcessCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    RunFor(kRunningMs);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const QList<double> frames = recorder.Stop();
    feed.stop();
    if (frames.isEmpty()) {
        state.SkipWithError("the scene graph reported no frame times");
        return;
    }
    SurfexBench::ReportFrames(state, frames);
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_BareItemsMovingFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

void BM_LayoutMetersAndFadersFrames(benchmark::State &state)
{
    sProgram *program = Program(state);
    if (!program)
        return;
    program->mEmulator.Command(QStringLiteral("meter-stream %1 0.25").arg(kFeedPeriodMs));
    int beat = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        // A console fader's word, swept up and down, each fader a little apart.
        QString commands;
        for (int i = 0; i < kFollowingFaders; ++i) {
            const int word = int(32768 + 30000 * std::sin(0.1 * beat + double(i)));
            commands += QStringLiteral("set mainlevel:ip:%1 0 %2\n").arg(i).arg(word);
        }
        program->mEmulator.Command(commands.chopped(1));
        ++beat;
    });
    feed.start(kFeedPeriodMs);
    RunFor(1000);
    const std::map<QString, sThreadUse> threadsBefore = ThreadUse();
    SurfexBench::cFrameRecorder recorder;
    recorder.Start();
    const double cpuBefore = ProcessCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    RunFor(kRunningMs);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    if (qEnvironmentVariableIsSet("SURFEX_BENCH_THREADS"))
        PrintThreadUse("running", threadsBefore, wall);
    const QList<double> frames = recorder.Stop();
    feed.stop();
    program->mEmulator.Command(QStringLiteral("meter-stream stop"));
    if (frames.isEmpty()) {
        state.SkipWithError("the scene graph reported no frame times");
        return;
    }
    SurfexBench::ReportFrames(state, frames);
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_LayoutMetersAndFadersFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

// Processor time over an idle stretch: the iteration's time is the processor
// time per second of it.
void ReportIdle(benchmark::State &state, const std::function<void()> &settle)
{
    settle();
    const std::map<QString, sThreadUse> threadsBefore = ThreadUse();
    const double cpuBefore = ProcessCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    RunFor(kIdleMs);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const double percent = 100.0 * cpu / wall;
    if (percent >= kIdleGoalPercent || qEnvironmentVariableIsSet("SURFEX_BENCH_THREADS"))
        PrintThreadUse("idle", threadsBefore, wall);
    for (auto _ : state)
        state.SetIterationTime(cpu / wall);
    state.counters["cpu_percent"] = percent;
    state.counters["goal_met"] = percent < kIdleGoalPercent ? 1 : 0;
}

void BM_BareItemsIdleCpu(benchmark::State &state)
{
    sProgram *program = Program(state);
    if (!program)
        return;
    sBareWindow bare(program->mEngine.get());
    if (!bare.mWindow || !bare.Make(program->mEngine.get(), program->mLayout)) {
        state.SkipWithError("the bare window did not show");
        return;
    }
    // Beside the program's window, which draws nothing while nothing changes.
    ReportIdle(state, [] { RunFor(1500); });
}
BENCHMARK(BM_BareItemsIdleCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LayoutIdleCpu(benchmark::State &state)
{
    sProgram *program = Program(state);
    if (!program)
        return;
    // The meters fall to their floor and stay there once the stream stopped.
    ReportIdle(state, [] { RunFor(1500); });
}
BENCHMARK(BM_LayoutIdleCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (!SurfexBench::UseOpenGLDisplay())
        return 1;
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toLocal8Bit());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QQuickStyle::setStyle(QStringLiteral("Universal"));
    QGuiApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zenkor"));
    QCoreApplication::setApplicationName(QStringLiteral("Surfex App Scale Bench"));
    RegisterEmbeddedAssets();
    // The built-in fonts, as the program entry registers them before any item is made.
    if (!cFontFamilies::RegisterBuiltIn(FontCodeToFamily.keys()))
        return 1;
    QGuiApplication::setFont(QFont(QStringLiteral("Lato"), 8));

    // Opening the layout may take at most 20 times the bare items' first
    // frame; the running layout's frames at most 4 times the bare window's.
    SurfexBench::AddRatio("BM_LayoutDownloadToFirstFrame/iterations:3/manual_time",
                          "BM_BareItemsFirstFrame/iterations:3/manual_time", 20.0);
    SurfexBench::AddRatio("BM_LayoutMetersAndFadersFrames/iterations:100/manual_time",
                          "BM_BareItemsMovingFrames/iterations:100/manual_time", 4.0);
    const int result = SurfexBench::Main(argc, argv);
    delete gProgram;
    gProgram = nullptr;
    SurfexBench::StopDisplay();
    return result;
}
