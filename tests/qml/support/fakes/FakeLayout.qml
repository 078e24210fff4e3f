// Stand-in for a layout: orientation, screensaver role, aspect and widgets.
import QtQml
import SurfexTest

QtObject {
    property int orientation: 0
    property bool isScreensaver: false
    property bool fixedAspectRatio: false
    property real aspectRatio: 1.0
    property var widgets: TestObjects.newList()
    property int totalNumWidgets: widgets.count
    function getTotalNumWidgets() { return totalNumWidgets }
}
