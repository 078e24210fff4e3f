// A drop target for widgets in an editor's layout. The runner never shows one;
// the tab container's item loads it per tab only inside an editor.
import QtQuick

DropArea {
    id: dropArea

    property var widgetBase: null
    property var layout: widgetBase ? widgetBase.layout : null
    property var container: null
    property int containerLocation: -1
    property bool highlight: false
    property var cppWidget: widgetBase ? widgetBase.cppWidget : null
    property bool disableHighlight: false

    function registerDropArea() {
        if (layout)
            layout.registerDropArea(dropArea)
    }

    onLayoutChanged: registerDropArea()
    Component.onCompleted: registerDropArea()

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        color: "transparent"
        border.color: "red"
        border.width: 1
        visible: dropArea.highlight && !dropArea.disableHighlight
    }
}
