// A gain-reduction meter: a red bar (grey while the processor is out, or the
// widget's picture, darkened while out) lit from the top down by the reduction,
// 0 to 25 dB, with marks at 10 and 20 dB. The driver's level 18 means no
// reduction. A horizontal meter is turned a quarter clockwise.
import QtQuick
import ZKQml 1.0
import "qrc:/WidgetBase"
import FontFamiliesSingleton 1.0

WidgetBase {
    id: root

    defaultWidthFraction: 0.025
    defaultHeightFraction: 0.3

    function fromWidget(name, fallback) {
        return cppWidget && cppWidget[name] !== undefined ? cppWidget[name] : fallback
    }

    readonly property bool isOn: fromWidget("isOn", false)
    readonly property int minDb: -18
    readonly property int maxDb: 7
    readonly property string imageIdentifier: fromWidget("imageIdentifier", "_basic")
    property string imageIdentifierPostfix: ""
    readonly property bool showMeterScale: fromWidget("showMeterScale", true)
    readonly property string textColour: fromWidget("textColour", "black")
    readonly property string orientation: fromWidget("orientation", "vertical")
    readonly property bool vertical: orientation === "vertical"
    readonly property real orientationRotation: vertical ? 0 : 90
    readonly property real radiusFraction: fromWidget("meterRadius", 0.2)
    readonly property bool basic: imageIdentifier === "_basic"

    Connections {
        target: root.cppWidget
        ignoreUnknownSignals: true
        function onImageChanged() {
            if (!root.basic)
                root.imageIdentifierPostfix += ":"
        }
    }

    QtObject {
        id: fontLoader
        readonly property string name: FontFamilies.of(
            root.fromWidget("textFont", null)
            ? root.cppWidget.textFont.fontURL : "qrc:/lato")
    }

    Item {
        id: content
        objectName: "grMeterContent"
        x: root.contentPositioner.x
        y: root.contentPositioner.y
        width: root.contentPositioner.width
        height: root.contentPositioner.height

        Item {
            id: bar
            objectName: "grMeterBar"
            x: root.vertical ? 0 : content.width
            width: root.vertical ? content.width : content.height
            height: root.vertical ? content.height : content.width
            transformOrigin: Item.TopLeft
            rotation: root.orientationRotation

            Loader {
                id: plainLoader
                anchors.fill: parent
                active: root.basic
                sourceComponent: Rectangle {
                    objectName: "grMeterPlain"
                    // Drawn opaque, so that the covers of all meters share one batch.
                    antialiasing: false
                    border.width: 1
                    border.color: "black"
                    radius: width * root.radiusFraction
                    color: root.isOn ? "red" : "grey"
                }
            }

            Loader {
                anchors.fill: parent
                active: !root.basic
                sourceComponent: Item {
                    Image {
                        id: picture
                        objectName: "grMeterPicture"
                        anchors.fill: parent
                        // Drawn by the cover item below, with the dimming while
                        // out and the cover on it, in one node.
                        opacity: 0
                        source: "image://imageProvider/" + root.imageIdentifier + root.imageIdentifierPostfix
                        sourceSize: Qt.size(width, height)
                        readonly property real resizeDelay: 1000 * Math.random()
                        onWidthChanged: resizeTimer.restart()
                        onHeightChanged: resizeTimer.restart()
                        Timer {
                            id: resizeTimer
                            interval: picture.resizeDelay
                            repeat: false
                            onTriggered: picture.sourceSize = Qt.size(picture.width, picture.height)
                        }
                    }
                    MeterCoverItem {
                        objectName: "grMeterPictureCover"
                        anchors.fill: parent
                        picture: picture
                        cover: barCover
                        // Darkened while the processor is out.
                        tint: root.isOn ? "transparent" : Qt.rgba(0, 0, 0, 0.8)
                    }
                }
            }

            MeterClipItem {
                id: barCover
                objectName: "grMeterClip"
                anchors.fill: parent
                // The one binding evaluated for every reading: read straight
                // from the widget, not through fromWidget().
                currentDb: root.cppWidget ? Math.round(-256 * root.cppWidget.value) : 0
                minDb: root.minDb * 256
                maxDb: root.maxDb * 256
                color: Qt.rgba(0, 0, 0, 0.9)
                invertY: true
                radius: root.basic && plainLoader.item ? plainLoader.item.radius : 0
                visible: root.basic && plainLoader.item !== null && plainLoader.item.visible
            }
        }

        // The marks are made only while the scale shows.
        Repeater {
            model: root.showMeterScale ? [{ "label": "10", "db": -3 }, { "label": "20", "db": -13 }]
                                       : []
            delegate: Item {
                objectName: "grMeterScaleMark"
                readonly property real fraction: (modelData.db - root.minDb) / (root.maxDb - root.minDb)
                readonly property real pixelSize: Math.max(1, (root.vertical ? content.height : content.width) * 0.05)
                x: root.vertical ? 0 : content.width * fraction
                y: root.vertical ? content.height * (1 - fraction) : 0
                Rectangle {
                    width: root.vertical ? content.width : 1
                    height: root.vertical ? 1 : content.height
                    color: root.textColour
                }
                Text {
                    text: modelData.label
                    color: root.textColour
                    font.family: fontLoader.name
                    font.pixelSize: parent.pixelSize
                    x: root.vertical ? content.width + 2 : -width / 2
                    y: root.vertical ? -parent.pixelSize / 2 : content.height
                }
            }
        }

        Text {
            objectName: "grMeterLabel"
            text: root.fromWidget("text", "")
            color: root.textColour
            font.family: fontLoader.name
            font.pixelSize: Math.max(1, (root.vertical ? content.width : content.height) * 0.7)
            anchors.horizontalCenter: content.horizontalCenter
            y: content.height + (root.vertical ? 0 : content.width * 0.03)
        }
    }
}
