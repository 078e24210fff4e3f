#pragma once

#include <QtCore/QString>

class QQmlEngine;

namespace SurfexQml {
// The user interface's root file in the resources, loaded by the program entry.
QString MainQmlUrl();
// Registers the C++ types the user interface's QML files use besides the
// application object's (the item-stacking singleton); before the first
// engine loads them.
void RegisterTypes();
// Takes the engine's URL interceptors out (the file selector that
// QQmlApplicationEngine installs): the user interface has no selector folders,
// so it would only look at every URL the engine resolves, for nothing.
void RemoveUrlInterceptors(QQmlEngine &engine);
} // namespace SurfexQml
