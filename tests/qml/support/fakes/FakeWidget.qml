// Stand-in for a widget object: the properties and invokables its item and
// the content page use.
import QtQml

QtObject {
    property string type: "text"
    property int widgetId: 0
    property bool isVisible: true
    property real xFraction: 0
    property real yFraction: 0
    property real widthFraction: 0.5
    property real heightFraction: 0.5
    property real z: 0
    property real pixelAspect: -1
    property bool disabled: false
    property bool selected: false
    property int forceCompletionRequests: 0
    function setForceCompletionOnVisible() { forceCompletionRequests += 1 }
}
