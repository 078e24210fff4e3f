#pragma once

#include <QtCore/QString>

// The user interface's root file in the resources, loaded by the program entry.
namespace SurfexQml {
QString MainQmlUrl();
}
