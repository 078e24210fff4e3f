// The common item of every widget of a layout. It places itself from its
// widget object's position and size fractions of its parent, offers the
// content rectangle that keeps the widget's pixel aspect (contentPositioner),
// and lays the striped overlay over a disabled widget, which also takes every
// touch.
import QtQuick

Item {
    id: widgetBase
    objectName: "widgetBase"

    property QtObject cppWidget: null
    property var layout: null
    property string widgetType: cppWidget ? cppWidget.type : ""
    property bool editor: false
    property bool runner: true
    property bool thumbNail: false
    property Item editContent: null
    property real fontScale: _application ? _application.fontScale : 1.0
    property real defaultWidthFraction: 0
    property real defaultHeightFraction: 0

    readonly property real parentWidth: parent ? parent.width : 0
    readonly property real parentHeight: parent ? parent.height : 0

    property rect baseBoundsRect: cppWidget
                                  ? Qt.rect(cppWidget.xFraction * parentWidth, cppWidget.yFraction * parentHeight,
                                            cppWidget.widthFraction * parentWidth,
                                            cppWidget.heightFraction * parentHeight)
                                  : Qt.rect(defaultWidthFraction * parentWidth, defaultHeightFraction * parentHeight,
                                            defaultWidthFraction * parentWidth,
                                            defaultHeightFraction * parentHeight)
    property rect derivedRect: cppWidget ? aspectRect(cppWidget.widthFraction * parentWidth,
                                                      cppWidget.heightFraction * parentHeight,
                                                      cppWidget.pixelAspect)
                                         : baseBoundsRect
    property Item contentPositioner: content

    // The largest rectangle of the given pixel aspect (height / width) inside
    // width by height, centred along the direction that has room to spare; a
    // pixel aspect of -1 (or any value not above 0) keeps the whole rectangle.
    function aspectRect(width, height, pixelAspect) {
        if (!(pixelAspect > 0))
            return Qt.rect(0, 0, width, height)
        if (pixelAspect * width > height) {
            var newWidth = height / pixelAspect
            return Qt.rect((width - newWidth) * 0.5, 0, newWidth, height)
        }
        var newHeight = width * pixelAspect
        return Qt.rect(0, (height - newHeight) * 0.5, width, newHeight)
    }

    x: baseBoundsRect.x
    y: baseBoundsRect.y
    width: baseBoundsRect.width
    height: baseBoundsRect.height
    z: cppWidget ? cppWidget.z : 0

    Item {
        id: content
        objectName: "widgetContent"
        x: widgetBase.cppWidget ? widgetBase.derivedRect.x : 0
        y: widgetBase.cppWidget ? widgetBase.derivedRect.y : 0
        width: widgetBase.cppWidget ? widgetBase.derivedRect.width : widgetBase.width
        height: widgetBase.cppWidget ? widgetBase.derivedRect.height : widgetBase.height
    }

    Loader {
        id: disabledOverlay
        objectName: "disabledOverlay"
        x: content.x
        y: content.y
        width: content.width
        height: content.height
        z: 1
        // Disabled first: a binding depends only on what it read, so an
        // enabled widget's overlay is not re-evaluated each time its tab is
        // hidden or shown.
        active: widgetBase.cppWidget !== null && widgetBase.cppWidget.disabled === true
                && widgetBase.cppWidget.isVisible === true
        sourceComponent: Image {
            source: "qrc:/disabledWidget"
            fillMode: Image.Tile
            sourceSize: Qt.size(75, 75)
            opacity: 0.75
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onWheel: function (wheel) { wheel.accepted = true }
            }
        }
    }
}
