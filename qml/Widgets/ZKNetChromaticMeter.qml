// A chromatic meter: one lamp in the colour the widget chose for the level, a
// plain rounded rectangle or the widget's picture (recoloured when the
// configuration marks it recolourable), with the label inside.
import QtQuick
import "qrc:/WidgetBase"
import FontFamiliesSingleton 1.0

WidgetBase {
    id: root

    defaultWidthFraction: 0.05
    defaultHeightFraction: 0.05

    function fromWidget(name, fallback) {
        return cppWidget && cppWidget[name] !== undefined ? cppWidget[name] : fallback
    }

    readonly property color meterColor: fromWidget("meterColor", "lightgreen")
    readonly property string imageOnIdentifier: fromWidget("imageOnIdentifier", "default_led_on_0")
    property string imageOnIdentifierPostfix: ""
    readonly property bool hasOnImageSet: imageOnIdentifier !== "_basic"
    readonly property var currentConfig: typeof _application !== "undefined" && _application
                                         ? _application.currentConfig : null
    readonly property bool recolourableOnImage: currentConfig
                                                ? currentConfig.isImageRecolourable(imageOnIdentifier)
                                                : false

    Connections {
        target: root.cppWidget
        ignoreUnknownSignals: true
        function onOnImageChanged() { root.imageOnIdentifierPostfix += ":" }
    }

    QtObject {
        id: fontLoader
        readonly property string name: FontFamilies.of(
            root.fromWidget("textFont", null)
            ? root.cppWidget.textFont.fontURL : "qrc:/lato")
    }

    Item {
        id: content
        objectName: "chromaticContent"
        x: root.contentPositioner.x
        y: root.contentPositioner.y
        width: root.contentPositioner.width
        height: root.contentPositioner.height

        Rectangle {
            objectName: "chromaticLamp"
            anchors.fill: parent
            radius: width * root.fromWidget("meterRadius", 0.1)
            color: root.meterColor
            visible: !root.hasOnImageSet
        }

        Loader {
            anchors.fill: parent
            active: root.hasOnImageSet
            sourceComponent: Item {
                Image {
                    id: picture
                    objectName: "chromaticPicture"
                    anchors.fill: parent
                    source: "image://imageProvider/" + root.imageOnIdentifier + root.imageOnIdentifierPostfix
                    sourceSize: Qt.size(100, 100)
                    visible: !root.recolourableOnImage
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
                Loader {
                    anchors.fill: parent
                    active: root.recolourableOnImage
                    sourceComponent: ShaderEffect {
                        objectName: "chromaticRecolour"
                        property var source: picture
                        property color newColor: root.meterColor
                        property color testColor: root.currentConfig
                                                  ? root.currentConfig.getRecolourableColour(root.imageOnIdentifier)
                                                  : "white"
                        property real range: 0.12
                        fragmentShader: "qrc:/Widgets/Recolour.frag.qsb"
                    }
                }
            }
        }

        Text {
            objectName: "chromaticLabel"
            anchors.fill: parent
            anchors.margins: Math.min(content.width, content.height) * 0.05
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: root.fromWidget("text", "")
            color: root.fromWidget("textColour", "black")
            font.family: fontLoader.name
            font.pixelSize: Math.max(1, Math.min(content.width * 0.3, content.height * 0.3))
            fontSizeMode: Text.Fit
            minimumPixelSize: 1
        }
    }
}
