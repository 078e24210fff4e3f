// A layout of 200 console buttons and LED indicators (100 of each, with their
// real widgets, drivers and items, the on pictures recoloured) opened to its
// first frame, against its floor: 200 bare Image items showing the same
// pictures, brought to their first frame the same way. Then the frame times
// while 50 of them change state on every frame (goal: no frame over 16 ms),
// beside the floor's with 50 bare images changing picture on every frame.
// The widget objects alone are timed too, as the part of the first frame
// that is not drawing. Everything draws through xcb and OpenGL; without a DISPLAY the benchmark
// starts a private X server of its own.
#include "BenchDisplay.h"
#include "BenchSupport.h"

#include "ConfigTestKit.h"
#include "ImageProvider.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetButtonWidgetKorvo.h"
#include "ZKNetLEDWidgetKorvo.h"
#include "ZKNetRegistryRouter.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidgets = 200;
constexpr int kChanging = 50;
constexpr int kMeasuredFrames = 300;
constexpr double kFirstFrameGoal = 4.0;
constexpr double kFrameGoal = 2.0;

// What the items read of the application object.
class cBenchApplication : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *currentConfig READ currentConfig CONSTANT)
    Q_PROPERTY(float fontScale READ fontScale CONSTANT)
public:
    QObject *currentConfig() const { return mConfig; }
    float fontScale() const { return 1.0f; }
    Q_INVOKABLE void exitScreensaver() { }
    QObject *mConfig = nullptr;
};

// The engine, image provider and application object, made once.
struct sScene
{
    sScene()
    {
        CreateRegistryRouter();
        application.mConfig = &config;
        engine.rootContext()->setContextProperty(QStringLiteral("_application"), &application);
        engine.addImageProvider(QStringLiteral("imageProvider"), new cImageProvider(&application));
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
    ~sScene() { DestroyRegistryRouter(); }
    cPlainTestConfig config;
    cBenchApplication application;
    QQmlEngine engine;
};

sScene &Scene()
{
    static sScene *scene = new sScene; // kept to exit, with the router
    return *scene;
}

// Runs the event loop until the window has shown a frame.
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

// A 20 x 10 grid of cells over a 1000 x 500 window.
QRectF Cell(int index)
{
    return QRectF(0.05 * (index % 20), 0.1 * (index / 20), 0.045, 0.08);
}

// One page: the window and what it shows.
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
    page->mWindow->resize(1000, 500);
    page->mWindow->contentItem()->setSize(QSizeF(1000, 500));
    return page;
}

// Makes an item in its place as the program's content page does (it
// incubates each item with its parent and its widget given): the parent and
// the initial properties are set before the item's bindings are first
// evaluated, so they are evaluated once, at the item's real geometry.
QQuickItem *Place(sPage &page, QQmlComponent &component, const QVariantMap &initial)
{
    QObject *object = component.beginCreate(component.engine()->rootContext());
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        component.completeCreate();
        delete object;
        return nullptr;
    }
    item->setParentItem(page.mWindow->contentItem());
    component.setInitialProperties(item, initial);
    component.completeCreate();
    page.mItems.emplace_back(item);
    return item;
}

// The floor: bare images of the widgets' pictures.
std::unique_ptr<sPage> BarePage()
{
    sScene &scene = Scene();
    auto page = NewPage();
    QQmlComponent component(&scene.engine);
    component.setData("import QtQuick\nImage { sourceSize: Qt.size(100, 100) }\n", QUrl());
    for (int i = 0; i < kWidgets; ++i) {
        const QRectF cell = Cell(i);
        const bool button = i % 2 == 0;
        QVariantMap initial;
        initial.insert(QStringLiteral("x"), cell.x() * 1000);
        initial.insert(QStringLiteral("y"), cell.y() * 500);
        initial.insert(QStringLiteral("width"), cell.width() * 1000);
        initial.insert(QStringLiteral("height"), cell.height() * 500);
        initial.insert(QStringLiteral("source"),
                       button ? QStringLiteral("image://imageProvider/default_btn_off_0")
                              : QStringLiteral("image://imageProvider/default_led_off_0"));
        if (!Place(*page, component, initial))
            return nullptr;
    }
    return page;
}

int gNextId = 1;

std::unique_ptr<sPage> WidgetPage()
{
    sScene &scene = Scene();
    auto page = NewPage();
    QQmlComponent button(&scene.engine, QUrl(QStringLiteral("qrc:/Widgets/ZKNetButton.qml")));
    QQmlComponent led(&scene.engine, QUrl(QStringLiteral("qrc:/Widgets/ZKNetLEDIndicator.qml")));
    if (button.isError() || led.isError()) {
        std::fprintf(stderr, "%s%s\n", qPrintable(button.errorString()),
                     qPrintable(led.errorString()));
        return nullptr;
    }
    for (int i = 0; i < kWidgets; ++i) {
        const QRectF cell = Cell(i);
        const bool isButton = i % 2 == 0;
        const int id = gNextId++;
        cWidget *widget = isButton ? cZKNetButtonWidgetKorvo::Create(id, nullptr, scene.config)
                                   : cZKNetLEDWidgetKorvo::Create(id, nullptr, scene.config);
        QXmlStreamReader reader(QStringLiteral("<Widget id=\"%1\" type=\"%2\" x=\"%3\" y=\"%4\" "
                                               "width=\"%5\" height=\"%6\" text=\"%1\"/>")
                                    .arg(id)
                                    .arg(widget->GetType())
                                    .arg(cell.x())
                                    .arg(cell.y())
                                    .arg(cell.width())
                                    .arg(cell.height()));
        reader.readNextStartElement();
        widget->ReadXml(reader);
        page->mWidgets.emplace_back(widget);
        QVariantMap initial;
        initial.insert(QStringLiteral("cppWidget"), QVariant::fromValue<QObject *>(widget));
        if (!Place(*page, isButton ? button : led, initial))
            return nullptr;
    }
    return page;
}

// Of the first frame, the widget objects alone: settings, drivers, XML.
void BM_ControlWidgetObjects(benchmark::State &state)
{
    sScene &scene = Scene();
    for (auto _ : state) {
        std::vector<std::unique_ptr<cWidget>> widgets;
        for (int i = 0; i < kWidgets; ++i) {
            const int id = gNextId++;
            cWidget *widget = i % 2 == 0
                ? cZKNetButtonWidgetKorvo::Create(id, nullptr, scene.config)
                : cZKNetLEDWidgetKorvo::Create(id, nullptr, scene.config);
            QXmlStreamReader reader(
                QStringLiteral("<Widget id=\"%1\" type=\"%2\" x=\"0\" y=\"0\" width=\"0.05\" "
                               "height=\"0.05\" text=\"%1\"/>")
                    .arg(id)
                    .arg(widget->GetType()));
            reader.readNextStartElement();
            widget->ReadXml(reader);
            widgets.emplace_back(widget);
        }
        state.PauseTiming();
        widgets.clear();
        state.ResumeTiming();
    }
}

void FirstFrame(benchmark::State &state, std::unique_ptr<sPage> (*make)())
{
    for (auto _ : state) {
        std::unique_ptr<sPage> page = make();
        if (!page) {
            state.SkipWithError("the page could not be made");
            break;
        }
        page->mWindow->show();
        if (!WaitForFrame(page->mWindow.get())) {
            state.SkipWithError("the page showed no frame");
            break;
        }
        state.PauseTiming();
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_BareImagesFirstFrame(benchmark::State &state)
{
    FirstFrame(state, &BarePage);
}

void BM_ControlWidgetsFirstFrame(benchmark::State &state)
{
    FirstFrame(state, &WidgetPage);
}

// The times between frames while change() alters 50 of the page's items
// after every frame, reported one frame per iteration.
void Frames(benchmark::State &state, sPage &page, const std::function<void(int)> &change)
{
    page.mWindow->show();
    if (!WaitForFrame(page.mWindow.get())) {
        state.SkipWithError("the page showed no frame");
        return;
    }
    // The pictures are rendered again at their size within a second.
    QEventLoop settle;
    QTimer::singleShot(1200, &settle, &QEventLoop::quit);
    settle.exec();

    std::vector<double> frames;
    QElapsedTimer clock;
    QEventLoop loop;
    int round = 0;
    QObject::connect(
        page.mWindow.get(), &QQuickWindow::frameSwapped, &loop,
        [&] {
            if (round > 0)
                frames.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (int(frames.size()) >= kMeasuredFrames) {
                loop.quit();
                return;
            }
            clock.restart();
            change(round++);
            page.mWindow->update();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    page.mWindow->update();
    loop.exec();
    if (frames.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    double worst = 0;
    int over = 0;
    for (double frame : frames) {
        worst = std::max(worst, frame);
        if (frame > 16.0)
            ++over;
    }
    size_t index = 0;
    for (auto _ : state)
        state.SetIterationTime(frames.at(index++ % frames.size()) / 1000.0);
    state.counters["worst_ms"] = worst;
    state.counters["frames_over_16ms"] = over;
    state.counters["frames"] = double(frames.size());
}

void BM_BareImagesChangingFrames(benchmark::State &state)
{
    std::unique_ptr<sPage> page = BarePage();
    if (!page) {
        state.SkipWithError("the page could not be made");
        return;
    }
    Frames(state, *page, [&](int round) {
        for (int i = 0; i < kChanging; ++i) {
            QQuickItem *item = page->mItems.at(size_t(i)).get();
            const bool button = i % 2 == 0;
            const bool on = round % 2 == 0;
            item->setProperty("source",
                              QStringLiteral("image://imageProvider/default_%1_%2_0")
                                  .arg(button ? QStringLiteral("btn") : QStringLiteral("led"),
                                       on ? QStringLiteral("on") : QStringLiteral("off")));
        }
    });
}

void BM_ControlWidgetsChangingFrames(benchmark::State &state)
{
    std::unique_ptr<sPage> page = WidgetPage();
    if (!page) {
        state.SkipWithError("the page could not be made");
        return;
    }
    Frames(state, *page, [&](int round) {
        // As the console's values arrive: each driver's value changes, the
        // widget and its item follow.
        for (int i = 0; i < kChanging; ++i) {
            auto *widget
                = static_cast<cZKNetControlWidgetBase *>(page->mWidgets.at(size_t(i)).get());
            widget->GetBooleanDriver()->SetValueFromNetwork(round % 2 == 0);
        }
    });
}

BENCHMARK(BM_BareImagesFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ControlWidgetsFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ControlWidgetObjects)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareImagesChangingFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kMeasuredFrames);
BENCHMARK(BM_ControlWidgetsChangingFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kMeasuredFrames);

const bool kRatios = [] {
    SurfexBench::AddRatio("BM_ControlWidgetsFirstFrame/iterations:5",
                          "BM_BareImagesFirstFrame/iterations:5", kFirstFrameGoal);
    SurfexBench::AddRatio("BM_ControlWidgetsChangingFrames/iterations:300/manual_time",
                          "BM_BareImagesChangingFrames/iterations:300/manual_time", kFrameGoal);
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
    SurfexBench::StopDisplay();
    return result;
}

#include "bench_controlwidgets.moc"
