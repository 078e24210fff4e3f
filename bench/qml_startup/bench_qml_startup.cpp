// Start of the main window to the first frame of its login page, against its
// floor: a bare Qt Quick window showing an empty item, brought to its first
// frame the same way in the same process. Both draw through xcb and OpenGL;
// without a DISPLAY the benchmark starts a private X server of its own.
#include "BenchSupport.h"

#include <QmlFakes.h>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtQuick/QQuickWindow>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t gServer = -1;

void StopServer()
{
    if (gServer > 0) {
        kill(gServer, SIGTERM);
        waitpid(gServer, nullptr, 0);
        gServer = -1;
    }
}

// Starts Xvfb on a free display (it reports the number on a pipe) unless a
// display is given.
bool EnsureDisplay()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return true;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(fds[0]);
        if (fds[1] != 3) {
            dup2(fds[1], 3);
            close(fds[1]);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
               "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    gServer = pid;
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        StopServer();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

// Runs the event loop until the window has shown a frame.
bool WaitForFirstFrame(QQuickWindow *window)
{
    QEventLoop loop;
    bool swapped = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    }, Qt::QueuedConnection);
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

} // namespace

int main(int argc, char **argv)
{
    if (!EnsureDisplay()) {
        std::fprintf(stderr, "no display and no Xvfb to start\n");
        return 1;
    }
    std::atexit(StopServer);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QSG_RHI_BACKEND", "opengl");
    qunsetenv("QT_QUICK_BACKEND");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    SurfexQmlFakes::RegisterTypes("");
    QGuiApplication application(argc, argv);
    // The login page's first frame may take at most 25 bare windows' time.
    SurfexBench::AddRatio("BM_LoginPageFirstFrame/iterations:5", "BM_BareQuickViewFirstFrame/iterations:5",
                          25.0);
    const int result = SurfexBench::Main(argc, argv);
    StopServer();
    return result;
}
