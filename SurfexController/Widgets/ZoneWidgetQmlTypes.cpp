/*
 * Makes one painted item creatable from QML and registers pointers to list models with the
 * meta-type system, so values of those types can travel through properties and variants.
 */
#include "ZoneWidgetQmlTypes.h"

#include "BrixPEQPaintedItem.h"
#include "RoomLayoutItems.h"

#include <QtQml/qqml.h>

namespace ZoneWidgetQmlTypes {

void Register()
{
    qmlRegisterType<cBrixPEQPaintedItem>("ZKQml", 2, 0, "BrixPEQPaintedItem");
    // Each name string omits the space before the asterisk, which is Qt's normalized spelling.
    qRegisterMetaType<QQmlObjectListModel<cBrixPEQDragPoint> *>(
        "QQmlObjectListModel<cBrixPEQDragPoint>*");
    qRegisterMetaType<QQmlObjectListModel<cBrixPEQScaleLabel> *>(
        "QQmlObjectListModel<cBrixPEQScaleLabel>*");
    qRegisterMetaType<QQmlObjectListModel<cRoomLink> *>("QQmlObjectListModel<cRoomLink>*");
    qRegisterMetaType<QQmlObjectListModel<cRoomTile> *>("QQmlObjectListModel<cRoomTile>*");
    qRegisterMetaType<QQmlObjectListModel<cRoomLabel> *>("QQmlObjectListModel<cRoomLabel>*");
    qRegisterMetaType<QQmlObjectListModel<cRoomBorder> *>("QQmlObjectListModel<cRoomBorder>*");
}

} // namespace ZoneWidgetQmlTypes
