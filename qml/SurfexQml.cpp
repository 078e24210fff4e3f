#include "SurfexQml.h"
#include "FontFamilies.h"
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
    qmlRegisterSingletonType<cFontFamilies>(
        "FontFamiliesSingleton", 1, 0, "FontFamilies",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new cFontFamilies; });
}

} // namespace SurfexQml
