// One drag handle of the PEQ view: reports the handle centre it is dragged to,
// measured from where the finger went down.
import QtQuick
import QtQuick.Window

Item {
    id: handleRoot
    anchors.fill: parent

    signal draggedSignal(int outgoingDragXParam, int outgoingDragYParam)
    signal selectedSignal()
    signal handleReleasedSignal()

    property point dragPoint
    property real dragPointTouchWidth: 10
    property real dragPointTouchHeight: 10
    property bool selected: false
    property alias enabled: peqDragPointTouchArea.enabled
    readonly property bool pressed: touchPoint.pressed

    MultiPointTouchArea {
        id: peqDragPointTouchArea
        objectName: "peqHandleTouchArea"
        width: handleRoot.dragPointTouchWidth
        height: handleRoot.dragPointTouchHeight
        x: handleRoot.dragPoint.x - width / 2
        y: handleRoot.dragPoint.y - height / 2
        minimumTouchPoints: 1
        maximumTouchPoints: 1
        touchPoints: [ TouchPoint { id: touchPoint } ]

        property real initialX: 0
        property real initialY: 0
        property real initialDragPosX: 0
        property real initialDragPosY: 0
        property int numPresses: 0
        property bool newlySelected: false

        function position() {
            return Qt.point(Math.round(initialDragPosX + touchPoint.sceneX - initialX),
                            Math.round(initialDragPosY + touchPoint.sceneY - initialY))
        }

        onPressed: {
            numPresses += 1
            if (numPresses !== 1)
                return
            initialX = touchPoint.sceneX
            initialY = touchPoint.sceneY
            initialDragPosX = handleRoot.dragPoint.x
            initialDragPosY = handleRoot.dragPoint.y
            if (!handleRoot.selected) {
                handleRoot.selectedSignal()
                newlySelected = true
            } else {
                newlySelected = false
            }
        }
        onUpdated: {
            if (!touchPoint.pressed)
                return
            const p = position()
            handleRoot.draggedSignal(p.x, p.y)
        }
        onReleased: {
            numPresses = Math.max(0, numPresses - 1)
            const p = position()
            handleRoot.draggedSignal(p.x, p.y)
            if (!newlySelected && handleRoot.selected
                    && Math.abs(touchPoint.sceneX - initialX) < 2 * Screen.pixelDensity)
                handleRoot.selectedSignal()
            handleRoot.handleReleasedSignal()
        }
    }
}
