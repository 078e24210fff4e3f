// The opacity mask draws its source only where the mask is opaque and leaves
// the mask itself drawn; drawn by the OpenGL scene graph, which the software
// backend would silently skip. A hidden flat source (a tint rectangle, a
// meter's cover) gives the same pixels as the same source captured.
import QtQuick
import QtTest
import ZKQml 1.0
import "qrc:/Widgets"

TestCase {
    id: testCase
    name: "OpacityMask"
    when: windowShown
    visible: true
    width: 200
    height: 330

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

    // Side by side, the same picture under the same tint and the same cover:
    // on the left the sources show (and are captured), on the right they are
    // hidden (and drawn straight). The pictures sit at fractional places and
    // the cover ends between pixel rows.
    Rectangle {
        id: pair
        y: 220
        width: 200
        height: 110
        color: "white"

        Repeater {
            model: [true, false]
            delegate: Item {
                id: side
                x: index * 100 + 0.4
                y: 2.3
                width: 60.6
                height: 100.6
                Image {
                    id: sidePicture
                    anchors.fill: parent
                    source: "qrc:/default_btn_off_0"
                    sourceSize: Qt.size(60, 100)
                }
                Rectangle {
                    id: sideTint
                    width: 30
                    height: 50
                    color: "#6633cc66"
                    visible: modelData
                }
                MeterClipItem {
                    id: sideCover
                    anchors.fill: parent
                    minDb: -40 * 256
                    maxDb: 18 * 256
                    currentDb: -11.3 * 256
                    color: Qt.rgba(0, 0, 0, 0.8)
                    visible: modelData
                }
                ZKOpacityMask {
                    anchors.fill: parent
                    source: sideTint
                    maskSource: sidePicture
                }
                ZKOpacityMask {
                    anchors.fill: parent
                    source: sideCover
                    maskSource: sidePicture
                }
            }
        }
    }

    function test_hiddenFlatSourcesLookAsCaptured() {
        waitForRendering(pair)
        var image = grabImage(pair)
        var worst = 0
        var covered = 0
        for (var y = 0; y < 110; ++y) {
            for (var x = 0; x < 100; ++x) {
                var a = image.pixel(x, y)
                var b = image.pixel(x + 100, y)
                worst = Math.max(worst, Math.abs(a.r - b.r), Math.abs(a.g - b.g),
                                 Math.abs(a.b - b.b))
            }
        }
        // Within a step or two of rounding.
        verify(worst <= 3 / 255, "largest difference " + Math.round(worst * 255))
        // And something was drawn: the cover darkens the top of the picture
        // and leaves its lit part (a captured source is stretched over the
        // whole mask, so the tint greens all of the picture).
        verify(image.red(45, 20) < 30, "cover " + image.red(45, 20))
        verify(image.red(45, 90) > 30, "below the cover " + image.red(45, 90))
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
