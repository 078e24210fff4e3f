// A text bubble with a pointer whose tip lands on (pointerX, pointerY). It
// shows when its state becomes "shown" and hides again after 5 seconds or when
// touched.
import QtQuick

Item {
    id: bubble

    property string text: ""
    property real pageWidth: 0
    property real pageHeight: 0
    property real pointerX: 0
    property real pointerY: 0
    property real pixelSize: Math.max(1, 0.025 * Math.max(pageHeight, pageWidth))
    property real pointerSize: pixelSize
    // 0 right edge, 1 left edge, 2 bottom edge, 3 top edge.
    property int pointerSide: 0
    property real pointerFraction: 0.5
    property real fadeVelocity: 6.0
    property color popupColour: "black"

    // Starts the 500 ms timer that shows the bubble when it fires.
    property alias showTimer: delayedShow

    width: 1.5 * label.implicitWidth
    height: 2 * label.implicitHeight
    x: pointerSide === 0 ? pointerX - width - pointerSize
                         : pointerSide === 1 ? pointerX + pointerSize : pointerX - pointerFraction * width
    y: pointerSide === 2 ? pointerY - height - pointerSize
                         : pointerSide === 3 ? pointerY + pointerSize : pointerY - pointerFraction * height
    visible: opacity > 0

    state: "hidden"
    states: [
        State {
            name: "hidden"
            PropertyChanges { target: bubble; opacity: 0; scale: 0.1 }
        },
        State {
            name: "shown"
            PropertyChanges { target: bubble; opacity: 0.8; scale: 1.0 }
        }
    ]
    transitions: Transition {
        SmoothedAnimation { property: "opacity"; velocity: bubble.fadeVelocity }
        SpringAnimation { property: "scale"; damping: 0.2; spring: 5.0; epsilon: 0.005 }
    }
    onStateChanged: {
        if (state === "shown")
            autoHide.restart()
    }

    Timer {
        id: autoHide
        interval: 5000
        onTriggered: bubble.state = "hidden"
    }
    Timer {
        id: delayedShow
        interval: 500
        onTriggered: bubble.state = "shown"
    }

    Rectangle {
        anchors.fill: parent
        radius: bubble.pixelSize
        color: bubble.popupColour
    }

    // The pointer: an isosceles triangle outside its edge, tip outwards.
    Canvas {
        id: pointer
        width: bubble.pointerSize
        height: bubble.pointerSize
        x: bubble.pointerSide === 0 ? bubble.width
                                    : bubble.pointerSide === 1 ? -width
                                                               : bubble.pointerFraction * bubble.width - width / 2
        y: bubble.pointerSide === 2 ? bubble.height
                                    : bubble.pointerSide === 3 ? -height
                                                               : bubble.pointerFraction * bubble.height - height / 2
        rotation: bubble.pointerSide === 0 ? 90 : bubble.pointerSide === 1 ? -90 : bubble.pointerSide === 2 ? 180 : 0
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = bubble.popupColour
            ctx.beginPath()
            ctx.moveTo(0, height)
            ctx.lineTo(width / 2, 0)
            ctx.lineTo(width, height)
            ctx.closePath()
            ctx.fill()
        }
        onWidthChanged: requestPaint()
        Connections {
            target: bubble
            function onPopupColourChanged() { pointer.requestPaint() }
        }
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: bubble.text
        color: Qt.rgba(0.8, 0.79, 0.79, 1)
        font.pixelSize: bubble.pixelSize
        horizontalAlignment: Text.AlignHCenter
    }

    MouseArea {
        anchors.fill: parent
        enabled: bubble.state === "shown"
        onPressed: bubble.state = "hidden"
    }
}
