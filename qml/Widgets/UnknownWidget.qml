// The item of a widget whose type key no widget class claims: a black rounded
// rectangle with a red question mark.
import QtQuick
import "../WidgetBase"

WidgetBase {
    id: unknownWidget

    defaultWidthFraction: 0.1
    defaultHeightFraction: 0.1

    Rectangle {
        objectName: "unknownWidgetFace"
        anchors.fill: parent
        color: "black"
        radius: 0.1 * width

        Text {
            objectName: "unknownWidgetMark"
            anchors.centerIn: parent
            text: "?"
            color: "red"
            font.pixelSize: Math.max(1, Math.min(0.3 * parent.width, 0.3 * parent.height))
        }
    }
}
