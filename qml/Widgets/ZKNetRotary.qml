// A rotary knob: the background picture with the pointer picture turned from
// -135 degrees (0) to +135 degrees (1), and the caption below. Dragging right
// or up turns it clockwise, one degree a pixel; the knob never jumps to the
// finger.
import QtQuick
import "qrc:/WidgetBase"
import FontFamiliesSingleton 1.0

WidgetBase {
    id: root

    defaultWidthFraction: 0.1
    defaultHeightFraction: 0.1

    // A widget property, or the fallback where the widget has none (no
    // widget, or a rotary class that does not offer it).
    function fromWidget(name, fallback) {
        return cppWidget && cppWidget[name] !== undefined ? cppWidget[name] : fallback
    }

    readonly property real value: fromWidget("value", 0)
    readonly property string imageBackgroundIdentifier: fromWidget("imageBackgroundIdentifier", "_default")
    readonly property string imageControlIdentifier: fromWidget("imageControlIdentifier", "_default")
    property string imageBackgroundIdentifierPostfix: ""
    property string imageControlIdentifierPostfix: ""
    readonly property string defaultBgImage: "default_gen_rotary_0"
    readonly property string defaultControlImage: "default_rotary_pointer_0"
    readonly property var currentConfig: typeof _application !== "undefined" && _application
                                         ? _application.currentConfig : null
    readonly property bool recolourableControlImage: currentConfig
                                                     ? currentConfig.isImageRecolourable(imageControlIdentifier)
                                                     : false
    readonly property real minRotation: -135.0
    readonly property real maxRotation: 135.0
    readonly property real totalRotation: 270
    readonly property real potRotation: value * totalRotation + minRotation
    readonly property string controlColour: fromWidget("controlColour", "#04FFC5")
    readonly property string overlayColour: fromWidget("overlayColour", "#66FFFF00")
    readonly property string textColour: fromWidget("textColour", "black")

    function pictureSource(identifier, postfix, fallback) {
        return "image://imageProvider/" + (identifier === "_default" ? fallback : identifier + postfix)
                + ":preserveAspectFit"
    }

    Connections {
        target: root.cppWidget
        ignoreUnknownSignals: true
        function onBackgroundImageChanged() { root.imageBackgroundIdentifierPostfix += ":" }
        function onControlImageChanged() { root.imageControlIdentifierPostfix += ":" }
    }

    readonly property real resizeDelay: 1000 * Math.random()
    onWidthChanged: resizeTimer.restart()
    onHeightChanged: resizeTimer.restart()
    Timer {
        id: resizeTimer
        interval: root.resizeDelay
        repeat: false
        onTriggered: {
            var area = root.parent
            var size = area ? Qt.size(area.width, area.height) : Qt.size(root.width, root.height)
            background.sourceSize = size
            pointer.sourceSize = size
        }
    }

    QtObject {
        id: fontLoader
        readonly property string name: FontFamilies.of(
            root.fromWidget("textFont", null)
            ? root.cppWidget.textFont.fontURL : "qrc:/lato")
    }

    Item {
        id: rotaryContent
        objectName: "rotaryContent"
        x: root.contentPositioner.x
        y: root.contentPositioner.y
        width: root.contentPositioner.width
        height: root.contentPositioner.height

        Image {
            id: background
            objectName: "rotaryBackground"
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            source: root.pictureSource(root.imageBackgroundIdentifier,
                                       root.imageBackgroundIdentifierPostfix, root.defaultBgImage)
            sourceSize: Qt.size(100, 100)
            smooth: true
        }

        Image {
            id: pointer
            objectName: "rotaryPointer"
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            source: root.pictureSource(root.imageControlIdentifier,
                                       root.imageControlIdentifierPostfix, root.defaultControlImage)
            sourceSize: Qt.size(100, 100)
            smooth: true
            rotation: root.potRotation
            visible: !root.recolourableControlImage
        }

        Loader {
            objectName: "rotaryPointerRecolour"
            width: pointer.paintedWidth
            height: pointer.paintedHeight
            anchors.centerIn: pointer
            rotation: root.potRotation
            active: root.recolourableControlImage
            sourceComponent: ShaderEffect {
                property var source: pointer
                property color newColor: root.controlColour
                property color testColor: root.currentConfig
                                          ? root.currentConfig.getRecolourableColour(root.imageControlIdentifier)
                                          : "white"
                property real range: 0.12
                fragmentShader: "qrc:/Widgets/Recolour.frag.qsb"
            }
        }

        Rectangle {
            id: tint
            anchors.fill: parent
            color: root.overlayColour
            visible: false
        }

        // The pressed tint is made while a press lasts.
        Loader {
            objectName: "rotaryTint"
            readonly property real side: Math.min(pointer.width, pointer.height)
            width: side
            height: side
            anchors.centerIn: pointer
            rotation: root.potRotation
            active: mouseArea.pressed
            sourceComponent: ZKOpacityMask {
                source: tint
                maskSource: pointer
            }
        }

        MouseArea {
            id: mouseArea
            objectName: "rotaryTouch"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            property int pressX: 0
            property int pressY: 0
            property real pressRotation: 0
            onPressed: function (mouse) {
                pressX = Math.round(mouse.x)
                pressY = Math.round(mouse.y)
                pressRotation = root.potRotation
            }
            onPositionChanged: function (mouse) {
                if (!pressed || root.fromWidget("value", undefined) === undefined)
                    return
                var dx = Math.round(mouse.x) - pressX
                var dy = Math.round(mouse.y) - pressY
                if (Math.abs(dx) <= 1 && Math.abs(dy) <= 1)
                    return
                var angle = Math.max(root.minRotation,
                                     Math.min(root.maxRotation, pressRotation + dx - dy))
                root.cppWidget.value = (angle - root.minRotation) / root.totalRotation
            }
        }
    }

    Text {
        objectName: "rotaryCaption"
        text: root.fromWidget("text", "")
        color: root.textColour
        font.family: fontLoader.name
        font.pixelSize: Math.max(1, 0.2 * rotaryContent.width)
        anchors.horizontalCenter: rotaryContent.horizontalCenter
        anchors.top: rotaryContent.bottom
        visible: text.length > 0
    }
}
