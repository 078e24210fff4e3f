import QtQuick
import "qrc:/WidgetBase"

// Interim item: a labelled box in the widget's place until the widget's own
// drawing exists.
WidgetBase {
    id: root
    defaultWidthFraction: 0.05
    defaultHeightFraction: 0.3

    Rectangle {
        objectName: "interimBox"
        anchors.fill: root.contentPositioner
        color: "#303030"
        border.color: "#a0a0a0"
        border.width: 1
        radius: Math.min(width, height) * 0.05

        Text {
            objectName: "interimLabel"
            anchors.fill: parent
            anchors.margins: 2
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: Text.Fit
            minimumPixelSize: 6
            font.pixelSize: Math.max(6, Math.min(parent.width, parent.height) * 0.25)
            wrapMode: Text.Wrap
            color: "#e0e0e0"
            text: "Chromatic meter"
        }
    }
}
