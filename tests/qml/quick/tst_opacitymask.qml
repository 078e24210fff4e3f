// The opacity mask draws its source only where the mask is opaque and leaves
// the mask itself drawn; drawn by the OpenGL scene graph, which the software
// backend would silently skip. A hidden flat source (a tint rectangle, a
// meter's cover) gives the same pixels as the same source captured, and a
// meter's picture drawn with its cover in one node (MeterCoverItem) the same
// pixels as the picture, a tint and the mask over it drawn one by one.
import QtQuick
import QtTest
import ZKQml 1.0
import "qrc:/Widgets"
import SurfexTest 1.0

TestCase {
    id: testCase
    name: "OpacityMask"
    when: windowShown
    visible: true
    width: 400
    height: 450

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

    // Side by side, for each case: on the left the picture drawn, a tint
    // rectangle over it and the cover through the opacity mask; on the right
    // the same in one MeterCoverItem over a picture that does not draw itself.
    // Placed at fractional places, the cover ending between pixel rows.
    readonly property var coverCases: [
        { "db": -11.3, "invert": false, "tint": "transparent", "opacity": 1, "height": 100.6 },
        { "db": 9.71, "invert": false, "tint": "transparent", "opacity": 0.6, "height": 93.3 },
        { "db": -3.4, "invert": true, "tint": "transparent", "opacity": 1, "height": 100.6 },
        { "db": -30.2, "invert": true, "tint": "#cc000000", "opacity": 1, "height": 88.2 },
        { "db": 17.9, "invert": false, "tint": "#66ff8000", "opacity": 0.8, "height": 100.6 }
    ]
    property string coverPicture: "qrc:/default_btn_off_0"

    Rectangle {
        id: coverPairs
        y: 330
        width: 400
        height: 120
        color: "white"

        Repeater {
            id: coverCaseRepeater
            model: testCase.coverCases.length * 2
            delegate: Item {
                readonly property var params: testCase.coverCases[Math.floor(index / 2)]
                readonly property bool layered: index % 2 === 0
                x: Math.floor(index / 2) * 80 + (layered ? 0 : 40) + 0.4
                y: 2.3
                width: 30.6
                height: params.height
                opacity: params.opacity
                Image {
                    id: casePicture
                    anchors.fill: parent
                    source: testCase.coverPicture
                    sourceSize: Qt.size(30, 100)
                    opacity: layered ? 1 : 0
                }
                Rectangle {
                    anchors.fill: parent
                    color: params.tint
                    visible: layered
                }
                MeterClipItem {
                    id: caseCover
                    anchors.fill: parent
                    minDb: -40 * 256
                    maxDb: 18 * 256
                    currentDb: params.db * 256
                    invertY: params.invert
                    color: Qt.rgba(0, 0, 0, 0.8)
                    visible: false
                }
                ZKOpacityMask {
                    anchors.fill: parent
                    source: caseCover
                    maskSource: casePicture
                    visible: layered
                }
                MeterCoverItem {
                    anchors.fill: parent
                    picture: casePicture
                    cover: caseCover
                    tint: params.tint
                    visible: !layered
                }
            }
        }
    }

    // The largest step of a channel between each case's two sides.
    function coverPairsDifference(image) {
        var worst = 0
        for (var c = 0; c < coverCases.length; ++c) {
            for (var y = 0; y < 120; ++y) {
                for (var x = 0; x < 40; ++x) {
                    var a = image.pixel(c * 80 + x, y)
                    var b = image.pixel(c * 80 + 40 + x, y)
                    worst = Math.max(worst, Math.abs(a.r - b.r), Math.abs(a.g - b.g),
                                     Math.abs(a.b - b.b))
                }
            }
        }
        return Math.round(worst * 255)
    }

    function test_meterCoverLooksAsLayered() {
        waitForRendering(coverPairs)
        var image = grabImage(coverPairs)
        image.save(TestObjects.screenshotDir() + "/opacitymask-metercover.png")
        var worst = coverPairsDifference(image)
        verify(worst <= 3, "largest difference " + worst)
        // The cover darkens the first case's picture above its level and
        // leaves it lit below (the face is #2B2E33; a fifth of it above).
        var right = 40 + 15
        verify(image.red(right, 20) < 15, "cover " + image.red(right, 20))
        verify(image.red(right, 80) > 35, "below the cover " + image.red(right, 80))
    }

    function test_meterCoverFollowsThePicture() {
        // A new picture, then a new size of it (a view re-rasterises its
        // picture at its size): each side shows it at once.
        coverPicture = "qrc:/default_led_on_0"
        waitForRendering(coverPairs)
        wait(100)
        var image = grabImage(coverPairs)
        image.save(TestObjects.screenshotDir() + "/opacitymask-metercover-new-picture.png")
        var worst = coverPairsDifference(image)
        for (var i = 0; i < coverCaseRepeater.count; ++i)
            coverCaseRepeater.itemAt(i).children[0].sourceSize = Qt.size(31, 101)
        waitForRendering(coverPairs)
        wait(100)
        image = grabImage(coverPairs)
        var resized = coverPairsDifference(image)
        coverPicture = "qrc:/default_btn_off_0"
        verify(worst <= 3, "largest difference with a new picture " + worst)
        verify(resized <= 3, "largest difference with a new size " + resized)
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
