// Stand-in for a container widget object: children by location.
import QtQml
import SurfexTest

FakeWidget {
    type: "tab_container"
    readonly property bool isContainer: true
    property var widgetChildren: TestObjects.newList()
    property var locations: ({})
    function getContainerLocation(child) {
        return locations[child.widgetId] !== undefined ? locations[child.widgetId] : 0
    }
}
