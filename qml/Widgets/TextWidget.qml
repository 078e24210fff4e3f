// A fixed text: scaled to the largest size that fits, or at a fixed size with
// optional word wrapping; on a background with a border when either colour
// shows, inside the widget's margin.
import QtQuick
import "qrc:/WidgetBase"
import FontFamiliesSingleton 1.0

WidgetBase {
    id: root
    defaultWidthFraction: 0.2
    defaultHeightFraction: 0.1

    readonly property real contentWidth: contentPositioner.width
    readonly property real contentHeight: contentPositioner.height
    readonly property bool scaleMode: cppWidget ? cppWidget.scaleToFit : true
    readonly property color backgroundColour: cppWidget ? cppWidget.backgroundColour : "transparent"
    readonly property color borderColour: cppWidget ? cppWidget.borderColour : "transparent"
    readonly property real borderWidth: scaleMode
                                        ? Math.min(contentWidth, contentHeight) * 0.05
                                          * (cppWidget ? cppWidget.borderSize : 1)
                                        : cppWidget.borderSize * fontScale
    readonly property bool hasBackground: backgroundColour.a > 0 || borderColour.a > 0
    readonly property real extraMargin: hasBackground ? borderWidth : 0
    readonly property real marginFraction: cppWidget ? cppWidget.margin : 0
    // Fixed mode: the pixel size before the toolkit's minimum of one pixel.
    readonly property real fixedPixelSize: cppWidget ? cppWidget.fontSize * fontScale : 0

    QtObject {
        id: fontLoader
        readonly property string name: FontFamilies.of(
            root.cppWidget && root.cppWidget.textFont
            ? root.cppWidget.textFont.fontURL : "qrc:/lato")
    }

    Loader {
        id: background
        objectName: "textBackground"
        parent: root.contentPositioner
        // Both move into the content item, in no set order: the text is
        // stacked above its background explicitly.
        z: 0
        anchors.fill: parent
        active: root.hasBackground
        sourceComponent: Rectangle {
            color: root.backgroundColour
            radius: (root.cppWidget ? root.cppWidget.cornerRadius : 0) * width
            border.color: root.borderColour
            border.width: root.borderWidth
        }
    }

    Text {
        id: label
        objectName: "textLabel"
        parent: root.contentPositioner
        z: 1
        x: root.marginFraction * root.contentWidth + root.extraMargin
        y: root.marginFraction * root.contentHeight + root.extraMargin
        width: Math.max(0, root.contentWidth - 2 * x)
        height: Math.max(0, root.contentHeight - 2 * y)
        clip: true
        text: root.cppWidget ? root.cppWidget.text : "Text..."
        color: root.cppWidget ? root.cppWidget.textColour : Qt.rgba(0.7, 0.7, 0.7, 1)
        font.family: fontLoader.name
        horizontalAlignment: root.cppWidget ? root.cppWidget.textAlignment : Text.AlignLeft
        verticalAlignment: root.cppWidget ? root.cppWidget.textVerticalAlignment : Text.AlignVCenter
        fontSizeMode: root.scaleMode ? Text.Fit : Text.FixedSize
        minimumPixelSize: 1
        // A fixed size below one pixel draws nothing.
        visible: root.scaleMode || root.fixedPixelSize >= 1
        // The fit's upper bound: no line taller than the box fits.
        font.pixelSize: root.scaleMode ? Math.max(1, Math.ceil(height)) : Math.max(1, root.fixedPixelSize)
        wrapMode: root.scaleMode || !root.cppWidget ? Text.NoWrap : root.cppWidget.wrapMode
    }
}
