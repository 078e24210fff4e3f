#pragma once

#include <benchmark/benchmark.h>

#include <QtCore/QList>

// What the benchmarks that draw share: a display (a private X server when
// none is set) and the frame times the scene graph's render loop reports.
namespace SurfexBench {

// Starts Xvfb on a free display unless DISPLAY is set; false when neither.
bool EnsureDisplay();
// Stops the X server EnsureDisplay started, if any.
void StopDisplay();
// What every drawing benchmark does first, before its application object:
// a display (EnsureDisplay, stopped at exit), the xcb platform and Qt Quick's
// OpenGL scene graph (Mesa), never the software backend. False, with one
// line on the standard error output, when there is no display.
bool UseOpenGLDisplay();

// Collects "frame rendered in N ms" of the render loop from Start to Stop.
class cFrameRecorder
{
public:
    void Start();
    QList<double> Stop();
};

// Gives each iteration one frame's time (manual time) and sets the counters
// worst_ms, frames_over_16ms and frames.
void ReportFrames(benchmark::State &state, const QList<double> &frames);

} // namespace SurfexBench
