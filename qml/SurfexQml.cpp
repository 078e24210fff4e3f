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

void RemoveUrlInterceptors(QQmlEngine &engine)
{
    const QList<QQmlAbstractUrlInterceptor *> interceptors = engine.urlInterceptors();
    for (QQmlAbstractUrlInterceptor *interceptor : interceptors)
        engine.removeUrlInterceptor(interceptor);
}

} // namespace SurfexQml
