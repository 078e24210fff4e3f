// The view of both console-linked text widgets: an optional frame (filled with
// the background colour, bordered in the border colour or the channel's
// colour) and one text inside it, the live text in the running program and the
// example text in an editor. Display only.
import QtQuick
import "qrc:/WidgetBase"
import FontFamiliesSingleton 1.0

WidgetBase {
    id: root
    objectName: "zkNetText"
    defaultWidthFraction: 0.2
    defaultHeightFraction: 0.15

    readonly property bool hasWidget: cppWidget !== null
    property int minFontSize: 1
    property color backgroundColour: hasWidget ? cppWidget.backgroundColour : "transparent"
    property color borderColour: hasWidget ? cppWidget.borderColour : "transparent"
    readonly property color frameBorderColour: !hasWidget ? "darkgrey"
                                              : (cppWidget.showChannelColour ? cppWidget.channelColour
                                                                             : borderColour)
    readonly property bool scaledMode: !hasWidget || cppWidget.scaled
    property real rectBorderWidth: scaledMode
                                   ? Math.min(content.width, content.height) * 0.05
                                     * (hasWidget ? cppWidget.borderSize : 1)
                                   : cppWidget.borderSize * fontScale
    property real extraMargin: frameBorderColour.a > 0 ? rectBorderWidth : 0

    QtObject {
        id: fontLoader
        readonly property string name: FontFamilies.of(
            root.hasWidget && root.cppWidget.textFont
            ? root.cppWidget.textFont.fontURL : "qrc:/lato")
    }

    Item {
        id: content
        objectName: "textContent"
        x: root.contentPositioner.x
        y: root.contentPositioner.y
        width: root.contentPositioner.width
        height: root.contentPositioner.height

        Rectangle {
            id: frame
            objectName: "textFrame"
            anchors.fill: parent
            visible: root.backgroundColour.a > 0 || root.frameBorderColour.a > 0
            color: root.backgroundColour
            radius: root.hasWidget ? root.cppWidget.cornerRadius * width : 0
            border.color: root.frameBorderColour
            border.width: root.rectBorderWidth
        }

        Item {
            id: textPositioner
            objectName: "textPositioner"
            anchors.fill: parent
            anchors.topMargin: (root.hasWidget ? root.cppWidget.margin * content.height : 0)
                               + root.extraMargin
            anchors.bottomMargin: anchors.topMargin
            anchors.leftMargin: (root.hasWidget ? root.cppWidget.margin * content.width : 0)
                                + root.extraMargin
            anchors.rightMargin: anchors.leftMargin

            Text {
                id: label
                objectName: "textLabel"
                anchors.fill: parent
                clip: true
                text: !root.hasWidget ? "" : (root.runner ? root.cppWidget.text
                                                          : root.cppWidget.exampleText)
                color: root.hasWidget ? root.cppWidget.textColour : "black"
                font.family: fontLoader.name
                horizontalAlignment: root.hasWidget ? root.cppWidget.textAlignment : Text.AlignLeft
                verticalAlignment: root.hasWidget ? root.cppWidget.textVerticalAlignment
                                                  : Text.AlignVCenter
                // The fit's upper bound: no line taller than the box fits.
                font.pixelSize: root.scaledMode ? Math.max(1, Math.ceil(height)) : Math.max(1, root.cppWidget.fontSize
                                                                       * root.fontScale)
                fontSizeMode: root.scaledMode ? Text.Fit : Text.FixedSize
                minimumPixelSize: root.minFontSize
                wrapMode: root.scaledMode ? Text.NoWrap : root.cppWidget.wrapMode
            }
        }
    }
}
