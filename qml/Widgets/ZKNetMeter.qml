// A bar meter: the bar lit from the bottom up to the level between -40 dB and
// +18 dB (a gradient, or the widget's picture), a dark cover above the level,
// scale marks at +10, 0, -10 and -20 dB and the label below. A horizontal
// meter is the vertical bar turned a quarter clockwise: loud end at the right.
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

    readonly property int minDb: -40
    readonly property int maxDb: 18
    readonly property string imageIdentifier: fromWidget("imageIdentifier", "_basic")
    property string imageIdentifierPostFix: ""
    readonly property bool showMeterScale: fromWidget("showMeterScale", true)
    readonly property string textColour: fromWidget("textColour", "black")
    readonly property string orientation: fromWidget("orientation", "vertical")
    readonly property bool vertical: orientation === "vertical"
    readonly property real orientationRotation: vertical ? 0 : 90
    readonly property real radiusFraction: fromWidget("meterRadius", 0.2)
    readonly property bool norvane: typeof _application !== "undefined" && _application
                                    && _application.norvaneBuild === true
    readonly property bool basic: imageIdentifier === "_basic"

    Connections {
        target: root.cppWidget
        ignoreUnknownSignals: true
        function onImageChanged() {
            if (!root.basic)
                root.imageIdentifierPostFix += ":"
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
        objectName: "meterContent"
        x: root.contentPositioner.x
        y: root.contentPositioner.y
        width: root.contentPositioner.width
        height: root.contentPositioner.height

        // The bar in its own coordinates: top = maxDb.
        Item {
            id: bar
            objectName: "meterBar"
            x: root.vertical ? 0 : content.width
            width: root.vertical ? content.width : content.height
            height: root.vertical ? content.height : content.width
            transformOrigin: Item.TopLeft
            rotation: root.orientationRotation

            Loader {
                id: gradientLoader
                anchors.fill: parent
                active: root.basic
                sourceComponent: Rectangle {
                    objectName: "meterGradient"
                    // Drawn opaque: a blended bar would lie between the covers of
                    // neighbouring meters in the drawing order and keep the scene
                    // graph from drawing all covers (and all labels) in one batch.
                    antialiasing: false
                    border.width: 1
                    border.color: "black"
                    radius: width * root.radiusFraction
                    gradient: root.norvane ? norvaneGradient : standardGradient
                    readonly property real span: root.maxDb - root.minDb
                    Gradient {
                        id: standardGradient
                        GradientStop { position: 0; color: Qt.rgba(1, 0, 0, 1) }
                        GradientStop { position: 2.5 / 58; color: Qt.rgba(1, 0, 0, 1) }
                        GradientStop { position: 4.5 / 58; color: Qt.rgba(1, 165 / 255, 0, 1) }
                        GradientStop { position: 15 / 58; color: Qt.rgba(1, 1, 0, 1) }
                        GradientStop { position: 16 / 58; color: Qt.rgba(0, 1, 0, 1) }
                        GradientStop { position: 58 / 58; color: Qt.rgba(0, 128 / 255, 0, 1) }
                        GradientStop { position: 90 / 58; color: Qt.rgba(0, 100 / 255, 1, 1) }
                    }
                    Gradient {
                        id: norvaneGradient
                        GradientStop { position: 0; color: Qt.rgba(1, 0, 0, 1) }
                        GradientStop { position: 1 - (3 - root.minDb) / (root.maxDb - root.minDb); color: Qt.rgba(1, 1, 0, 1) }
                        GradientStop { position: 1 - (-15 - root.minDb) / (root.maxDb - root.minDb); color: Qt.rgba(0, 1, 0, 1) }
                        GradientStop { position: 1; color: Qt.rgba(0, 0, 1, 1) }
                    }
                }
            }

            Loader {
                id: pictureLoader
                anchors.fill: parent
                active: !root.basic
                sourceComponent: Item {
                    Image {
                        id: picture
                        objectName: "meterPicture"
                        anchors.fill: parent
                        // Drawn by the cover item below, with the cover on it,
                        // in one node that the meters showing this picture share
                        // a draw call with; the image keeps its texture current.
                        opacity: 0
                        source: "image://imageProvider/" + root.imageIdentifier + root.imageIdentifierPostFix
                        sourceSize: Qt.size(100, 100)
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
                        objectName: "meterPictureCover"
                        anchors.fill: parent
                        picture: picture
                        cover: barCover
                    }
                }
            }

            MeterClipItem {
                id: barCover
                objectName: "meterClip"
                anchors.fill: parent
                // The one binding evaluated for every reading: read straight
                // from the widget, not through fromWidget().
                currentDb: root.cppWidget ? Math.round(root.cppWidget.value * 256) : 18 * 256
                minDb: root.minDb * 256
                maxDb: root.maxDb * 256
                color: Qt.rgba(0, 0, 0, 0.8)
                radius: root.basic && gradientLoader.item ? gradientLoader.item.radius : 0
                visible: root.basic && gradientLoader.item !== null && gradientLoader.item.visible
            }
        }

        // The marks are made only while the scale shows.
        Repeater {
            model: root.showMeterScale
                   ? [{ "label": "10", "db": 10 }, { "label": " 0", "db": 0 },
                      { "label": "10", "db": -10 }, { "label": "20", "db": -20 }]
                   : []
            delegate: Item {
                objectName: "meterScaleMark"
                readonly property real fraction: (modelData.db - root.minDb) / (root.maxDb - root.minDb)
                readonly property real pixelSize: Math.max(1, (root.vertical ? content.height : content.width) * 0.03)
                x: root.vertical ? 0 : content.width * fraction
                y: root.vertical ? content.height * (1 - fraction) : 0
                Rectangle {
                    objectName: "meterScaleLine"
                    width: root.vertical ? content.width : 1
                    height: root.vertical ? 1 : content.height
                    color: root.textColour
                }
                Text {
                    objectName: "meterScaleText"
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
            objectName: "meterLabel"
            text: root.fromWidget("text", "")
            color: root.textColour
            font.family: fontLoader.name
            font.pixelSize: Math.max(1, (root.vertical ? content.width : content.height) * 0.7)
            anchors.horizontalCenter: content.horizontalCenter
            y: content.height + (root.vertical ? 0 : content.width * 0.02)
        }
    }
}
