// Three orange dots that grow and shrink one after another in an endless
// cycle while the icon is visible.
import QtQuick

Item {
    id: icon

    property real ballWidth: width / 4
    property int transitionDuration: 250

    implicitWidth: 40
    implicitHeight: 40

    component Dot: Rectangle {
        id: dot
        property real diameter: 0
        property real centreFraction: 0.5
        x: icon.width * centreFraction - diameter / 2
        y: icon.height / 2 - diameter / 2
        width: diameter
        height: diameter
        radius: diameter / 2
        color: "orange"
    }

    Dot {
        id: first
        centreFraction: 1 / 6
        SequentialAnimation on diameter {
            running: icon.visible
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: icon.ballWidth; duration: icon.transitionDuration; easing.type: Easing.OutQuad }
            PauseAnimation { duration: icon.transitionDuration }
            NumberAnimation { from: icon.ballWidth; to: 0; duration: icon.transitionDuration }
            PauseAnimation { duration: icon.transitionDuration }
        }
    }
    Dot {
        centreFraction: 3 / 6
        SequentialAnimation on diameter {
            running: icon.visible
            loops: Animation.Infinite
            PauseAnimation { duration: icon.transitionDuration / 2 }
            NumberAnimation { from: 0; to: icon.ballWidth; duration: icon.transitionDuration; easing.type: Easing.OutQuad }
            PauseAnimation { duration: icon.transitionDuration }
            NumberAnimation { from: icon.ballWidth; to: 0; duration: icon.transitionDuration }
            PauseAnimation { duration: icon.transitionDuration / 2 }
        }
    }
    Dot {
        centreFraction: 5 / 6
        SequentialAnimation on diameter {
            running: icon.visible
            loops: Animation.Infinite
            PauseAnimation { duration: icon.transitionDuration }
            NumberAnimation { from: 0; to: icon.ballWidth; duration: icon.transitionDuration; easing.type: Easing.OutQuad }
            PauseAnimation { duration: icon.transitionDuration }
            NumberAnimation { from: icon.ballWidth; to: 0; duration: icon.transitionDuration }
        }
    }
}
