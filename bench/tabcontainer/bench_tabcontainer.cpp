// Tab switching on a large page: 100 tab containers of 5 tabs with 10 widgets
// each (5000 widgets, 1000 of them shown), read through the layout's widget
// factory and shown by their real items. Measured: opening the page (every
// item made) and one frame per switch, in which every container goes on to its
// next tab (the widgets of one tab hidden, of the next shown), with the number
// of frames over 16 ms. The floor: the same widgets and items laid on the page
// without tab containers, opened the same way, with the same widgets hidden
// and shown per frame. Everything draws through xcb and OpenGL; without a
// DISPLAY the benchmark starts a private X server of its own.
#include "BenchDisplay.h"
#include "BenchSupport.h"
#include "ConfigTestKit.h"
#undef QT_NO_CAST_FROM_ASCII
#include "EmbeddedAssets.h"
#include "ImageProvider.h"
#include "RunnerWidgetFactory.h"
#include "TabContainer.h"
#include "WidgetTypeKeys.h"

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

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kContainers = 100;
constexpr int kTabs = 5;
constexpr int kWidgetsPerTab = 10;

// The application object as the items see it.
class cBenchHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float fontScale READ fontScale CONSTANT)
    Q_PROPERTY(QObject *currentConfig READ currentConfig CONSTANT)

public:
    float fontScale() const { return 1.0f; }
    QObject *currentConfig() const { return mConfig; }
    QObject *mConfig = nullptr;
};

// The widgets of one tab: rectangles and texts in a 5 x 2 grid.
QString TabWidgets(int &nextId, double x0, double y0, double cell)
{
    QString text;
    for (int w = 0; w < kWidgetsPerTab; ++w) {
        const double x = x0 + (w % 5) * cell / 5;
        const double y = y0 + (w / 5) * cell / 2;
        if (w % 2 == 0)
            text += QStringLiteral("<Widget id=\"%1\" type=\"rect\" x=\"%2\" y=\"%3\" width=\"%4\" "
                                   "height=\"%5\" colour=\"#%6\" radius=\"0.1\"/>")
                        .arg(nextId++)
                        .arg(x)
                        .arg(y)
                        .arg(cell / 5)
                        .arg(cell / 2)
                        .arg(QString::number(0x203040 + w * 0x101010, 16));
        else
            text += QStringLiteral("<Widget id=\"%1\" type=\"text\" x=\"%2\" y=\"%3\" width=\"%4\" "
                                   "height=\"%5\" text=\"%1\" textColour=\"#ffffff\"/>")
                        .arg(nextId++)
                        .arg(x)
                        .arg(y)
                        .arg(cell / 5)
                        .arg(cell / 2);
    }
    return text;
}

// A page: 10 x 10 cells, each a tab container with its tabs, or (flat) the
// same widgets in the cell's place, one group of them per tab.
QString PageXml(bool withTabs)
{
    QString page = QStringLiteral("<Layout>");
    int nextId = 1;
    for (int c = 0; c < kContainers; ++c) {
        const double cell = 0.1;
        const double x = (c % 10) * cell;
        const double y = (c / 10) * cell;
        if (withTabs) {
            page += QStringLiteral("<Widget id=\"%1\" type=\"tab_container\" x=\"%2\" y=\"%3\" "
                                   "width=\"%4\" height=\"%4\" numTabs=\"%5\">")
                        .arg(nextId++)
                        .arg(x)
                        .arg(y)
                        .arg(cell)
                        .arg(kTabs);
            for (int t = 0; t < kTabs; ++t)
                page += QStringLiteral("<Tab tabName=\"T%1\">").arg(t + 1)
                    + TabWidgets(nextId, 0.0, 0.0, 1.0) + QStringLiteral("</Tab>");
            page += QStringLiteral("</Widget>");
        } else {
            for (int t = 0; t < kTabs; ++t)
                page += TabWidgets(nextId, x, y, cell);
        }
    }
    return page + QStringLiteral("</Layout>");
}

// Runs the event loop until the window has shown the next frame; false after 10 s.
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
    window->update();
    loop.exec();
    return swapped;
}

// One page in a window of its own: the widgets read from XML and their items
// made as the content page makes them (containers first, their children in
// the area of their tab).
class cPage
{
public:
    explicit cPage(bool withTabs)
    {
        mHost.mConfig = &mConfig;
        auto *provider = new cImageProvider(&mHost);
        mEngine.rootContext()->setContextProperty(QStringLiteral("_application"), &mHost);
        mEngine.rootContext()->setContextProperty(QStringLiteral("_imageProvider"), provider);
        mEngine.addImageProvider(QStringLiteral("imageProvider"), provider);
        mWindow.setColor(Qt::black);
        mWindow.resize(1024, 768);
        mRoot = new QQuickItem(mWindow.contentItem());
        mRoot->setSize(QSizeF(1024, 768));
        mWindow.show();
        WaitForFrame(&mWindow);

        QXmlStreamReader reader(PageXml(withTabs));
        reader.readNextStartElement();
        const cRunnerWidgetFactory factory;
        QSet<int> used;
        while (reader.readNextStartElement()) {
            if (cWidget *widget = factory.CreateFromXml(reader, used, mConfig, &mWidgets))
                mTopLevel.push_back(widget);
        }
    }

    ~cPage()
    {
        delete mRoot;
        qDeleteAll(mComponents);
    }

    // Makes every item; the time until the first frame that shows them.
    double Open()
    {
        QElapsedTimer timer;
        timer.start();
        for (cWidget *widget : mTopLevel)
            CreateItem(widget, mRoot);
        WaitForFrame(&mWindow);
        return double(timer.nsecsElapsed()) / 1e9;
    }

    // Every container goes on to its next tab (flat: the next group of
    // widgets is shown instead); the time until that frame is on the screen.
    // changeSeconds: the part of it spent in the change itself (the
    // containers' and items' bindings, run at once on the GUI thread).
    double Switch(double *changeSeconds = nullptr)
    {
        QElapsedTimer timer;
        timer.start();
        const int next = (mCurrent + 1) % kTabs;
        if (mFlatItems.empty()) {
            for (cWidget *widget : mTopLevel) {
                if (auto *container = qobject_cast<cTabContainer *>(widget))
                    container->setCurrentTabIndex(next);
            }
        } else {
            for (std::size_t i = 0; i < mFlatItems.size(); ++i) {
                const int group = int(i / kWidgetsPerTab) % kTabs;
                if (group == mCurrent || group == next)
                    mFlatItems[i]->setVisible(group == next);
            }
        }
        mCurrent = next;
        if (changeSeconds)
            *changeSeconds = double(timer.nsecsElapsed()) / 1e9;
        const bool shown = WaitForFrame(&mWindow);
        return shown ? double(timer.nsecsElapsed()) / 1e9 : -1.0;
    }

    bool HasTabs() const { return mFlatItems.empty(); }

    void HideAllButFirstGroup()
    {
        for (std::size_t i = 0; i < mFlatItems.size(); ++i)
            mFlatItems[i]->setVisible(int(i / kWidgetsPerTab) % kTabs == 0);
    }

private:
    QQuickItem *CreateItem(cWidget *widget, QQuickItem *parent)
    {
        QQmlComponent *component = Component(widget->GetType());
        QObject *object = component->beginCreate(mEngine.rootContext());
        auto *item = qobject_cast<QQuickItem *>(object);
        item->setParentItem(parent);
        // Owned by the page's root too, so that the items go with it, before
        // their widgets.
        item->setParent(parent);
        item->setProperty("cppWidget", QVariant::fromValue<QObject *>(widget));
        component->completeCreate();
        if (auto *container = qobject_cast<cContainer *>(widget)) {
            for (cWidget *child : container->GetChildren()) {
                QVariant area;
                QMetaObject::invokeMethod(item, "getContainer", Q_RETURN_ARG(QVariant, area),
                                          Q_ARG(QVariant, container->getContainerLocation(child)));
                CreateItem(child, qobject_cast<QQuickItem *>(area.value<QObject *>()));
            }
        } else if (parent == mRoot) {
            mFlatItems.push_back(item);
        }
        return item;
    }

    QQmlComponent *Component(const QString &type)
    {
        QQmlComponent *&component = mComponents[type];
        if (!component) {
            QString path = WidgetTypeKeys::QmlFileForKey(type);
            path.replace(QStringLiteral("../"), QStringLiteral("qrc:/"));
            component = new QQmlComponent(&mEngine, QUrl(path));
        }
        return component;
    }

    cBenchHost mHost;
    cPlainTestConfig mConfig {&mHost};
    QQmlEngine mEngine;
    QQuickWindow mWindow;
    QQuickItem *mRoot = nullptr;
    QObject mWidgets;
    std::vector<cWidget *> mTopLevel;
    std::vector<QQuickItem *> mFlatItems;
    QHash<QString, QQmlComponent *> mComponents;
    int mCurrent = 0;
};

void Open(benchmark::State &state, bool withTabs)
{
    for (auto _ : state) {
        cPage page(withTabs);
        state.SetIterationTime(page.Open());
    }
    state.counters["widgets"] = kContainers * kTabs * kWidgetsPerTab;
}

void Switch(benchmark::State &state, bool withTabs)
{
    cPage page(withTabs);
    page.Open();
    if (!page.HasTabs())
        page.HideAllButFirstGroup();
    double worst = 0.0;
    double worstChange = 0.0;
    double changes = 0.0;
    int over = 0;
    // The render loop's own account of each frame (synchronising the items
    // with the scene graph, rendering and presenting, on the render thread).
    SurfexBench::cFrameRecorder recorder;
    recorder.Start();
    for (auto _ : state) {
        double change = 0.0;
        const double seconds = page.Switch(&change);
        if (seconds < 0) {
            recorder.Stop();
            state.SkipWithError("no frame after a switch");
            return;
        }
        worst = std::max(worst, seconds);
        worstChange = std::max(worstChange, change);
        changes += change;
        over += seconds > 0.016;
        state.SetIterationTime(seconds);
    }
    const QList<double> frames = recorder.Stop();
    double worstFrame = 0.0;
    int framesOver = 0;
    for (double frame : frames) {
        worstFrame = std::max(worstFrame, frame);
        framesOver += frame > 16.0;
    }
    // worst_ms and switches_over_16ms: from the change until its frame is on
    // the screen; change_ms: the change itself on the GUI thread (mean and
    // worst); render_worst_ms and frames_over_16ms: the frames as the render
    // loop reports them.
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["switches_over_16ms"] = over;
    state.counters["change_ms"] = changes * 1000.0 / std::max<double>(1, state.iterations());
    state.counters["change_worst_ms"] = worstChange * 1000.0;
    state.counters["render_worst_ms"] = worstFrame;
    state.counters["frames_over_16ms"] = framesOver;
}

void BM_OpenTabLayout(benchmark::State &state)
{
    Open(state, true);
}
void BM_Floor_OpenFlatLayout(benchmark::State &state)
{
    Open(state, false);
}
void BM_SwitchTabs(benchmark::State &state)
{
    Switch(state, true);
}
void BM_Floor_SwitchFlatGroups(benchmark::State &state)
{
    Switch(state, false);
}

BENCHMARK(BM_OpenTabLayout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Floor_OpenFlatLayout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SwitchTabs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Floor_SwitchFlatGroups)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
    if (!SurfexBench::UseOpenGLDisplay())
        return 1;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication application(argc, argv);
    RegisterEmbeddedAssets();
    // Tabs may cost at most twice the flat page, opening and switching.
    SurfexBench::AddRatio("BM_OpenTabLayout/iterations:2/manual_time",
                          "BM_Floor_OpenFlatLayout/iterations:2/manual_time", 2.0);
    SurfexBench::AddRatio("BM_SwitchTabs/iterations:50/manual_time",
                          "BM_Floor_SwitchFlatGroups/iterations:50/manual_time", 2.0);
    const int result = SurfexBench::Main(argc, argv);
    SurfexBench::StopDisplay();
    return result;
}

#include "bench_tabcontainer.moc"
