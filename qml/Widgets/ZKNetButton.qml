// The item of every console-linked push button. It shows the button's off, on
// or alternate look (a plain rounded rectangle for the image id "_basic", the
// picture otherwise, recoloured where the picture is recolourable), darkens
// the opaque parts of the look while a press is inside it, draws the caption
// and turns touches into the widget's pressed(), released() and clicked(),
// honouring the widget's hold time.
import QtQuick
import QtQuick.Controls
import "qrc:/WidgetBase"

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

    Connections {
        target: zkNetButton.cppWidget
        ignoreUnknownSignals: true
        function onOffImageChanged() { zkNetButton.imageOffIdentifierPostfix += ":" }
        function onOnImageChanged() { zkNetButton.imageOnIdentifierPostfix += ":" }
        function onExitScreensaver() { _application.exitScreensaver() }
    }

    FontLoader {
        id: textFontLoader
        source: zkNetButton.cppWidget && zkNetButton.cppWidget.textFont
                ? zkNetButton.cppWidget.textFont.fontURL : "qrc:/lato"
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
        Repeater {
            model: 3
            delegate: Loader {
                id: look
                required property int index
                readonly property string imageId: index === 2 ? zkNetButton.imageAltIdentifier
                                                  : (index === 1 ? zkNetButton.imageOnIdentifier
                                                                 : zkNetButton.imageOffIdentifier)
                readonly property string postfix: index === 2 ? zkNetButton.imageAltIdentifierPostfix
                                                  : (index === 1 ? zkNetButton.imageOnIdentifierPostfix
                                                                 : zkNetButton.imageOffIdentifierPostfix)
                readonly property string colour: index === 2 ? zkNetButton.altColour
                                                 : (index === 1 ? zkNetButton.onColour
                                                                : zkNetButton.offColour)
                readonly property bool shown: zkNetButton.shownState === index
                readonly property bool isRecolourable: zkNetButton.recolourable(imageId)

                objectName: "imageLayer" + index
                x: 0
                y: 0
                width: face.width
                height: face.height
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
                        onTriggered: picture.sourceSize = Qt.size(layerContent.width,
                                                                  layerContent.height)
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
                            property color testColor: zkNetButton.testColour(look.imageId)
                            property real range: 0.12
                            fragmentShader: "qrc:/Widgets/Recolour.frag.qsb"
                        }
                    }
                    // Black at 20 %: drawn only through the picture's alpha.
                    Rectangle {
                        id: tint
                        anchors.fill: parent
                        color: "#33000000"
                        visible: false
                    }
                    ZKOpacityMask {
                        objectName: "pressTint"
                        anchors.fill: parent
                        source: tint
                        maskSource: picture
                        visible: look.shown && zkNetButton.pressedInside
                    }
                }
            }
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
