#include "SurfexQml.h"

namespace SurfexQml {

QString MainQmlUrl()
{
    return QStringLiteral("qrc:/main.qml");
}

} // namespace SurfexQml
