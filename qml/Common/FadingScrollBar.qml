// A vertical scroll bar with fully rounded ends that shows at 75 % opacity
// while its view moves and fades out over 500 ms after each movement.
import QtQuick
import QtQuick.Controls

ScrollBar {
    id: bar

    property color barColour: Qt.rgba(0.8, 0.79, 0.79, 0.5)
    property bool moving: false

    policy: ScrollBar.AlwaysOn
    interactive: true
    padding: 0
    opacity: 0
    background: Item {}
    contentItem: Rectangle {
        implicitWidth: bar.width
        radius: width / 2
        color: bar.barColour
    }

    onMovingChanged: {
        if (moving) {
            fade.stop()
            opacity = 0.75
        } else {
            fade.restart()
        }
    }
    NumberAnimation {
        id: fade
        target: bar
        property: "opacity"
        to: 0
        duration: 500
    }
}
