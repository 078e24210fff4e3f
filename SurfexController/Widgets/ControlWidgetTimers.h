#pragma once

#include <QtCore/QtGlobal>

#include <functional>

class QObject;

// The time sources of the on/off control widgets: their one-shot timers
// (momentary pulses, tempo flashes, fader-start pulses) and the wall clock of
// tap tempo. By default a one-shot is a precise Qt timer whose context is the
// widget (dropped when the widget goes first) and the clock is the system's;
// tests install their own to drive time by hand.
namespace ControlWidgetTimers {

// Takes over every one-shot started after it is set (null restores the default).
using tSingleShotHook
    = std::function<void(QObject *context, int milliseconds, std::function<void()> action)>;
void SetSingleShotHook(tSingleShotHook hook);
void StartSingleShot(QObject *context, int milliseconds, std::function<void()> action);

// Milliseconds since the epoch (null restores the system clock).
using tClock = std::function<qint64()>;
void SetClock(tClock clock);
qint64 CurrentMSecsSinceEpoch();

} // namespace ControlWidgetTimers
