// The floor of the frame-time benchmark: one rectangle that turns without end.
import QtQuick

Rectangle {
    color: "white"
    Rectangle {
        anchors.centerIn: parent
        width: 200
        height: 200
        color: "steelblue"
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 2000
            loops: Animation.Infinite
        }
    }
}
