// An editor's drag-and-select overlay over one widget item. The runner has no
// editor; an editor gives the overlay its widget item, widget object, layout
// (with its selection manager) and edit content.
import QtQuick

Item {
    id: overlay

    property Item widget: null
    property var cppWidget: null
    property var layout: null
    property Item editContent: null
    property var selectionManager: layout ? layout.selectionManager : null
    property bool selected: cppWidget ? cppWidget.selected : false
    property bool dragActive: dragArea.drag.active
    property bool disableXHandler: false
    property bool disableYHandler: false
    property real dragXOffset: 0
    property real dragYOffset: 0

    anchors.fill: widget

    function selectionCount() {
        var count = selectionManager.selectionCount
        return typeof count === "function" ? selectionManager.selectionCount() : count
    }

    function snapped(value, size) {
        return Math.floor((value + size / 2) / size) * size
    }

    onDragActiveChanged: {
        if (dragActive && !selected && selectionManager)
            selectionManager.setSelection(widget)
        if (dragActive && cppWidget && editContent) {
            if (cppWidget.inGroup) {
                dragXOffset = cppWidget.groupRect.x * editContent.width
                dragYOffset = cppWidget.groupRect.y * editContent.height
            } else {
                dragXOffset = 0
                dragYOffset = 0
            }
        }
        if (selectionManager)
            selectionManager.selectionTransformStartOrEnd(dragActive)
    }

    Connections {
        target: overlay.widget
        enabled: overlay.dragActive && overlay.editContent !== null && overlay.selectionManager !== null
        function onXChanged() {
            if (overlay.disableXHandler)
                return
            var point = overlay.widget.mapToItem(overlay.editContent, overlay.dragXOffset, overlay.dragYOffset)
            if (overlay.editContent.snapToGrid) {
                var size = overlay.editContent.snapSizeHorizontal
                var x = overlay.snapped(point.x, size)
                overlay.selectionManager.setGroupEditOverlayX(x / overlay.editContent.width, false)
                overlay.disableXHandler = true
                overlay.widget.x += x - point.x
                overlay.disableXHandler = false
            } else {
                overlay.selectionManager.setGroupEditOverlayX(point.x / overlay.editContent.width, false)
            }
        }
        function onYChanged() {
            if (overlay.disableYHandler)
                return
            var point = overlay.widget.mapToItem(overlay.editContent, overlay.dragXOffset, overlay.dragYOffset)
            if (overlay.editContent.snapToGrid) {
                var size = overlay.editContent.snapSizeVertical
                var y = overlay.snapped(point.y, size)
                overlay.selectionManager.setGroupEditOverlayY(y / overlay.editContent.height, false)
                overlay.disableYHandler = true
                overlay.widget.y += y - point.y
                overlay.disableYHandler = false
            } else {
                overlay.selectionManager.setGroupEditOverlayY(point.y / overlay.editContent.height, false)
            }
        }
    }

    MouseArea {
        id: dragArea
        anchors.fill: parent
        z: 1
        hoverEnabled: true
        drag.target: overlay.cppWidget && overlay.cppWidget.positionLocked ? null : overlay.widget

        onPressed: {
            if (overlay.editContent)
                overlay.editContent.setFocus(true)
        }
        onClicked: function (mouse) {
            if (!overlay.selectionManager)
                return
            var additive = (mouse.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)) !== 0
            if (!overlay.selected) {
                if (additive)
                    overlay.selectionManager.addToSelection(overlay.widget)
                else
                    overlay.selectionManager.setSelection(overlay.widget)
            } else if (additive) {
                overlay.selectionManager.removeFromSelection(overlay.widget)
            } else if (overlay.selectionCount() === 1) {
                overlay.selectionManager.setSelection(null)
            } else {
                overlay.selectionManager.setSelection(overlay.widget)
            }
        }
        onContainsMouseChanged: {
            if (overlay.widget)
                overlay.widget.hovered = containsMouse
        }
    }
}
