// A page of 200 bar meters (real widgets, drivers and items) fed one reading
// per meter at 50 Hz, as the console's meter stream feeds them, against its
// floor: 200 bare rectangles whose heights are set from C++ at the same rate.
// The meters' readings arrive as the dispatch thread delivers datagrams: a
// thread of their own hands each driver a value message under the registry
// lock; the floor's heights are set on the main thread.
// Measured: the processor time of the whole process per reading (goal: within
// 2x of the floor's; the render thread's drawing through Mesa's llvmpipe is
// part of it) and each frame's own time from synchronisation to swap
// (counters: the worst frame and the frames over 16 ms; for the meters also
// the hand-offs to the main thread per round of 200 readings and the cover
// rebuilds per reading). Everything draws through xcb and OpenGL; without a
// DISPLAY the benchmark starts a private X server of its own.
#include "BenchDisplay.h"
#include "BenchSupport.h"

#include "ConfigBase.h"
#include "ImageProvider.h"
#include "MeterClipItem.h"
#include "ZKNetMessage.h"
#include "ZKNetMeterDriver.h"
#include "ZKNetMeterWidget.h"
#include "ZKNetParameterDriver.h"
#include "ZKNetRegistryRouter.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMeters = 200;
constexpr int kRounds = 150; // 3 s at 50 Hz
constexpr double kCpuGoal = 2.0;

class cBenchConfig : public cConfigBase
{
    Q_OBJECT
public:
    cBenchConfig()
        : cConfigBase(nullptr)
    { }
    cConnectionUnit *GetUnitForId(int) override { return nullptr; }
    bool IsEditorConfig() override { return false; }
};

class cBenchApplication : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *currentConfig READ currentConfig CONSTANT)
    Q_PROPERTY(float fontScale READ fontScale CONSTANT)
    Q_PROPERTY(bool norvaneBuild READ norvaneBuild CONSTANT)
public:
    QObject *currentConfig() const { return mConfig; }
    float fontScale() const { return 1.0f; }
    bool norvaneBuild() const { return false; }
    QObject *mConfig = nullptr;
};

struct sScene
{
    sScene()
    {
        CreateRegistryRouter();
        cMeterClipItem::RegisterQmlType();
        qRegisterMetaType<cFontProperty *>("cFontProperty*");
        application.mConfig = &config;
        engine.rootContext()->setContextProperty(QStringLiteral("_application"), &application);
        engine.addImageProvider(QStringLiteral("imageProvider"), new cImageProvider(&application));
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
    ~sScene() { DestroyRegistryRouter(); }
    cBenchConfig config;
    cBenchApplication application;
    QQmlEngine engine;
};

sScene &Scene()
{
    static sScene *scene = new sScene; // kept to exit, with the router
    return *scene;
}

// A 40 x 5 grid of bars over a 1200 x 800 window.
QRectF Cell(int index)
{
    return QRectF(0.025 * (index % 40), 0.2 * (index / 40), 0.015, 0.17);
}

struct sPage
{
    std::unique_ptr<QQuickWindow> mWindow;
    std::vector<std::unique_ptr<cWidget>> mWidgets;
    std::vector<std::unique_ptr<QQuickItem>> mItems;
    ~sPage()
    {
        mItems.clear();
        mWindow.reset();
        mWidgets.clear();
    }
};

std::unique_ptr<sPage> NewPage()
{
    auto page = std::make_unique<sPage>();
    page->mWindow = std::make_unique<QQuickWindow>();
    page->mWindow->resize(1200, 800);
    page->mWindow->contentItem()->setSize(QSizeF(1200, 800));
    return page;
}

QQuickItem *Place(sPage &page, QQmlComponent &component, const QVariantMap &initial)
{
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(initial));
    if (!item)
        return nullptr;
    item->setParentItem(page.mWindow->contentItem());
    page.mItems.emplace_back(item);
    return item;
}

std::unique_ptr<sPage> BarePage()
{
    sScene &scene = Scene();
    auto page = NewPage();
    QQmlComponent component(&scene.engine);
    component.setData("import QtQuick\nRectangle { color: \"green\" }\n", QUrl());
    for (int i = 0; i < kMeters; ++i) {
        const QRectF cell = Cell(i);
        QVariantMap initial;
        initial.insert(QStringLiteral("x"), cell.x() * 1200);
        initial.insert(QStringLiteral("y"), cell.y() * 800);
        initial.insert(QStringLiteral("width"), cell.width() * 1200);
        initial.insert(QStringLiteral("height"), cell.height() * 800);
        if (!Place(*page, component, initial))
            return nullptr;
    }
    return page;
}

int gNextId = 1;

std::unique_ptr<sPage> MeterPage()
{
    sScene &scene = Scene();
    auto page = NewPage();
    QQmlComponent meter(&scene.engine, QUrl(QStringLiteral("qrc:/Widgets/ZKNetMeter.qml")));
    if (meter.isError())
        return nullptr;
    for (int i = 0; i < kMeters; ++i) {
        const QRectF cell = Cell(i);
        const int id = gNextId++;
        cWidget *widget = cZKNetMeterWidgetKorvo::Create(id, nullptr, scene.config);
        QXmlStreamReader reader(QStringLiteral("<Widget id=\"%1\" type=\"zknet_meter\" x=\"%2\" "
                                               "y=\"%3\" width=\"%4\" height=\"%5\" "
                                               "textLabel=\"%1\"/>")
                                    .arg(id)
                                    .arg(cell.x())
                                    .arg(cell.y())
                                    .arg(cell.width())
                                    .arg(cell.height()));
        reader.readNextStartElement();
        widget->ReadXml(reader);
        page->mWidgets.emplace_back(widget);
        QVariantMap initial;
        initial.insert(QStringLiteral("cppWidget"), QVariant::fromValue<QObject *>(widget));
        if (!Place(*page, meter, initial))
            return nullptr;
    }
    return page;
}

double ProcessCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The processor time (user and system) of every thread of the process so far,
// in seconds, summed by what the thread does: "main" (the main thread),
// "render" (the scene graph's render thread), "raster" (Mesa's llvmpipe
// workers) and "other" (the feeding thread among them).
std::map<std::string, double> ThreadCpuSeconds()
{
    std::map<std::string, double> seconds;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QString self = QString::number(getpid());
    const QStringList tasks
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile statFile(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/stat"));
        QFile commFile(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm"));
        if (!statFile.open(QIODevice::ReadOnly) || !commFile.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = statFile.readAll();
        const QByteArray comm = commFile.readAll().trimmed();
        // The fields after the parenthesised name: state is field 3, utime 14, stime 15.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        const double cpu = (fields.at(11).toDouble() + fields.at(12).toDouble()) / tick;
        std::string kind = "other";
        if (task == self)
            kind = "main";
        else if (comm.startsWith("QSGRenderThread"))
            kind = "render";
        else if (comm.startsWith("llvmpipe"))
            kind = "raster";
        seconds[kind] += cpu;
    }
    return seconds;
}

bool WaitForFrame(QQuickWindow *window)
{
    QEventLoop loop;
    bool swapped = false;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &loop,
        [&] {
            swapped = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return swapped;
}

// Where the readings of a page come from.
enum class eFeeder {
    MainThread, // a 20 ms timer of the main thread
    OwnThread, // a thread of its own that wakes every 20 ms, as the dispatch thread
};

// Feeds every item one reading per 20 ms tick for kRounds ticks; reports the
// process's processor time per reading as the iteration time.
void Feed(benchmark::State &state, sPage &page, eFeeder feeder,
          const std::function<void(int, int)> &read)
{
    page.mWindow->show();
    if (!WaitForFrame(page.mWindow.get())) {
        state.SkipWithError("the page showed no frame");
        return;
    }
    QEventLoop settle;
    QTimer::singleShot(1200, &settle, &QEventLoop::quit);
    settle.exec();

    // A frame's own time: from the start of its synchronisation to its swap,
    // both on the render thread.
    std::mutex framesMutex;
    std::vector<double> frames;
    QElapsedTimer frameClock;
    QObject *watcher = new QObject;
    QObject::connect(
        page.mWindow.get(), &QQuickWindow::beforeSynchronizing, watcher,
        [&] { frameClock.restart(); }, Qt::DirectConnection);
    QObject::connect(
        page.mWindow.get(), &QQuickWindow::frameSwapped, watcher,
        [&] {
            std::lock_guard<std::mutex> lock(framesMutex);
            if (frameClock.isValid())
                frames.push_back(double(frameClock.nsecsElapsed()) / 1e6);
        },
        Qt::DirectConnection);
    QEventLoop loop;
    QTimer ticks;
    ticks.setInterval(20);
    ticks.setTimerType(Qt::PreciseTimer);
    int round = 0;
    const std::map<std::string, double> threadsStart = ThreadCpuSeconds();
    const double cpuStart = ProcessCpuSeconds();
    std::thread feed;
    if (feeder == eFeeder::MainThread) {
        QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
            for (int i = 0; i < kMeters; ++i)
                read(i, round);
            if (++round >= kRounds)
                loop.quit();
        });
        ticks.start();
    } else {
        feed = std::thread([&] {
            auto next = std::chrono::steady_clock::now();
            for (int r = 0; r < kRounds; ++r) {
                next += std::chrono::milliseconds(20);
                std::this_thread::sleep_until(next);
                for (int i = 0; i < kMeters; ++i)
                    read(i, r);
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    }
    loop.exec();
    ticks.stop();
    if (feed.joinable())
        feed.join();
    const double cpuPerReading = (ProcessCpuSeconds() - cpuStart) / (double(kRounds) * kMeters);
    std::map<std::string, double> threads = ThreadCpuSeconds();
    page.mWindow->hide();
    QCoreApplication::processEvents();
    delete watcher; // no more frames are recorded
    std::lock_guard<std::mutex> lock(framesMutex);
    double worst = 0;
    int over = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        worst = std::max(worst, frames[i]);
        over += frames[i] > 16.0 ? 1 : 0;
    }
    for (auto _ : state)
        state.SetIterationTime(cpuPerReading);
    state.counters["worst_frame_ms"] = worst;
    state.counters["frames_over_16ms"] = over;
    state.counters["frames"] = double(frames.size());
    // The processor time per reading of each kind of thread, in microseconds.
    for (const char *kind : {"main", "render", "raster", "other"}) {
        const auto start = threadsStart.find(kind);
        threads[kind] -= start == threadsStart.end() ? 0.0 : start->second;
        state.counters[std::string(kind) + "_us"]
            = threads[kind] * 1e6 / (double(kRounds) * kMeters);
    }
}

// A level that moves every reading, different for every meter.
float Level(int meter, int round)
{
    return float((meter * 7 + round * 3) % 58) - 40.0f;
}

void BM_BareRectanglesFed(benchmark::State &state)
{
    std::unique_ptr<sPage> page = BarePage();
    if (!page) {
        state.SkipWithError("the page could not be made");
        return;
    }
    const double full = Cell(0).height() * 800;
    Feed(state, *page, eFeeder::MainThread, [&](int i, int round) {
        page->mItems.at(size_t(i))->setHeight(full * (double(Level(i, round)) + 40.0) / 58.0);
    });
}

void FindCovers(QQuickItem *item, std::vector<cMeterClipItem *> &covers)
{
    if (auto *cover = qobject_cast<cMeterClipItem *>(item))
        covers.push_back(cover);
    for (QQuickItem *child : item->childItems())
        FindCovers(child, covers);
}

int CoverRebuilds(const std::vector<cMeterClipItem *> &covers)
{
    int rebuilds = 0;
    for (const cMeterClipItem *cover : covers)
        rebuilds += cover->GetGeometryRebuilds();
    return rebuilds;
}

void BM_MetersFed(benchmark::State &state)
{
    std::unique_ptr<sPage> page = MeterPage();
    if (!page) {
        state.SkipWithError("the page could not be made");
        return;
    }
    std::vector<cZKNetMeterDriver *> drivers;
    for (const auto &widget : page->mWidgets)
        drivers.push_back(static_cast<cZKNetMeterBase *>(widget.get())->GetMeterDriver());
    std::vector<cMeterClipItem *> covers;
    FindCovers(page->mWindow->contentItem(), covers);
    const int rebuildsBefore = CoverRebuilds(covers);
    const quint64 handOffsBefore = cZKNetMeterDriver::GetHandOffs();
    cZKNetMessage message(2);
    message.mMethod = kDriverValueMethod;
    Feed(state, *page, eFeeder::OwnThread, [&](int i, int round) {
        // A datagram's word w, read as w / 256 + 18 dB, delivered as the
        // dispatch thread delivers: under the registry lock.
        message.PutUWORD(UWORD(SWORD((Level(i, round) - 18.0f) * 256.0f)), 0);
        cZKNetMeterDriver *driver = drivers.at(size_t(i));
        message.mDestination = driver->GetHandle();
        LockRegistryRouter();
        driver->EntrypointMessage(message);
        UnlockRegistryRouter();
    });
    state.counters["handoffs_per_round"]
        = double(cZKNetMeterDriver::GetHandOffs() - handOffsBefore) / kRounds;
    state.counters["rebuilds_per_reading"]
        = double(CoverRebuilds(covers) - rebuildsBefore) / (double(kRounds) * kMeters);
}

// Where the meters' time goes: the same page drawn at the same rate with no
// reading at all (every frame asked for by the timer), per 200 frames' worth
// of readings as above. The difference to BM_MetersFed is what the readings
// themselves cost; the difference to the floor is what drawing the meters'
// unchanging parts (bars, scales, labels) costs in every frame.
void BM_MetersRedrawnUnchanged(benchmark::State &state)
{
    std::unique_ptr<sPage> page = MeterPage();
    if (!page) {
        state.SkipWithError("the page could not be made");
        return;
    }
    Feed(state, *page, eFeeder::MainThread, [&](int i, int) {
        if (i == 0)
            page->mWindow->update();
    });
}

BENCHMARK(BM_BareRectanglesFed)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(BM_MetersFed)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(BM_MetersRedrawnUnchanged)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);

const bool kRatios = [] {
    SurfexBench::AddRatio("BM_MetersFed/iterations:1/manual_time",
                          "BM_BareRectanglesFed/iterations:1/manual_time", kCpuGoal);
    return true;
}();

} // namespace

int main(int argc, char **argv)
{
    if (!SurfexBench::UseOpenGLDisplay())
        return 1;
    int result = 0;
    {
        QGuiApplication application(argc, argv);
        result = SurfexBench::Main(argc, argv);
    }
    return result;
}

#include "bench_meters.moc"
