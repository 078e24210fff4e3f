// A tab button's picture, with the pressed tint laid over its opaque pixels
// only. Rendered at 100 x 100 first and again at the button's size a moment
// (drawn once, under a second) after each resize.
import QtQuick

Item {
    id: picture

    property string identifier: ""
    property bool shown: true
    property bool pressed: false
    property Item tint: null
    readonly property int sizeDelay: Math.floor(Math.random() * 1000)

    onWidthChanged: sizeTimer.restart()
    onHeightChanged: sizeTimer.restart()

    Timer {
        id: sizeTimer
        interval: picture.sizeDelay
        onTriggered: {
            if (picture.width >= 1 && picture.height >= 1)
                image.sourceSize = Qt.size(picture.width, picture.height)
        }
    }

    Image {
        id: image
        objectName: "tabPicture"
        anchors.fill: parent
        source: "image://imageProvider/" + picture.identifier
        sourceSize: Qt.size(100, 100)
        visible: picture.shown
    }

    ZKOpacityMask {
        objectName: "pressedMask"
        anchors.fill: parent
        source: picture.tint
        maskSource: image
        visible: picture.pressed
    }
}
