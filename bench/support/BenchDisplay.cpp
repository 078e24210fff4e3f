/*
 * Gives drawing benchmarks a display and the times of their frames. UseOpenGLDisplay finds or
 * starts an X server and sets the environment that Qt reads when the application object is made,
 * so it has to run before that. The frame recorder turns on the render loop's timing messages and
 * catches them in a process-wide message handler. The times gather in one shared list, so
 * recordings must not overlap.
 */
#include "BenchDisplay.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace SurfexBench {

namespace {

pid_t gServer = -1;

QList<double> gFrames;
QtMessageHandler gPreviousHandler = nullptr;

void CollectFrames(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QRegularExpression frameLine(QStringLiteral("frame rendered in (\\d+)ms"));
    const QRegularExpressionMatch match = frameLine.match(message);
    if (match.hasMatch()) {
        gFrames << match.captured(1).toDouble();
        return;
    }
    // The render loop's other timing lines are only the price of the one above.
    if (context.category && qstrcmp(context.category, "qt.scenegraph.time.renderloop") == 0)
        return;
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

} // namespace

void StopDisplay()
{
    if (gServer > 0) {
        kill(gServer, SIGTERM);
        waitpid(gServer, nullptr, 0);
        // A later call, such as the one at exit after an explicit stop, then finds no server to
        // signal.
        gServer = -1;
    }
}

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
        // The server is told to write its display number to descriptor 3, so the pipe's write end
        // is moved there unless it already has that number.
        if (fds[1] != 3) {
            dup2(fds[1], 3);
            close(fds[1]);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
               "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    // With the parent's copy of the write end closed, the read below ends when the child exits
    // without a number, as after a failed exec, instead of waiting for ever.
    close(fds[1]);
    gServer = pid;
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        StopDisplay();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

bool UseOpenGLDisplay()
{
    if (!EnsureDisplay()) {
        std::fprintf(stderr, "no display and no Xvfb to start\n");
        return false;
    }
    std::atexit(StopDisplay);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QSG_RHI_BACKEND", "opengl");
    qunsetenv("QT_QUICK_BACKEND");
    return true;
}

void cFrameRecorder::Start()
{
    gFrames.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
    gPreviousHandler = qInstallMessageHandler(CollectFrames);
}

QList<double> cFrameRecorder::Stop()
{
    qInstallMessageHandler(gPreviousHandler);
    QLoggingCategory::setFilterRules(QString());
    return gFrames;
}

void ReportFrames(benchmark::State &state, const QList<double> &frames)
{
    double worst = 0;
    int over = 0;
    for (double frame : frames) {
        worst = std::max(worst, frame);
        if (frame > 16.0)
            ++over;
    }
    int index = 0;
    // Goes through the frames again when there are more iterations than frames: 10, 20 and 12 ms
    // give 0.010, 0.020, 0.012 and then 0.010 s.
    for (auto _ : state)
        state.SetIterationTime(frames.at(index++ % frames.size()) / 1000.0);
    state.counters["worst_ms"] = worst;
    state.counters["frames_over_16ms"] = over;
    state.counters["frames"] = double(frames.size());
}

} // namespace SurfexBench
