#pragma once

#include <functional>

// Calls from the widget layer up into the application, which installs the
// handlers at start-up. Without a handler a call does nothing (or reports
// false), so widgets work alone in tests and tools.

// Asks the application to finish creating the QML item of the widget with
// this id (the application's forceCompletionSignal).
void SetForceCompletionHandler(std::function<void(int widgetId)> handler);
void RequestForceCompletion(int widgetId);

// Whether a built-in demo configuration is being read or shown.
void SetDemoModeQuery(std::function<bool()> query);
bool IsDemoModeActive();
