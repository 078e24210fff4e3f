// Start of the main window to the first frame of its login page, against its
// floor: a bare Qt Quick window showing an empty item, brought to its first
// frame the same way in the same process. Then the real program: "Start Demo"
// clicked to the demo layout on the screen, and the frame times of the running
// demo over 10 seconds (goal: every frame within 16 ms) beside those of a bare
// window with one turning rectangle. Everything draws through xcb and OpenGL;
// without a DISPLAY the benchmark starts a private X server of its own.
#include "BenchDisplay.h"
#include "BenchSupport.h"

#include <QmlFakes.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the event loop until the window has shown a frame.
bool WaitForFirstFrame(QQuickWindow *window)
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

void BM_BareQuickViewFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        auto *view = new QQuickView;
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setContent(QUrl(), nullptr, new QQuickItem);
        view->resize(1024, 768);
        view->show();
        if (!WaitForFirstFrame(view)) {
            state.SkipWithError("the bare window showed no frame");
            delete view;
            break;
        }
        state.PauseTiming();
        delete view;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareQuickViewFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoginPageFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        auto *engine = new QQmlApplicationEngine;
        if (!SurfexQmlFakes::InstallApplication(engine)) {
            state.SkipWithError("the stand-in application did not load");
            delete engine;
            break;
        }
        engine->load(QUrl(QStringLiteral("qrc:/main.qml")));
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
        // The program gives the window its size once it shows.
        if (window)
            window->resize(1024, 768);
        if (!window || !WaitForFirstFrame(window)) {
            state.SkipWithError("the main window showed no frame");
            delete engine;
            break;
        }
        state.PauseTiming();
        delete engine;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoginPageFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- The demo in the real program ------------------------------------------

QString Tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct sDemoRun
{
    bool ok = false;
    double startToLayoutMs = 0;
    QList<double> frames;
};

// Whether a window picture shows the demo layout rather than the login page
// or another of the dark runner pages, which share one dark gradient: the
// picture differs from the login page's in a third of its pixels, is not
// dark at its top left, and is not one flat colour.
bool ShowsLayout(const QImage &image, const QImage &login)
{
    if (image.isNull() || login.isNull() || image.size() != login.size())
        return false;
    qint64 differing = 0;
    qint64 all = 0;
    double sum = 0;
    double squares = 0;
    for (int y = 40; y < image.height(); y += 8) {
        for (int x = 0; x < image.width(); x += 8) {
            const QColor p = image.pixelColor(x, y);
            const QColor q = login.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green())
                    + std::abs(p.blue() - q.blue())
                > 30)
                ++differing;
            const double v = p.valueF() * 255.0;
            sum += v;
            squares += v * v;
            ++all;
        }
    }
    const QColor corner = image.pixelColor(5, 30);
    const bool darkCorner = corner.red() < 20 && corner.green() < 25 && corner.blue() < 30;
    const double mean = sum / double(all);
    return differing * 3 > all && !darkCorner && squares / double(all) - mean * mean > 100.0;
}

QImage Grab(const QString &window, const QString &path)
{
    Tool(QStringLiteral("import"), {QStringLiteral("-window"), window, path});
    return QImage(path);
}

// Starts the program with fresh settings (the licence accepted), starts the demo with the mouse and
// records how long the demo layout took to show and the time of every frame
// rendered from the click until 10 seconds after the layout showed.
sDemoRun RunDemo()
{
    sDemoRun run;
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("config"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        // The licence agreement, shown at first start, is taken as accepted:
        // the run begins on the login page.
        QSettings settings(home.filePath(QStringLiteral("config/Zenkor/Surfex App.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("EU"), true);
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(SURFEX_APP_PATH), QStringList());
    if (!program.waitForStarted())
        return run;
    QString window;
    for (int i = 0; i < 200 && window.isEmpty(); ++i) {
        window = Tool(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--name"), QStringLiteral("^Surfex App$")})
                     .trimmed()
                     .section(QLatin1Char('\n'), 0, 0);
        if (window.isEmpty())
            QThread::msleep(100);
    }
    if (window.isEmpty()) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("windowmove"), QStringLiteral("--sync"), window, QStringLiteral("0"),
          QStringLiteral("0")});
    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QStringLiteral("1024"),
          QStringLiteral("768")});
    QThread::msleep(1000);
    const auto click = [&](double xFraction, double yFraction) {
        const int x = int(xFraction * 1024);
        const int y = 25 + int(yFraction * (768 - 25));
        Tool(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
              QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    };
    click(0.5, 0.28 + 0.4 / 16);
    QThread::msleep(300);
    const QString loginPath = home.filePath(QStringLiteral("login.png"));
    const QImage login = Grab(window, loginPath).convertToFormat(QImage::Format_RGB32);
    // Output is read as it comes, so the program never waits on a full pipe.
    QByteArray output;
    const auto drain = [&] {
        while (program.waitForReadyRead(0))
            output += program.readAll();
        output += program.readAll();
    };
    drain();
    output.clear();
    QElapsedTimer sinceStart;
    sinceStart.start();
    click(0.5, 0.925);
    const QString path = home.filePath(QStringLiteral("shot.png"));
    bool shown = false;
    while (!shown && sinceStart.elapsed() < 30000) {
        shown = ShowsLayout(Grab(window, path).convertToFormat(QImage::Format_RGB32), login);
        drain();
    }
    run.startToLayoutMs = double(sinceStart.elapsed());
    if (shown) {
        // Every frame from "Start Demo" on: the loading page, the layout
        // being built and 10 seconds of the running demo.
        QElapsedTimer running;
        running.start();
        while (running.elapsed() < 10000) {
            program.waitForReadyRead(100);
            drain();
        }
        const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
        static const QRegularExpression frameLine(QStringLiteral("frame rendered in (\\d+)ms"));
        for (const QString &line : lines) {
            const QRegularExpressionMatch match = frameLine.match(line);
            if (match.hasMatch())
                run.frames << match.captured(1).toDouble();
        }
        run.ok = !run.frames.isEmpty();
    }

    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished();
    }
    return run;
}

sDemoRun &DemoRun()
{
    static sDemoRun run = RunDemo();
    return run;
}

// The floor of the frame times: a bare window whose one rectangle turns
// without end, for 10 seconds.
void BM_BareAnimatedWindowFrames(benchmark::State &state)
{
    SurfexBench::cFrameRecorder recorder;
    recorder.Start();
    {
        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(QUrl(QStringLiteral("qrc:/bench/TurningRectangle.qml")));
        view.resize(1024, 768);
        view.show();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const QList<double> frames = recorder.Stop();
    if (frames.isEmpty()) {
        state.SkipWithError("the scene graph reported no frame times");
        return;
    }
    SurfexBench::ReportFrames(state, frames);
}
BENCHMARK(BM_BareAnimatedWindowFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

void BM_DemoLayoutFrames(benchmark::State &state)
{
    const sDemoRun &run = DemoRun();
    if (!run.ok) {
        state.SkipWithError("the demo layout did not show");
        return;
    }
    SurfexBench::ReportFrames(state, run.frames);
}
BENCHMARK(BM_DemoLayoutFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_StartDemoToLayout(benchmark::State &state)
{
    const sDemoRun &run = DemoRun();
    if (!run.ok) {
        state.SkipWithError("the demo layout did not show");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(run.startToLayoutMs / 1000.0);
}
BENCHMARK(BM_StartDemoToLayout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (!SurfexBench::UseOpenGLDisplay())
        return 1;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    SurfexQmlFakes::RegisterTypes("");
    QGuiApplication application(argc, argv);
    // The login page's first frame may take at most 25 bare windows' time.
    SurfexBench::AddRatio("BM_LoginPageFirstFrame/iterations:5",
                          "BM_BareQuickViewFirstFrame/iterations:5", 25.0);
    // The demo's frames may take at most 4 times a bare window's on average;
    // from "Start Demo" to the layout at most 100 bare first frames.
    SurfexBench::AddRatio("BM_DemoLayoutFrames/iterations:100/manual_time",
                          "BM_BareAnimatedWindowFrames/iterations:100/manual_time", 4.0);
    SurfexBench::AddRatio("BM_StartDemoToLayout/iterations:1/manual_time",
                          "BM_BareQuickViewFirstFrame/iterations:5", 100.0);
    const int result = SurfexBench::Main(argc, argv);
    SurfexBench::StopDisplay();
    return result;
}
