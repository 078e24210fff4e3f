// The item of every console-linked push button. It shows the button's off, on
// or alternate look (a plain rounded rectangle for the image id "_basic", the
// picture otherwise, recoloured where the picture is recolourable), darkens
// the opaque parts of the look while a press is inside it, draws the caption
// and turns touches into the widget's pressed(), released() and clicked(),
// honouring the widget's hold time.
import QtQuick
import QtQuick.Controls
import "qrc:/WidgetBase"
import FontFamiliesSingleton 1.0

WidgetBase {
    id: zkNetButton
    objectName: "zkNetButton"
    defaultWidthFraction: 0.1
    defaultHeightFraction: 0.1

    readonly property bool value: cppWidget ? cppWidget.value > 0.5 : false
    readonly property bool altValue: cppWidget ? cppWidget.altValue : false
    readonly property string onColour: cppWidget ? cppWidget.onColour : ""
    readonly property string offColour: cppWidget ? cppWidget.offColour : "#D7D6D5"
    readonly property string altColour: cppWidget ? cppWidget.altColour : "#D7D6D5"
    readonly property string imageOffIdentifier: cppWidget ? cppWidget.imageOffIdentifier
                                                           : "default_btn_off_0"
    readonly property string imageOnIdentifier: cppWidget ? cppWidget.imageOnIdentifier
                                                          : "default_btn_on_0"
    readonly property string imageAltIdentifier: cppWidget ? cppWidget.imageAltIdentifier
                                                           : "default_btn_on_0"
    readonly property real cornerRadius: cppWidget ? cppWidget.cornerRadius : 0.1
    readonly property int holdTime: cppWidget ? cppWidget.holdTime : 0
    property string imageOffIdentifierPostfix: ""
    property string imageOnIdentifierPostfix: ""
    property string imageAltIdentifierPostfix: ""

    // The state shown: 2 alternate, 1 on, 0 off.
    readonly property int shownState: altValue ? 2 : (value ? 1 : 0)
    readonly property string shownImage: shownState === 2 ? imageAltIdentifier
                                         : (shownState === 1 ? imageOnIdentifier
                                                             : imageOffIdentifier)
    readonly property string shownColour: shownState === 2 ? altColour
                                          : (shownState === 1 ? onColour : offColour)
    readonly property bool pressedInside: inputArea.pressed && inputArea.containsMouse
    readonly property bool holdTimeActive: cppWidget !== null && !cppWidget.ignoreHoldTime
                                           && holdTime > 0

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
        property bool pressed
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
                // Black at 20 %, drawn only through the picture's alpha; made
                // only while a press is inside the shown look.
                Loader {
                    objectName: "pressTint"
                    anchors.fill: parent
                    active: look.shown && look.pressed
                    sourceComponent: Component {
                        Item {
                            Rectangle {
                                id: tint
                                anchors.fill: parent
                                color: "#33000000"
                                visible: false
                            }
                            ZKOpacityMask {
                                anchors.fill: parent
                                source: tint
                                maskSource: picture
                            }
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: zkNetButton.cppWidget
        ignoreUnknownSignals: true
        function onOffImageChanged() { zkNetButton.imageOffIdentifierPostfix += ":" }
        function onOnImageChanged() { zkNetButton.imageOnIdentifierPostfix += ":" }
        function onExitScreensaver() { _application.exitScreensaver() }
    }

    QtObject {
        id: textFontLoader
        readonly property string name: FontFamilies.of(
            zkNetButton.cppWidget && zkNetButton.cppWidget.textFont
            ? zkNetButton.cppWidget.textFont.fontURL : "qrc:/lato")
    }

    Item {
        id: face
        objectName: "buttonFace"
        x: zkNetButton.contentPositioner.x
        y: zkNetButton.contentPositioner.y
        width: zkNetButton.contentPositioner.width
        height: zkNetButton.contentPositioner.height

        Rectangle {
            objectName: "plainFace"
            anchors.fill: parent
            radius: zkNetButton.cornerRadius * width
            color: zkNetButton.shownColour
            visible: zkNetButton.shownImage === "_basic"
        }
        // One layer per look whose image id is not "_basic": the picture,
        // recoloured where it can be, and the press tint over its opaque parts.
        Look {
            objectName: "imageLayer0"
            anchors.fill: parent
            imageId: zkNetButton.imageOffIdentifier
            postfix: zkNetButton.imageOffIdentifierPostfix
            colour: zkNetButton.offColour
            shown: zkNetButton.shownState === 0
            isRecolourable: zkNetButton.recolourable(imageId)
            testColour: isRecolourable ? zkNetButton.testColour(imageId) : "#FFFFFF"
            pressed: zkNetButton.pressedInside
            sizeSource: face
        }
        Look {
            objectName: "imageLayer1"
            anchors.fill: parent
            imageId: zkNetButton.imageOnIdentifier
            postfix: zkNetButton.imageOnIdentifierPostfix
            colour: zkNetButton.onColour
            shown: zkNetButton.shownState === 1
            isRecolourable: zkNetButton.recolourable(imageId)
            testColour: isRecolourable ? zkNetButton.testColour(imageId) : "#FFFFFF"
            pressed: zkNetButton.pressedInside
            sizeSource: face
        }
        Look {
            objectName: "imageLayer2"
            anchors.fill: parent
            imageId: zkNetButton.imageAltIdentifier
            postfix: zkNetButton.imageAltIdentifierPostfix
            colour: zkNetButton.altColour
            shown: zkNetButton.shownState === 2
            isRecolourable: zkNetButton.recolourable(imageId)
            testColour: isRecolourable ? zkNetButton.testColour(imageId) : "#FFFFFF"
            pressed: zkNetButton.pressedInside
            sizeSource: face
        }
        // The press tint of a plain face (a picture has its own, masked).
        Rectangle {
            objectName: "pressOverlay"
            anchors.fill: parent
            color: "#33000000"
            radius: zkNetButton.cornerRadius * width
            visible: zkNetButton.pressedInside && zkNetButton.shownImage === "_basic"
        }
        Text {
            objectName: "caption"
            anchors.fill: parent
            anchors.margins: 0.05 * Math.min(face.width, face.height)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: zkNetButton.cppWidget ? zkNetButton.cppWidget.text : ""
            color: zkNetButton.cppWidget ? zkNetButton.cppWidget.textColour : "black"
            font.family: textFontLoader.name
            font.pixelSize: Math.max(1, Math.min(0.3 * face.width, 0.3 * face.height))
            fontSizeMode: Text.Fit
            minimumPixelSize: 1
        }
        Timer {
            id: holdTimer
            objectName: "holdTimer"
            interval: Math.max(1, zkNetButton.holdTime)
            onTriggered: {
                zkNetButton.cppWidget.pressed()
                zkNetButton.cppWidget.clicked()
            }
        }
        MouseArea {
            id: inputArea
            objectName: "buttonInput"
            anchors.fill: parent
            onPressed: {
                if (!zkNetButton.cppWidget)
                    return
                if (zkNetButton.holdTimeActive)
                    holdTimer.restart()
                else
                    zkNetButton.cppWidget.pressed()
            }
            onContainsMouseChanged: {
                if (!containsMouse)
                    holdTimer.stop()
            }
            onReleased: function (mouse) {
                holdTimer.stop()
                if (!zkNetButton.cppWidget)
                    return
                zkNetButton.cppWidget.released()
                var inside = mouse.x >= 0 && mouse.y >= 0 && mouse.x < width && mouse.y < height
                if (inside && !zkNetButton.holdTimeActive)
                    zkNetButton.cppWidget.clicked()
            }
            onCanceled: holdTimer.stop()
        }
    }
}
