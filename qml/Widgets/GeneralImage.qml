// One picture at the widget's opacity: stretched over the content area, or
// letterboxed to the picture's own aspect ratio; a recolourable picture is
// repainted in the widget's colour over the whole widget.
import QtQuick
import "qrc:/WidgetBase"

WidgetBase {
    id: root
    defaultWidthFraction: 0.2
    defaultHeightFraction: 0.2

    // One ":" more at every change of the picture behind the id: a new URL,
    // so the picture is fetched again instead of taken from the cache.
    property string imageIdentifierPostFix: ""
    readonly property string imageIdentifier: cppWidget ? cppWidget.imageIdentifier : "_default"
    property bool recolourableImage: false
    readonly property real imageOpacity: cppWidget ? cppWidget.opacity : 1
    readonly property bool useRatio: cppWidget ? cppWidget.useImageAspectRatio : false
    // Height over width of the picture, negative when there is none.
    readonly property real aspectRatio: useRatio && typeof _imageProvider !== "undefined"
                                        && _imageProvider
                                        ? _imageProvider.aspectRatioProvider.getImageAspectRatio(
                                              imageIdentifier + imageIdentifierPostFix)
                                        : -1
    readonly property rect imageRect: placeImage(contentPositioner.width,
                                                 contentPositioner.height, aspectRatio)
    // Drawn once: the views of a page re-render at different moments.
    readonly property int sizeDelay: Math.floor(Math.random() * 1000)

    function placeImage(w, h, a) {
        if (!useRatio || !(a > 0))
            return Qt.rect(0, 0, w, h)
        if (a * w > h)
            return Qt.rect((w - h / a) / 2, 0, h / a, h)
        return Qt.rect(0, (h - w * a) / 2, w, w * a)
    }

    function updateRecolourable() {
        var config = typeof _application !== "undefined" && _application
                ? _application.currentConfig : null
        recolourableImage = cppWidget !== null && config ? config.isImageRecolourable(imageIdentifier)
                                                         : false
    }

    onImageIdentifierChanged: updateRecolourable()
    Component.onCompleted: updateRecolourable()

    Connections {
        target: root.cppWidget
        function onImageChanged() {
            root.imageIdentifierPostFix += ":"
            root.updateRecolourable()
        }
    }

    onWidthChanged: sizeTimer.restart()
    onHeightChanged: sizeTimer.restart()

    Timer {
        id: sizeTimer
        interval: root.sizeDelay
        onTriggered: {
            if (root.contentPositioner.width >= 1 && root.contentPositioner.height >= 1)
                image.sourceSize = Qt.size(root.contentPositioner.width,
                                           root.contentPositioner.height)
        }
    }

    Item {
        parent: root.contentPositioner
        anchors.fill: parent

        Image {
            id: image
            objectName: "image"
            x: root.imageRect.x
            y: root.imageRect.y
            width: root.imageRect.width
            height: root.imageRect.height
            source: "image://imageProvider/" + root.imageIdentifier + root.imageIdentifierPostFix
            sourceSize: Qt.size(100, 100)
            visible: !root.recolourableImage
            opacity: root.imageOpacity
        }
    }

    Loader {
        id: recolour
        objectName: "recolourLoader"
        anchors.fill: parent
        active: root.recolourableImage
        sourceComponent: ShaderEffect {
            anchors.fill: parent
            property variant source: image
            property color newColor: root.cppWidget ? root.cppWidget.colour : "#d7d6d5"
            property color testColor: _application.currentConfig.getRecolourableColour(
                                          root.imageIdentifier)
            property real range: 0.12
            opacity: root.imageOpacity
            fragmentShader: "qrc:/Widgets/Recolour.frag.qsb"
        }
    }
}
