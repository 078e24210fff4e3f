// A container's item: two holders, one per location, for the children.
import QtQuick
import "qrc:/WidgetBase"

WidgetBase {
    id: container
    objectName: "fakeContainerItem"
    function getContainer(location) {
        return location === 1 ? second : first
    }
    Item { id: first; objectName: "holder0"; anchors.fill: parent }
    Item { id: second; objectName: "holder1"; anchors.fill: parent }
}
