// The editor's drag-and-select overlay against a stand-in selection manager
// and edit content: clicks with and without Ctrl, the drag start, snapping
// and the position lock.
import QtQuick
import QtTest
import "qrc:/Widgets"

TestCase {
    id: testCase
    name: "EditWidgetOverlay"
    when: windowShown
    visible: true
    width: 400
    height: 400

    Component {
        id: sceneComponent
        Item {
            id: scene
            width: 400
            height: 400
            property alias widgetItem: widgetItem
            property alias overlay: overlay
            property alias editContent: editContent
            property alias manager: manager
            property alias cppWidget: cppWidget

            QtObject {
                id: manager
                property var log: []
                property int selectionCount: 0
                function setSelection(item) { log.push(item ? "set" : "clear"); selectionCount = item ? 1 : 0 }
                function addToSelection(item) { log.push("add"); selectionCount += 1 }
                function removeFromSelection(item) { log.push("remove"); selectionCount -= 1 }
                function selectionTransformStartOrEnd(active) { log.push("transform:" + active) }
                function setGroupEditOverlayX(fraction, flag) { log.push("x:" + fraction.toFixed(3)) }
                function setGroupEditOverlayY(fraction, flag) { log.push("y:" + fraction.toFixed(3)) }
            }
            QtObject {
                id: cppWidget
                property bool selected: false
                property bool positionLocked: false
                property bool inGroup: false
                property rect groupRect: Qt.rect(0, 0, 0, 0)
            }
            Item {
                id: editContent
                width: 400
                height: 400
                property bool snapToGrid: false
                property real snapSizeHorizontal: 50
                property real snapSizeVertical: 50
                property int focusRequests: 0
                function setFocus(value) { focusRequests += 1 }

                Item {
                    id: widgetItem
                    x: 100
                    y: 100
                    width: 80
                    height: 40
                    property bool hovered: false
                }
                EditWidgetOverlay {
                    id: overlay
                    widget: widgetItem
                    cppWidget: cppWidget
                    layout: QtObject { property var selectionManager: manager }
                    editContent: editContent
                }
            }
        }
    }

    function test_clicks_data() {
        return [
            { tag: "unselected: select alone", selected: false, count: 0, modifiers: Qt.NoModifier, log: ["set"] },
            { tag: "unselected with ctrl: add", selected: false, count: 1, modifiers: Qt.ControlModifier, log: ["add"] },
            { tag: "unselected with shift: add", selected: false, count: 1, modifiers: Qt.ShiftModifier, log: ["add"] },
            { tag: "selected with ctrl: remove", selected: true, count: 2, modifiers: Qt.ControlModifier, log: ["remove"] },
            { tag: "only selected: clear", selected: true, count: 1, modifiers: Qt.NoModifier, log: ["clear"] },
            { tag: "one of several: select alone", selected: true, count: 3, modifiers: Qt.NoModifier, log: ["set"] }
        ]
    }
    function test_clicks(data) {
        var scene = createTemporaryObject(sceneComponent, testCase)
        scene.cppWidget.selected = data.selected
        scene.manager.selectionCount = data.count
        mouseClick(scene.overlay, 10, 10, Qt.LeftButton, data.modifiers)
        compare(scene.manager.log, data.log)
        compare(scene.editContent.focusRequests, 1)
    }

    function test_dragSnapsToTheGrid_data() {
        return [
            { tag: "free", snap: false, move: 43 },
            { tag: "snapped", snap: true, move: 43 },
            { tag: "snapped further", snap: true, move: 81 }
        ]
    }
    function test_dragSnapsToTheGrid(data) {
        var scene = createTemporaryObject(sceneComponent, testCase)
        scene.editContent.snapToGrid = data.snap
        // The pointer moves in the scene's coordinates; the overlay moves
        // with the widget.
        mousePress(scene, 110, 110)
        for (var step = 1; step <= 10; ++step)
            mouseMove(scene, 110 + step * data.move / 10, 110)
        mouseRelease(scene, 110 + data.move, 110)
        var log = scene.manager.log
        compare(log[0], "set")
        compare(log[1], "transform:true")
        compare(log[log.length - 1], "transform:false")
        var x = scene.widgetItem.x
        verify(x > 100, "the widget did not move")
        verify(x <= 100 + data.move + 25)
        if (data.snap)
            compare(x % 50, 0)
        var reports = log.filter(function (entry) { return entry.indexOf("x:") === 0 })
        compare(reports[reports.length - 1], "x:" + (x / 400).toFixed(3))
    }

    function test_positionLockPreventsDragging() {
        var scene = createTemporaryObject(sceneComponent, testCase)
        scene.cppWidget.positionLocked = true
        mousePress(scene, 110, 110)
        for (var step = 1; step <= 10; ++step)
            mouseMove(scene, 110 + step * 5, 110)
        mouseRelease(scene, 160, 110)
        compare(scene.widgetItem.x, 100)
        compare(scene.manager.log.indexOf("transform:true"), -1)
    }

    function test_hover() {
        var scene = createTemporaryObject(sceneComponent, testCase)
        mouseMove(scene.overlay, 10, 10)
        tryVerify(function () { return scene.widgetItem.hovered })
        mouseMove(scene, 390, 390)
        tryVerify(function () { return !scene.widgetItem.hovered })
    }
}
