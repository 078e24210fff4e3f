// The parametric-EQ view: the background, the graph with one drag handle per
// band and the scale labels, then the outline on top. A handle drag writes
// the band's frequency (and, for the types with a gain, its gain) through the
// widget; the handle then follows what the drivers accepted.
import QtQuick
import "qrc:/WidgetBase"
import ZKQml 2.0
import FontFamiliesSingleton 1.0

WidgetBase {
    id: root
    defaultWidthFraction: 0.1
    defaultHeightFraction: 0.1

    property real minFontSize: 1
    property color backgroundColour: "transparent"
    readonly property bool hasWidget: cppWidget !== null
    readonly property real dragPointRadius: hasWidget ? cppWidget.handleSize * root.width : 10
    readonly property real handleRoundingFactor: hasWidget ? cppWidget.handleRounding * 0.01 : 0

    QtObject {
        id: customFont
        readonly property string name: FontFamilies.of("qrc:/lato")
    }

    Rectangle {
        id: background
        objectName: "peqBackground"
        anchors.fill: root.contentPositioner
        color: root.hasWidget ? root.cppWidget.backgroundColour : "black"
        border.color: root.hasWidget ? root.cppWidget.outlineColour : "green"
        border.width: root.hasWidget ? root.cppWidget.outlineWidth * root.fontScale : 2
        radius: (root.hasWidget ? root.cppWidget.cornerRadius : 0.15) * width
    }

    BrixPEQPaintedItem {
        id: peqPaintedItem
        objectName: "peqPaintedItem"
        anchors.fill: root.contentPositioner
        anchors.topMargin: root.hasWidget ? root.cppWidget.margin * root.contentPositioner.height : 0
        anchors.bottomMargin: anchors.topMargin
        anchors.leftMargin: root.hasWidget ? root.cppWidget.margin * root.contentPositioner.width : 0
        anchors.rightMargin: anchors.leftMargin
        peqWidget: root.cppWidget

        Repeater {
            id: bandRepeater
            model: peqPaintedItem.dragPoints
            delegate: ZKNetPEQDragHandle {
                id: handle
                objectName: "peqHandle" + index
                required property var model
                required property int index
                readonly property var point: model.qtObject
                visible: point.visible
                dragPoint: point.dragPoint
                dragPointTouchWidth: 3 * root.dragPointRadius
                dragPointTouchHeight: 3 * root.dragPointRadius
                onDraggedSignal: (x, y) => point.setDragPos(x, y)

                Rectangle {
                    objectName: "peqHandleDot"
                    x: handle.dragPoint.x - width / 2
                    y: handle.dragPoint.y - height / 2
                    width: 2 * root.dragPointRadius
                    height: width
                    radius: root.dragPointRadius * root.handleRoundingFactor
                    color: handle.point.fillColour
                    border.color: handle.point.borderColour
                    border.width: root.dragPointRadius > 10 ? root.dragPointRadius / 5 : 2
                }
            }
        }

        Repeater {
            id: scaleLabelsRepeater
            model: root.hasWidget && root.cppWidget.showLabels ? peqPaintedItem.scaleLabels : null
            delegate: Item {
                required property var model
                readonly property var label: model.qtObject
                width: root.hasWidget ? root.cppWidget.labelSize * peqPaintedItem.width : 1
                height: root.hasWidget ? root.cppWidget.labelSize * peqPaintedItem.height : 1
                x: label.position.x * peqPaintedItem.width - width / 2
                y: label.position.y * peqPaintedItem.height - height / 2

                Text {
                    objectName: "peqScaleLabel"
                    anchors.fill: parent
                    text: parent.label.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.family: customFont.name
                    font.pixelSize: 100
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 2
                    color: root.hasWidget ? root.cppWidget.labelColour : "black"
                }
            }
        }
    }

    Rectangle {
        objectName: "peqOutline"
        anchors.fill: root.contentPositioner
        color: "transparent"
        border.color: background.border.color
        border.width: background.border.width
        radius: background.radius
    }

    MultiPointTouchArea {
        anchors.fill: root.contentPositioner
        minimumTouchPoints: 2
        maximumTouchPoints: 10
        mouseEnabled: false
        enabled: Qt.platform.os === "osx"
    }
}
