/*
 * Sends one-shot timers and clock reads through one replaceable function each, and falls back to
 * Qt while none is installed.
 */
#include "ControlWidgetTimers.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QTimer>

namespace {

// Function-local statics are built on first use, so installing a hook works even during another
// source file's static initialisation.
ControlWidgetTimers::tSingleShotHook &SingleShotHook()
{
    static ControlWidgetTimers::tSingleShotHook hook;
    return hook;
}

ControlWidgetTimers::tClock &Clock()
{
    static ControlWidgetTimers::tClock clock;
    return clock;
}

} // namespace

void ControlWidgetTimers::SetSingleShotHook(tSingleShotHook hook)
{
    SingleShotHook() = std::move(hook);
}

void ControlWidgetTimers::StartSingleShot(QObject *context, int milliseconds,
                                          std::function<void()> action)
{
    // An empty std::function tests false and leads to the Qt timer below.
    if (const tSingleShotHook &hook = SingleShotHook()) {
        hook(context, milliseconds, std::move(action));
        return;
    }
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, context, std::move(action));
}

void ControlWidgetTimers::SetClock(tClock clock)
{
    Clock() = std::move(clock);
}

qint64 ControlWidgetTimers::CurrentMSecsSinceEpoch()
{
    if (const tClock &clock = Clock())
        return clock();
    return QDateTime::currentMSecsSinceEpoch();
}
