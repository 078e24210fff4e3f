// A picture of the source selector views: first rendered at 100 x 100, then,
// a random moment (under one second) after each change of its size, again at
// its current size, so that many widgets resized together do not all render
// at once.
import QtQuick

Image {
    id: image
    sourceSize: Qt.size(100, 100)
    fillMode: Image.Stretch

    function restartRender() {
        renderTimer.restart()
    }

    onWidthChanged: restartRender()
    onHeightChanged: restartRender()

    Timer {
        id: renderTimer
        interval: 1000 * Math.random()
        repeat: false
        onTriggered: {
            if (image.width > 0 && image.height > 0)
                image.sourceSize = Qt.size(Math.ceil(image.width), Math.ceil(image.height))
        }
    }
}
