#pragma once

#include <QtCore/QString>

namespace SurfexQml {
// The user interface's root file in the resources, loaded by the program entry.
QString MainQmlUrl();
// Registers the C++ types the user interface's QML files use besides the
// application object's (the item-stacking singleton); before the first
// engine loads them.
void RegisterTypes();
} // namespace SurfexQml
