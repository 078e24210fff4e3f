// A circular countdown: the outline of the inscribed circle, drawn as a right
// and a left half whose start points travel clockwise, the right half first,
// each over half of the duration.
import QtQuick
import QtQuick.Shapes

Item {
    id: circle

    property real strokeWidth: 10
    property color strokeColor: "blue"
    property int duration: 10000
    property bool running: false

    // 0 at the start of the countdown, 1 at its end.
    property real progress: 0

    readonly property real radius: Math.max(0, Math.min(width, height) / 2 - strokeWidth / 2)
    readonly property real rightTravel: Math.min(progress, 0.5) * 360
    readonly property real leftTravel: Math.max(progress - 0.5, 0) * 360

    NumberAnimation on progress {
        from: 0
        to: 1
        duration: circle.duration
        running: circle.running
        loops: 1
    }
    onRunningChanged: {
        if (!running)
            progress = 0
    }

    Shape {
        anchors.fill: parent
        visible: circle.progress < 0.5
        ShapePath {
            fillColor: "transparent"
            strokeColor: circle.strokeColor
            strokeWidth: circle.strokeWidth
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: circle.width / 2
                centerY: circle.height / 2
                radiusX: circle.radius
                radiusY: circle.radius
                startAngle: -90 + circle.rightTravel
                sweepAngle: 180 - circle.rightTravel
            }
        }
    }
    Shape {
        anchors.fill: parent
        ShapePath {
            fillColor: "transparent"
            strokeColor: circle.strokeColor
            strokeWidth: circle.strokeWidth
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: circle.width / 2
                centerY: circle.height / 2
                radiusX: circle.radius
                radiusY: circle.radius
                startAngle: 90 + circle.leftTravel
                sweepAngle: 180 - circle.leftTravel
            }
        }
    }
}
