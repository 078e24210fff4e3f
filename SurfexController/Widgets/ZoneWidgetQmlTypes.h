#pragma once

// Registers the QML types of the zone widgets' views: BrixPEQPaintedItem 2.0
// in "ZKQml" and the list-model pointer types their widgets hand to QML.
namespace ZoneWidgetQmlTypes {
void Register();
}
