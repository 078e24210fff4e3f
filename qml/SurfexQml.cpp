/*
 * Names the QML entry file and registers cItemStacking as a singleton, created when the QML engine
 * first needs it.
 */
#include "SurfexQml.h"
#include "ItemStacking.h"

#include <QtQml/QQmlEngine>

namespace SurfexQml {

QString MainQmlUrl()
{
    return QStringLiteral("qrc:/main.qml");
}

void RegisterTypes()
{
    qmlRegisterSingletonType<cItemStacking>(
        "ItemStackingSingleton", 1, 0, "ItemStacking",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new cItemStacking; });
}

} // namespace SurfexQml
