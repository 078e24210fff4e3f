// The opacity mask draws its source only where the mask is opaque and leaves
// the mask itself drawn; drawn by the OpenGL scene graph, which the software
// backend would silently skip.
import QtQuick
import QtTest
import "qrc:/Widgets"

TestCase {
    id: testCase
    name: "OpacityMask"
    when: windowShown
    visible: true
    width: 200
    height: 220

    Rectangle {
        id: backdrop
        width: 200
        height: 100
        color: "white"

        // The tint: translucent red.
        Rectangle {
            id: source
            width: 200
            height: 100
            color: "#80ff0000"
        }
        // The picture: opaque blue on the left half, clear on the right half.
        // A layered item provides its own texture, as an Image does.
        Item {
            id: mask
            width: 200
            height: 100
            layer.enabled: true
            Rectangle {
                width: 100
                height: 100
                color: "#0000ff"
            }
        }
        ZKOpacityMask {
            id: masked
            anchors.fill: parent
            source: source
            maskSource: mask
        }
    }

    // A picture as the widgets use it: an Image, which provides its own texture.
    Rectangle {
        id: pictureBackdrop
        y: 100
        width: 200
        height: 120
        color: "white"

        Rectangle {
            id: pictureTint
            anchors.fill: parent
            color: "#80ff0000"
        }
        Image {
            id: picture
            anchors.fill: parent
            source: "qrc:/default_btn_off_0"
            sourceSize: Qt.size(200, 120)
        }
        ZKOpacityMask {
            anchors.fill: picture
            source: pictureTint
            maskSource: picture
        }
    }

    function near(value, expected) {
        return Math.abs(value - expected) <= 6
    }

    function test_tintsThePictureAndKeepsItDrawn() {
        compare(backdrop.GraphicsInfo.api, GraphicsInfo.OpenGL)
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        // Left: the picture is drawn and the tint lies over it (half red
        // over blue); a hidden picture would give half red over white.
        verify(near(image.red(50, 50), 128), "red " + image.red(50, 50))
        verify(near(image.green(50, 50), 0), "green " + image.green(50, 50))
        verify(near(image.blue(50, 50), 127), "blue " + image.blue(50, 50))
        // Right: the mask is clear, so the white backdrop shows; the tint
        // itself is never drawn in its own place.
        compare(image.red(150, 50), 255)
        compare(image.green(150, 50), 255)
        compare(image.blue(150, 50), 255)
    }

    function test_imagePictureStaysDrawnUnderItsTint() {
        waitForRendering(pictureBackdrop)
        var image = grabImage(pictureBackdrop)
        // The face of the picture (#2B2E33) under half red; a hidden picture
        // would leave half red over white.
        verify(near(image.red(100, 60), 149), "red " + image.red(100, 60))
        verify(near(image.green(100, 60), 23), "green " + image.green(100, 60))
        verify(near(image.blue(100, 60), 25), "blue " + image.blue(100, 60))
        // The picture's transparent corner: neither picture nor tint.
        compare(image.red(1, 1), 255)
        compare(image.green(1, 1), 255)
    }

    function test_withoutTheTintThePictureStays() {
        masked.visible = false
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        compare(image.red(50, 50), 0)
        compare(image.blue(50, 50), 255)
        compare(image.green(150, 50), 255)
        masked.visible = true
    }

    function test_followsItsOpacity() {
        masked.opacity = 0.5
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        // A quarter of red over the blue picture.
        verify(near(image.red(50, 50), 64), "red " + image.red(50, 50))
        verify(near(image.blue(50, 50), 191), "blue " + image.blue(50, 50))
        masked.opacity = 1
    }
}
