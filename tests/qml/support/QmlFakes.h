#pragma once

class QQmlEngine;

// Stand-ins for what the program registers for its QML: the unit kinds
// (ZKQml QmlUnit), the platform singleton, the web-view item and the object
// lists (module SurfexTest), all but the lists written in QML (fakes/).
namespace SurfexQmlFakes {

// Registers the stand-in types; call once, before the first engine exists.
void RegisterTypes(const char *screenshotDir);

// Sets "_application" (FakeApplication.qml) and "_imageProvider" on the
// engine's root context; returns false when the stand-in does not load.
bool InstallApplication(QQmlEngine *engine);

} // namespace SurfexQmlFakes
