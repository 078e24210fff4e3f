// The item of every LED indicator: a lamp in the off or on look (a plain
// rounded rectangle for the image id "_basic", the picture otherwise,
// recoloured where the picture is recolourable), or the alternate look, with
// the caption below the lamp. An LED takes no input.
import QtQuick
import QtQuick.Controls
import "qrc:/WidgetBase"

WidgetBase {
    id: zkNetLed
    objectName: "zkNetLed"
    defaultWidthFraction: 0.05
    defaultHeightFraction: 0.05

    readonly property bool value: cppWidget ? cppWidget.value > 0.5 : false
    readonly property bool altValue: cppWidget ? cppWidget.altValue : false
    readonly property string onColour: cppWidget ? cppWidget.onColour : ""
    readonly property string offColour: cppWidget ? cppWidget.offColour : "#D7D6D5"
    readonly property string altColour: cppWidget ? cppWidget.altColour : "#D7D6D5"
    readonly property string imageOffIdentifier: cppWidget ? cppWidget.imageOffIdentifier
                                                           : "default_led_off_0"
    readonly property string imageOnIdentifier: cppWidget ? cppWidget.imageOnIdentifier
                                                          : "default_led_on_0"
    readonly property string imageAltIdentifier: cppWidget ? cppWidget.imageAltIdentifier
                                                           : "default_led_on_0"
    property string imageOffIdentifierPostfix: ""
    property string imageOnIdentifierPostfix: ""
    property string imageAltIdentifierPostfix: ""
    readonly property bool hasOnImageSet: imageOnIdentifier !== "_basic"
    readonly property bool hasOffImageSet: imageOffIdentifier !== "_basic"
    readonly property bool hasAltImageSet: imageAltIdentifier !== "_basic"
    readonly property bool recolourableOnImage: recolourable(imageOnIdentifier)
    readonly property bool recolourableOffImage: recolourable(imageOffIdentifier)
    readonly property bool recolourableAltImage: recolourable(imageAltIdentifier)
    // The look shown: 2 alternate, 1 on, 0 off.
    readonly property int shownState: altValue ? 2 : (value ? 1 : 0)

    function recolourable(id) {
        return _application && _application.currentConfig
                ? _application.currentConfig.isImageRecolourable(id) : false
    }
    function testColour(id) {
        return _application && _application.currentConfig
                ? _application.currentConfig.getRecolourableColour(id) : "#FFFFFF"
    }

    Connections {
        target: zkNetLed.cppWidget
        ignoreUnknownSignals: true
        function onOffImageChanged() { zkNetLed.imageOffIdentifierPostfix += ":" }
        function onOnImageChanged() { zkNetLed.imageOnIdentifierPostfix += ":" }
    }

    FontLoader {
        id: textFontLoader
        source: zkNetLed.cppWidget && zkNetLed.cppWidget.textFont
                ? zkNetLed.cppWidget.textFont.fontURL : "qrc:/lato"
    }

    Item {
        id: lamp
        objectName: "lamp"
        x: zkNetLed.contentPositioner.x
        y: zkNetLed.contentPositioner.y
        width: zkNetLed.contentPositioner.width
        height: zkNetLed.contentPositioner.height

        Rectangle {
            objectName: "plainLamp"
            anchors.fill: parent
            radius: (zkNetLed.cppWidget ? zkNetLed.cppWidget.cornerRadius : 0.1) * width
            color: zkNetLed.altValue ? zkNetLed.altColour
                                     : (zkNetLed.value ? zkNetLed.onColour : zkNetLed.offColour)
            visible: zkNetLed.altValue ? !zkNetLed.hasAltImageSet
                                       : (zkNetLed.value ? !zkNetLed.hasOnImageSet
                                                         : !zkNetLed.hasOffImageSet)
        }
        Repeater {
            model: 3
            delegate: Loader {
                id: look
                required property int index
                readonly property string imageId: index === 2 ? zkNetLed.imageAltIdentifier
                                                  : (index === 1 ? zkNetLed.imageOnIdentifier
                                                                 : zkNetLed.imageOffIdentifier)
                readonly property string postfix: index === 2 ? zkNetLed.imageAltIdentifierPostfix
                                                  : (index === 1 ? zkNetLed.imageOnIdentifierPostfix
                                                                 : zkNetLed.imageOffIdentifierPostfix)
                readonly property string colour: index === 2 ? zkNetLed.altColour
                                                 : (index === 1 ? zkNetLed.onColour
                                                                : zkNetLed.offColour)
                readonly property bool isRecolourable: index === 2 ? zkNetLed.recolourableAltImage
                                                       : (index === 1 ? zkNetLed.recolourableOnImage
                                                                      : zkNetLed.recolourableOffImage)
                readonly property bool shown: zkNetLed.shownState === index

                objectName: "imageLayer" + index
                x: 0
                y: 0
                width: lamp.width
                height: lamp.height
                active: imageId !== "_basic"
                sourceComponent: Item {
                    id: layerContent
                    readonly property real renderDelay: 1000 * Math.random()
                    anchors.fill: parent
                    onWidthChanged: resizeTimer.restart()
                    onHeightChanged: resizeTimer.restart()

                    Timer {
                        id: resizeTimer
                        interval: layerContent.renderDelay
                        onTriggered: picture.sourceSize = Qt.size(zkNetLed.width, zkNetLed.height)
                    }
                    Image {
                        id: picture
                        objectName: "picture"
                        anchors.fill: parent
                        source: "image://imageProvider/" + look.imageId + look.postfix
                        sourceSize: Qt.size(100, 100)
                        visible: look.shown && !look.isRecolourable
                    }
                    Loader {
                        objectName: "recolour"
                        anchors.fill: parent
                        active: look.isRecolourable
                        visible: look.shown
                        sourceComponent: ShaderEffect {
                            property variant source: picture
                            property color newColor: look.colour
                            property color testColor: zkNetLed.testColour(look.imageId)
                            property real range: 0.12
                            fragmentShader: "qrc:/Widgets/Recolour.frag.qsb"
                        }
                    }
                }
            }
        }
    }
    Text {
        objectName: "caption"
        anchors.horizontalCenter: lamp.horizontalCenter
        anchors.top: lamp.bottom
        text: zkNetLed.cppWidget ? zkNetLed.cppWidget.text : ""
        color: zkNetLed.cppWidget ? zkNetLed.cppWidget.textColour : "black"
        font.family: textFontLoader.name
        font.pixelSize: Math.max(1, Math.min(0.3 * lamp.width, 0.3 * lamp.height))
    }
}
