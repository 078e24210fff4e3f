// The opacity mask draws its source only where the mask is opaque; drawn by
// the OpenGL scene graph, which the software backend would silently skip.
import QtQuick
import QtTest
import "qrc:/Widgets"

TestCase {
    id: testCase
    name: "OpacityMask"
    when: windowShown
    visible: true
    width: 200
    height: 100

    Rectangle {
        id: backdrop
        width: 200
        height: 100
        color: "white"

        Rectangle {
            id: source
            width: 200
            height: 100
            color: "#ff0000"
        }
        // Opaque on the left half, clear on the right half.
        Item {
            id: mask
            width: 200
            height: 100
            Rectangle {
                width: 100
                height: 100
                color: "black"
            }
        }
        ZKOpacityMask {
            id: masked
            anchors.fill: parent
            source: source
            maskSource: mask
        }
    }

    function test_masksBySourceAlpha() {
        compare(backdrop.GraphicsInfo.api, GraphicsInfo.OpenGL)
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        // Left: the source shows through the opaque mask.
        compare(image.red(50, 50), 255)
        compare(image.green(50, 50), 0)
        // Right: the mask is clear, so the white backdrop shows, and the
        // source item itself is hidden.
        compare(image.red(150, 50), 255)
        compare(image.green(150, 50), 255)
        compare(image.blue(150, 50), 255)
    }

    function test_followsItsOpacity() {
        masked.opacity = 0.5
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        // Half of the red over white.
        verify(Math.abs(image.green(50, 50) - 128) < 8, "green " + image.green(50, 50))
        compare(image.red(50, 50), 255)
        masked.opacity = 1
    }
}
