// The item of every LED indicator: a lamp in the off or on look (a plain
// rounded rectangle for the image id "_basic", the picture otherwise,
// recoloured where the picture is recolourable), or the alternate look, with
// the caption below the lamp. An LED takes no input.
import QtQuick
import QtQuick.Controls
import "qrc:/WidgetBase"
import FontFamiliesSingleton 1.0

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

    // The layer of one look, given its state's picture and colour, whether the
    // picture is recoloured and whether it is the state shown; its picture is
    // rendered again at the size of sizeSource a while after a resize. A layer
    // is made the first time its state is shown and kept from then on, so a
    // state never shown costs nothing. (Inside an inline component a Loader's
    // component is written out as a Component.)
    component Look: Loader {
        id: look
        property string imageId
        property string postfix
        property string colour
        property bool shown
        property bool isRecolourable
        property color testColour
        property Item sizeSource

        // Set once the state has been shown (it stays set).
        property bool made: false
        // The picture's first source size: 100 x 100 for a layer made with
        // the item; a layer made later starts at the size the item's other
        // layers have long been rendered at again.
        property size firstSourceSize: Qt.size(100, 100)

        active: made && imageId !== "_basic"
        Component.onCompleted: made = shown
        onShownChanged: {
            if (!shown || made)
                return
            if (sizeSource.width > 0 && sizeSource.height > 0)
                firstSourceSize = Qt.size(sizeSource.width, sizeSource.height)
            made = true
        }
        sourceComponent: Component {
            Item {
                id: layerContent
                readonly property real renderDelay: 1000 * Math.random()
                onWidthChanged: resizeTimer.restart()
                onHeightChanged: resizeTimer.restart()

                Timer {
                    id: resizeTimer
                    interval: layerContent.renderDelay
                    onTriggered: picture.sourceSize = Qt.size(look.sizeSource.width,
                                                              look.sizeSource.height)
                }
                Image {
                    id: picture
                    objectName: "picture"
                    anchors.fill: parent
                    source: "image://imageProvider/" + look.imageId + look.postfix
                    sourceSize: look.firstSourceSize
                    visible: look.shown && !look.isRecolourable
                }
                Loader {
                    objectName: "recolour"
                    anchors.fill: parent
                    active: look.isRecolourable
                    visible: look.shown
                    sourceComponent: Component {
                        ShaderEffect {
                            property variant source: picture
                            property color newColor: look.colour
                            property color testColor: look.testColour
                            property real range: 0.12
                            fragmentShader: "qrc:/Widgets/Recolour.frag.qsb"
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: zkNetLed.cppWidget
        ignoreUnknownSignals: true
        function onOffImageChanged() { zkNetLed.imageOffIdentifierPostfix += ":" }
        function onOnImageChanged() { zkNetLed.imageOnIdentifierPostfix += ":" }
    }

    QtObject {
        id: textFontLoader
        readonly property string name: FontFamilies.of(
            zkNetLed.cppWidget && zkNetLed.cppWidget.textFont
            ? zkNetLed.cppWidget.textFont.fontURL : "qrc:/lato")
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
        Look {
            objectName: "imageLayer0"
            anchors.fill: parent
            imageId: zkNetLed.imageOffIdentifier
            postfix: zkNetLed.imageOffIdentifierPostfix
            colour: zkNetLed.offColour
            shown: zkNetLed.shownState === 0
            isRecolourable: zkNetLed.recolourableOffImage
            testColour: isRecolourable ? zkNetLed.testColour(imageId) : "#FFFFFF"
            sizeSource: zkNetLed
        }
        Look {
            objectName: "imageLayer1"
            anchors.fill: parent
            imageId: zkNetLed.imageOnIdentifier
            postfix: zkNetLed.imageOnIdentifierPostfix
            colour: zkNetLed.onColour
            shown: zkNetLed.shownState === 1
            isRecolourable: zkNetLed.recolourableOnImage
            testColour: isRecolourable ? zkNetLed.testColour(imageId) : "#FFFFFF"
            sizeSource: zkNetLed
        }
        Look {
            objectName: "imageLayer2"
            anchors.fill: parent
            imageId: zkNetLed.imageAltIdentifier
            postfix: zkNetLed.imageAltIdentifierPostfix
            colour: zkNetLed.altColour
            shown: zkNetLed.shownState === 2
            isRecolourable: zkNetLed.recolourableAltImage
            testColour: isRecolourable ? zkNetLed.testColour(imageId) : "#FFFFFF"
            sizeSource: zkNetLed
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
