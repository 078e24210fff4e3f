// The rooms view: the floor plan's tiles in their rooms' colours, the border
// lines, the room labels and, when shown, one partition button per pair of
// neighbouring rooms; touching a button opens or closes that partition.
import QtQuick
import "qrc:/WidgetBase"

WidgetBase {
    id: root
    defaultWidthFraction: 0.1
    defaultHeightFraction: 0.1

    readonly property bool hasWidget: cppWidget !== null

    Item {
        id: plan
        objectName: "roomsPlan"
        anchors.fill: root.contentPositioner
        anchors.margins: 2

        readonly property real cellW: root.hasWidget ? root.cppWidget.cellWidth * width : 0
        readonly property real cellH: root.hasWidget ? root.cppWidget.cellHeight * height : 0
        readonly property int xOffset: root.hasWidget ? root.cppWidget.xOffset : 0
        readonly property int yOffset: root.hasWidget ? root.cppWidget.yOffset : 0
        function mapX(cx) { return (cx - xOffset) * cellW }
        function mapY(cy) { return (cy - yOffset) * cellH }

        Rectangle {
            objectName: "roomsPlaceholder"
            anchors.fill: parent
            color: "grey"
            visible: !root.hasWidget || root.cppWidget.roomTiles.count === 0
        }

        Repeater {
            model: root.hasWidget ? root.cppWidget.roomTiles : null
            delegate: Rectangle {
                required property var model
                readonly property var tile: model.qtObject
                x: plan.mapX(tile.x)
                y: plan.mapY(tile.y)
                width: plan.cellW
                height: plan.cellH
                color: tile.colour
            }
        }

        Repeater {
            model: root.hasWidget ? root.cppWidget.roomBorders : null
            delegate: Rectangle {
                required property var model
                readonly property rect extent: model.qtObject.extent
                x: plan.mapX(extent.x) - 1
                y: plan.mapY(extent.y) - 1
                width: extent.width > 0 ? extent.width * plan.cellW + 2 : 3
                height: extent.height > 0 ? extent.height * plan.cellH + 2 : 3
                color: root.cppWidget.borderColour
            }
        }

        Repeater {
            model: root.hasWidget ? root.cppWidget.roomLabels : null
            delegate: Text {
                required property var model
                readonly property var label: model.qtObject
                x: plan.mapX(label.extent.x) + 3
                y: plan.mapY(label.extent.y) + 3
                width: label.extent.width * plan.cellW - 6
                height: label.extent.height * plan.cellH - 6
                text: label.text
                color: label.colour
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 180
                fontSizeMode: Text.Fit
                minimumPixelSize: 6
            }
        }

        Repeater {
            model: root.hasWidget && root.cppWidget.showLinks ? root.cppWidget.roomLinks : null
            delegate: Item {
                id: button
                objectName: "roomLink" + link.roomLow + "_" + link.roomHigh
                required property var model
                readonly property var link: model.qtObject
                readonly property real side: root.cppWidget.linkSize * Math.min(plan.width, plan.height)
                width: side
                height: side
                x: plan.mapX(link.x) - side / 2
                y: plan.mapY(link.y) - side / 2

                Rectangle {
                    anchors.fill: parent
                    radius: 3
                    border.width: 1
                    border.color: "yellow"
                    color: button.link.value ? "#000000" : "#ffffff"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: button.link.value = !button.link.value
                }
            }
        }
    }
}
