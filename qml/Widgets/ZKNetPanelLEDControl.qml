// The item of both panel LEDs: a picture of a wall panel's LED bar, lit in
// the on or the off colour, shown in the editor only. In the runner the item
// keeps its place and draws nothing: the bar is on the panel itself.
import QtQuick
import "qrc:/WidgetBase"

WidgetBase {
    id: root
    objectName: "zkNetPanelLed"
    defaultWidthFraction: 0.15
    defaultHeightFraction: 0.15

    readonly property bool value: cppWidget ? (cppWidget.alwaysOn || cppWidget.value > 0.5)
                                            : false
    readonly property color onColour: cppWidget ? cppWidget.onComboColour : "red"
    readonly property color offColour: cppWidget ? cppWidget.offComboColour : "darkgrey"

    function cornerRadius(w, h) {
        return 0.2 * Math.min(w / 2, h / 2)
    }

    Rectangle {
        id: bar
        objectName: "panelLedBar"
        anchors.fill: root.contentPositioner
        visible: !root.runner
        radius: root.cornerRadius(width, height)
        gradient: Gradient {
            GradientStop { position: 0.0; color: "darkgrey" }
            GradientStop { position: 0.25; color: root.value ? root.onColour : root.offColour }
            GradientStop { position: 0.75; color: root.value ? root.onColour : root.offColour }
            GradientStop { position: 1.0; color: "darkgrey" }
        }

        Rectangle {
            id: panel
            objectName: "panelLedPanel"
            readonly property real inset: Math.max(2, 0.04 * bar.width)
            anchors.centerIn: parent
            width: bar.width - inset
            height: bar.height - inset
            radius: root.cornerRadius(width, height)
            color: "#0f0f0f"

            Rectangle {
                objectName: "panelLedScreen"
                anchors.centerIn: parent
                width: 0.8 * panel.width
                height: panel.height - 0.2 * panel.width
                color: "#262626"
            }

            Rectangle {
                objectName: "panelLedHighlight"
                x: 0.6 * panel.width
                width: 0.2 * panel.width
                height: panel.height
                color: "white"
                opacity: 0.1
            }
        }
    }
}
