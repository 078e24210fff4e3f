/*
 * Keeps one handler and one query for the whole process in function-local statics, created on
 * first use, so installation does not depend on static initialization order.
 */
#include "WidgetHooks.h"

namespace {

std::function<void(int)> &ForceCompletionHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

std::function<bool()> &DemoModeQuery()
{
    static std::function<bool()> query;
    return query;
}

} // namespace

void SetForceCompletionHandler(std::function<void(int widgetId)> handler)
{
    ForceCompletionHandler() = std::move(handler);
}

void RequestForceCompletion(int widgetId)
{
    // Calling an empty std::function throws, hence the test.
    if (ForceCompletionHandler())
        ForceCompletionHandler()(widgetId);
}

void SetDemoModeQuery(std::function<bool()> query)
{
    DemoModeQuery() = std::move(query);
}

bool IsDemoModeActive()
{
    return DemoModeQuery() ? DemoModeQuery()() : false;
}
