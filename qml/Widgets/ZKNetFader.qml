// A fader: the track picture with the knob picture sliding along it, the
// optional scale marks beside it and the caption below. Vertical faders run
// bottom (0) to top (1); horizontal ones are the same artwork turned a
// quarter turn clockwise and run left (0) to right (1). A drag moves the knob
// relative to where it was, finer the further the finger strays sideways.
import QtQuick
import "qrc:/WidgetBase"
import FontFamiliesSingleton 1.0

WidgetBase {
    id: root

    defaultWidthFraction: 0.025
    defaultHeightFraction: 0.3

    readonly property real value: cppWidget ? cppWidget.value : 0
    readonly property string imageBackgroundIdentifier: cppWidget ? cppWidget.imageBackgroundIdentifier
                                                                  : "_default"
    readonly property string imageControlIdentifier: cppWidget ? cppWidget.imageControlIdentifier
                                                               : "_default"
    property string imageBackgroundIdentifierPostfix: ""
    property string imageControlIdentifierPostfix: ""
    readonly property string defaultBgImage: "default_gen_fader_0"
    readonly property string defaultControlImage: "default_fader_control_0"
    readonly property var currentConfig: typeof _application !== "undefined" && _application
                                         ? _application.currentConfig : null
    readonly property bool recolourableControlImage: currentConfig
                                                     ? currentConfig.isImageRecolourable(imageControlIdentifier)
                                                     : false
    readonly property real knobWidthRatio: 1
    readonly property real knobHeightRatio: 0.17
    readonly property bool showFaderScale: cppWidget ? cppWidget.showFaderScale : false
    readonly property string textColour: cppWidget ? cppWidget.textColour : "black"
    readonly property string controlColour: cppWidget ? cppWidget.controlColour : "#04FFC5"
    readonly property string overlayColour: cppWidget ? cppWidget.overlayColour : "#66FFFF00"
    readonly property string orientation: cppWidget ? cppWidget.orientation : "vertical"
    readonly property bool vertical: orientation === "vertical"
    readonly property real orientationRotation: vertical ? 0 : 90

    // Knob placement in the content area (W by H): the knob's top edge for a
    // vertical fader, its right edge for a horizontal one.
    readonly property real contentWidth: faderContent.width
    readonly property real contentHeight: faderContent.height
    readonly property real knobLength: knobHeightRatio * (vertical ? contentHeight : contentWidth)
    readonly property real minPosition: vertical ? contentHeight - knobLength : knobLength
    readonly property real maxPosition: vertical ? 0 : contentWidth
    readonly property real totalRange: minPosition - maxPosition
    readonly property real sliderPixelPosition: minPosition - value * totalRange

    // The picture URL of an id: the built-in default, or the id and its postfix.
    function pictureSource(identifier, postfix, fallback) {
        return "image://imageProvider/" + (identifier === "_default" ? fallback : identifier + postfix)
    }

    Connections {
        target: root.cppWidget
        ignoreUnknownSignals: true
        function onBackgroundImageChanged() { root.imageBackgroundIdentifierPostfix += ":" }
        function onControlImageChanged() { root.imageControlIdentifierPostfix += ":" }
    }

    // Pictures are first asked for small; after the size settles they are
    // asked for again at their size, each view at its own moment.
    readonly property real resizeDelay: 1000 * Math.random()
    onWidthChanged: resizeTimer.restart()
    onHeightChanged: resizeTimer.restart()
    Timer {
        id: resizeTimer
        interval: root.resizeDelay
        repeat: false
        onTriggered: {
            var area = root.parent
            var w = area ? area.width : root.width
            var h = area ? area.height : root.height
            track.sourceSize = root.vertical ? Qt.size(w, h) : Qt.size(h, w)
            knob.sourceSize = Qt.size(Math.max(1, knob.width), Math.max(1, knob.height))
        }
    }

    QtObject {
        id: fontLoader
        readonly property string name: FontFamilies.of(
            root.cppWidget && root.cppWidget.textFont
            ? root.cppWidget.textFont.fontURL : "qrc:/lato")
    }

    Item {
        id: faderContent
        objectName: "faderContent"
        x: root.contentPositioner.x
        y: root.contentPositioner.y
        width: root.contentPositioner.width
        height: root.contentPositioner.height

        Image {
            id: track
            objectName: "faderTrack"
            x: root.vertical ? 0 : root.contentWidth
            y: 0
            width: root.vertical ? root.contentWidth : root.contentHeight
            height: root.vertical ? root.contentHeight : root.contentWidth
            transformOrigin: Item.TopLeft
            rotation: root.orientationRotation
            source: root.pictureSource(root.imageBackgroundIdentifier,
                                       root.imageBackgroundIdentifierPostfix, root.defaultBgImage)
            sourceSize: Qt.size(100, 100)
            smooth: true
        }

        Rectangle {
            id: tint
            anchors.fill: parent
            color: root.overlayColour
            visible: false
        }

        // The pressed tints are made while a press lasts.
        Loader {
            objectName: "faderTrackTint"
            x: track.x
            y: track.y
            width: track.width
            height: track.height
            transformOrigin: Item.TopLeft
            rotation: track.rotation
            active: touchArea.pressed
            sourceComponent: ZKOpacityMask {
                source: tint
                maskSource: track
            }
        }

        Repeater {
            objectName: "faderScale"
            model: root.showFaderScale && root.cppWidget ? root.cppWidget.faderScaleList : null
            delegate: Item {
                id: mark
                objectName: "faderScaleMark"
                required property real ratio
                required property string label
                readonly property real along: root.vertical
                                              ? (root.contentHeight - root.knobLength) * (1 - ratio)
                                                + root.knobLength / 2
                                              : (root.contentWidth - root.knobLength) * ratio
                                                + root.knobLength / 2

                Rectangle {
                    objectName: "faderScaleLine"
                    x: root.vertical ? 0 : mark.along
                    y: root.vertical ? mark.along : 0
                    width: root.vertical ? root.contentWidth : 2
                    height: root.vertical ? 2 : root.contentHeight
                    color: root.textColour
                }
                Text {
                    objectName: "faderScaleLabel"
                    text: mark.label
                    color: root.textColour
                    font.family: fontLoader.name
                    font.pixelSize: Math.max(1, 0.03 * (root.vertical ? root.contentHeight
                                                                      : root.contentWidth))
                    x: root.vertical ? root.contentWidth : mark.along + 1 - width / 2
                    y: root.vertical ? mark.along + 1 - height / 2 : root.contentHeight
                }
            }
        }

        // The knob, its recolour effect and its tint share one box that moves
        // along the track: a move repositions the box alone.
        Item {
            id: knobBox
            objectName: "faderKnobBox"
            x: root.vertical ? 0 : root.sliderPixelPosition
            y: root.vertical ? root.sliderPixelPosition : 0
            width: (root.vertical ? root.contentWidth : root.contentHeight) * root.knobWidthRatio
            height: root.knobLength
            transformOrigin: Item.TopLeft
            rotation: root.orientationRotation

            Image {
                id: knob
                objectName: "faderKnob"
                anchors.fill: parent
                source: root.pictureSource(root.imageControlIdentifier,
                                           root.imageControlIdentifierPostfix, root.defaultControlImage)
                sourceSize: Qt.size(100, 100)
                smooth: true
                visible: !root.recolourableControlImage
            }

            Loader {
                objectName: "faderKnobRecolour"
                anchors.fill: parent
                active: root.recolourableControlImage
                sourceComponent: ShaderEffect {
                    property var source: knob
                    property color newColor: root.controlColour
                    property color testColor: root.currentConfig
                                              ? root.currentConfig.getRecolourableColour(root.imageControlIdentifier)
                                              : "white"
                    property real range: 0.12
                    fragmentShader: "qrc:/Widgets/Recolour.frag.qsb"
                }
            }

            Loader {
                objectName: "faderKnobTint"
                anchors.fill: parent
                active: touchArea.pressed
                sourceComponent: ZKOpacityMask {
                    source: tint
                    maskSource: knob
                }
            }
        }

        MultiPointTouchArea {
            id: touchArea
            objectName: "faderTouch"
            anchors.fill: parent
            mouseEnabled: true
            minimumTouchPoints: 1
            maximumTouchPoints: 1
            readonly property bool pressed: touchPoint.pressed
            // The drag's remembered values: the press point, the last point
            // along the travel and the knob's pixel position. A plain script
            // object, so that a move reads and writes them without going
            // through the item's properties.
            readonly property var drag: ({ pressX: 0, pressY: 0, lastX: 0, lastY: 0,
                                           knobPosition: 0 })
            touchPoints: [
                TouchPoint { id: touchPoint }
            ]
            onPressed: {
                var held = drag
                held.pressX = touchPoint.x
                held.pressY = touchPoint.y
                held.lastX = held.pressX
                held.lastY = held.pressY
                held.knobPosition = root.sliderPixelPosition
            }
            // Runs on every pointer move: each name is looked up once.
            onUpdated: {
                var point = touchPoint
                if (!point.pressed)
                    return
                var view = root
                var widget = view.cppWidget
                var range = view.totalRange
                if (!widget || range === 0)
                    return
                var held = drag
                var step
                var scaling
                if (view.vertical) {
                    var pointY = point.y
                    step = pointY - held.lastY
                    if (step === 0)
                        return
                    scaling = Math.exp(-Math.abs(point.x - held.pressX) / (2 * width))
                    held.lastY = pointY
                } else {
                    var pointX = point.x
                    step = pointX - held.lastX
                    if (step === 0)
                        return
                    scaling = Math.exp(-Math.abs(point.y - held.pressY) / (2 * height))
                    held.lastX = pointX
                }
                var position = held.knobPosition + step * scaling
                widget.value = (view.minPosition - position) / range
                held.knobPosition = view.sliderPixelPosition
            }
        }
    }

    Text {
        objectName: "faderCaption"
        text: root.cppWidget ? root.cppWidget.text : ""
        color: root.textColour
        font.family: fontLoader.name
        font.pixelSize: Math.max(1, 0.7 * (root.vertical ? root.contentWidth : root.contentHeight))
        anchors.horizontalCenter: faderContent.horizontalCenter
        anchors.top: faderContent.bottom
        anchors.topMargin: root.vertical ? 0 : 0.0225 * root.contentWidth
        visible: text.length > 0
    }
}
