// Faders on the screen against their floors, measured in the same run:
//  - a pointer move on a fader's view to its word arriving at the console
//    object the fader is linked to (the view's touch handling, the widget's
//    conversion, the driver's publish and the dispatch thread's delivery),
//    against a bare driver's SetValue reaching the same kind of object. Both
//    stop the clock where the console object takes the word (on the dispatch
//    thread); the counter handled_us is the whole of the move on the GUI
//    thread, the knob's own bindings after the publish included;
//  - the frames of a window of 100 faders that follow console values every
//    frame while one of them is dragged, against the frames of 100 bare
//    pictures of the same images moved every frame. The counters worst_ms and
//    frames_over_16ms tell whether every frame stayed within 16 ms.
// Everything draws through xcb and OpenGL; without a DISPLAY the benchmark
// starts a private X server of its own.
#include "BenchDisplay.h"
#include "BenchSupport.h"
#include "ConfigTestKit.h"
#include "EmbeddedAssets.h"
#include "ImageProvider.h"
#include "ZKNetFaderWidget.h"
#include "ZKNetNetObject.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSyscallThread.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using tClock = std::chrono::steady_clock;

// Stands in for the application object the views read.
class cHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *currentConfig READ currentConfig CONSTANT)
    Q_PROPERTY(float fontScale READ fontScale CONSTANT)

public:
    QObject *currentConfig() const { return mConfig; }
    float fontScale() const { return 1.0f; }
    cPlainTestConfig *mConfig = nullptr;
};

// A console-side object that counts the values it receives and notes when
// the last one came.
class cConsoleLevel : public cNetObject
{
public:
    cConsoleLevel()
        : cNetObject("bench console level", 1, false, false)
    { }
    ~cConsoleLevel() override { Unregister(); }
    void EntrypointMessage(cZKNetMessage &message) override
    {
        if (message.mMethod != PARAMETER_BASE)
            return cNetObject::EntrypointMessage(message);
        mReceivedAt.store(tClock::now().time_since_epoch().count(), std::memory_order_relaxed);
        mDelivered.store(mDelivered.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    // When the last value came; read after mDelivered has shown it.
    tClock::time_point ReceivedAt() const
    {
        return tClock::time_point(tClock::duration(mReceivedAt.load(std::memory_order_relaxed)));
    }
    std::atomic<unsigned long> mDelivered {0};
    std::atomic<tClock::rep> mReceivedAt {0};
};

// The kernel, the engine and the window every benchmark shares.
struct sStage
{
    std::unique_ptr<cSyscallThread> mDispatch;
    std::unique_ptr<QQmlEngine> mEngine;
    cHost mHost;
    cPlainTestConfig mConfig;
};
sStage *gStage = nullptr;

void Subscribe(cZKNetUWORDDriver *driver, const cNetObject &console)
{
    LockRegistryRouter();
    driver->AddObjectToInformList(0, console.GetHandle(), PARAMETER_BASE, PARAMETER_BASE, 0, 0,
                                  false);
    UnlockRegistryRouter();
}

cZKNetFaderWidgetKorvo *MakeFader(int id, QObject *owner, const QRectF &box, const QSizeF &area)
{
    auto *fader = static_cast<cZKNetFaderWidgetKorvo *>(
        cZKNetFaderWidgetKorvo::Create(id, owner, gStage->mConfig));
    QXmlStreamReader reader(QStringLiteral("<Widget id=\"%1\" type=\"zknet_fader\" "
                                           "showFaderScale=\"off\"/>")
                                .arg(id));
    reader.readNextStartElement();
    fader->ReadXml(reader);
    fader->setXFraction(float(box.x() / area.width()));
    fader->setYFraction(float(box.y() / area.height()));
    fader->setWidthFraction(float(box.width() / area.width()));
    fader->setHeightFraction(float(box.height() / area.height()));
    return fader;
}

QQuickItem *MakeItem(const QString &file, QObject *widget, QQuickWindow *window)
{
    QQmlComponent component(gStage->mEngine.get(), QUrl(file));
    QVariantMap initial;
    if (widget)
        initial.insert(QStringLiteral("cppWidget"), QVariant::fromValue<QObject *>(widget));
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(initial));
    if (item)
        item->setParentItem(window->contentItem());
    return item;
}

void Settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void SendMouse(QQuickWindow *window, QEvent::Type type, const QPointF &point)
{
    const Qt::MouseButtons buttons
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, point, window->mapToGlobal(point), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

// Spins until the console object has received `expected` values; false when
// nothing came within a second.
bool AwaitDelivery(const cConsoleLevel &console, unsigned long expected)
{
    const auto deadline = tClock::now() + std::chrono::seconds(1);
    while (console.mDelivered.load(std::memory_order_acquire) < expected) {
        if (tClock::now() > deadline)
            return false;
    }
    return true;
}

// ---- A pointer move to the console -----------------------------------------

void BM_FaderMoveToConsole(benchmark::State &state)
{
    QObject owner;
    QQuickWindow window;
    window.resize(300, 600);
    const QRectF box(100, 100, 40, 400);
    cZKNetFaderWidgetKorvo *fader = MakeFader(1, &owner, box, window.size());
    std::unique_ptr<QQuickItem> item(
        MakeItem(QStringLiteral("qrc:/Widgets/ZKNetFader.qml"), fader, &window));
    if (!item) {
        state.SkipWithError("the fader view did not load");
        return;
    }
    window.show();
    Settle(1500);
    cConsoleLevel console;
    Subscribe(fader->GetLevelDriver(), console);

    // Pressed beside the knob, then moved up and down by 4 pixels: every
    // move changes the word (about 3 taper steps).
    const QPointF press(box.center().x(), box.top() + 150);
    SendMouse(&window, QEvent::MouseButtonPress, press);
    unsigned long expected = console.mDelivered.load();
    int direction = -1;
    QPointF at = press;
    double handled = 0;
    for (auto _ : state) {
        at.ry() += 4 * direction;
        direction = -direction;
        const auto start = tClock::now();
        SendMouse(&window, QEvent::MouseMove, at);
        handled += std::chrono::duration<double>(tClock::now() - start).count();
        ++expected;
        if (!AwaitDelivery(console, expected)) {
            state.SkipWithError("a move sent nothing to the console");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(console.ReceivedAt() - start).count());
        expected = console.mDelivered.load();
    }
    SendMouse(&window, QEvent::MouseButtonRelease, at);
    state.counters["handled_us"]
        = benchmark::Counter(handled * 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FaderMoveToConsole)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The floor: a bare driver's SetValue to the same kind of console object.
void BM_DriverSetToConsole(benchmark::State &state)
{
    cConsoleLevel console;
    cZKNetUWORDDriver driver(nullptr, "bench bare driver");
    Subscribe(&driver, console);
    unsigned long expected = console.mDelivered.load();
    UWORD word = 0x8000;
    for (auto _ : state) {
        word = word == 0x8000 ? 0x7F00 : 0x8000;
        const auto start = tClock::now();
        driver.SetValue(word);
        ++expected;
        if (!AwaitDelivery(console, expected)) {
            state.SkipWithError("a set value did not reach the console");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(console.ReceivedAt() - start).count());
    }
}
BENCHMARK(BM_DriverSetToConsole)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- Frames of 100 faders ---------------------------------------------------

constexpr int kColumns = 20;
constexpr int kRows = 5;
constexpr int kFrameRunMs = 5000;

QRectF Cell(int index)
{
    const int column = index % kColumns;
    const int row = index / kColumns;
    return QRectF(10 + column * 50, 10 + row * 140, 40, 120);
}

void BM_HundredFadersFrames(benchmark::State &state)
{
    QObject owner;
    QQuickWindow window;
    window.resize(1020, 720);
    std::vector<cZKNetFaderWidgetKorvo *> faders;
    std::vector<std::unique_ptr<QQuickItem>> items;
    for (int i = 0; i < kColumns * kRows; ++i) {
        faders.push_back(MakeFader(i + 1, &owner, Cell(i), window.size()));
        items.emplace_back(
            MakeItem(QStringLiteral("qrc:/Widgets/ZKNetFader.qml"), faders.back(), &window));
        if (!items.back()) {
            state.SkipWithError("the fader view did not load");
            return;
        }
    }
    window.show();
    Settle(1500);

    // Every 16 ms the console sends each fader a new level, delivered on the
    // dispatch thread as a console's values are.
    int tick = 0;
    QTimer console;
    console.setInterval(16);
    QObject::connect(&console, &QTimer::timeout, [&] {
        ++tick;
        cZKNetMessage message;
        message.SetLength(2);
        message.mConnectionId = 0;
        message.mSource = ZK_NET_NO_HANDLE;
        message.mMethod = PARAMETER_BASE;
        for (size_t i = 1; i < faders.size(); ++i) {
            message.mDestination = faders[i]->GetLevelDriver()->GetHandle();
            message.PutUWORD(UWORD(0x4000 + ((tick * 97 + int(i) * 131) % 0x4A00)), 0);
            SendNetMessage(message);
        }
    });
    // The first fader is dragged up and down.
    const QRectF first = Cell(0);
    const QPointF press(first.center().x(), first.center().y());
    int step = 0;
    QTimer drag;
    drag.setInterval(16);
    QObject::connect(&drag, &QTimer::timeout, [&] {
        ++step;
        const double offset = ((step / 20) % 2 == 0 ? 1 : -1) * (step % 20) * 2.0;
        SendMouse(&window, QEvent::MouseMove, press + QPointF(0, offset));
    });
    SendMouse(&window, QEvent::MouseButtonPress, press);

    SurfexBench::cFrameRecorder recorder;
    recorder.Start();
    console.start();
    drag.start();
    Settle(kFrameRunMs);
    console.stop();
    drag.stop();
    const QList<double> frames = recorder.Stop();
    SendMouse(&window, QEvent::MouseButtonRelease, press);
    if (frames.isEmpty()) {
        state.SkipWithError("the scene graph reported no frame times");
        return;
    }
    SurfexBench::ReportFrames(state, frames);
}
BENCHMARK(BM_HundredFadersFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// The floor: 100 bare pictures of the same track and knob, every knob moved
// every 16 ms.
void BM_HundredBarePicturesFrames(benchmark::State &state)
{
    QQuickWindow window;
    window.resize(1020, 720);
    std::vector<std::unique_ptr<QQuickItem>> tracks;
    std::vector<std::unique_ptr<QQuickItem>> knobs;
    for (int i = 0; i < kColumns * kRows; ++i) {
        const QRectF cell = Cell(i);
        tracks.emplace_back(
            MakeItem(QStringLiteral("qrc:/bench/BarePicture.qml"), nullptr, &window));
        knobs.emplace_back(
            MakeItem(QStringLiteral("qrc:/bench/BarePicture.qml"), nullptr, &window));
        if (!tracks.back() || !knobs.back()) {
            state.SkipWithError("the bare picture did not load");
            return;
        }
        tracks.back()->setProperty("picture", QStringLiteral("default_gen_fader_0"));
        tracks.back()->setPosition(cell.topLeft());
        tracks.back()->setSize(cell.size());
        knobs.back()->setProperty("picture", QStringLiteral("default_fader_control_0"));
        knobs.back()->setPosition(cell.topLeft());
        knobs.back()->setSize(QSizeF(cell.width(), cell.height() * 0.17));
    }
    window.show();
    Settle(1500);
    int tick = 0;
    QTimer mover;
    mover.setInterval(16);
    QObject::connect(&mover, &QTimer::timeout, [&] {
        ++tick;
        for (size_t i = 0; i < knobs.size(); ++i) {
            const QRectF cell = Cell(int(i));
            const double travel = cell.height() * 0.83;
            knobs[i]->setY(cell.top() + travel * (((tick * 7 + int(i) * 13) % 100) / 100.0));
        }
    });
    SurfexBench::cFrameRecorder recorder;
    recorder.Start();
    mover.start();
    Settle(kFrameRunMs);
    mover.stop();
    const QList<double> frames = recorder.Stop();
    if (frames.isEmpty()) {
        state.SkipWithError("the scene graph reported no frame times");
        return;
    }
    SurfexBench::ReportFrames(state, frames);
}
BENCHMARK(BM_HundredBarePicturesFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

} // namespace

int main(int argc, char **argv)
{
    if (!SurfexBench::UseOpenGLDisplay())
        return 1;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication application(argc, argv);
    RegisterEmbeddedAssets();

    CreateRegistryRouter();
    int result = 1;
    {
        sStage stage;
        gStage = &stage;
        stage.mDispatch = std::make_unique<cSyscallThread>();
        stage.mDispatch->Start();
        stage.mHost.mConfig = &stage.mConfig;
        stage.mEngine = std::make_unique<QQmlEngine>();
        stage.mEngine->rootContext()->setContextProperty(QStringLiteral("_application"),
                                                         &stage.mHost);
        stage.mEngine->addImageProvider(QStringLiteral("imageProvider"),
                                        new cImageProvider(&stage.mHost));

        // A move through the view, the widget and the driver: within 5 bare
        // publishes (the view's touch handling runs script on the GUI thread).
        SurfexBench::AddRatio("BM_FaderMoveToConsole/manual_time",
                              "BM_DriverSetToConsole/manual_time", 5.0);
        // 100 live faders draw each frame within 3 times 100 bare pictures.
        SurfexBench::AddRatio("BM_HundredFadersFrames/iterations:100/manual_time",
                              "BM_HundredBarePicturesFrames/iterations:100/manual_time", 3.0);
        result = SurfexBench::Main(argc, argv);
        stage.mEngine.reset();
        stage.mDispatch->Stop();
        gStage = nullptr;
    }
    DestroyRegistryRouter();
    SurfexBench::StopDisplay();
    return result;
}

#include "bench_levelcontrols.moc"
