// A combo box showing the current source; choosing an entry in its drop-down
// list makes it current at once.
import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import "qrc:/WidgetBase"
import FontFamiliesSingleton 1.0

Item {
    id: comboRoot
    objectName: "sourceSelectorComboBox"

    property var sourceInfoList: null
    property var parentWidget: null
    property int currentSourceIndex: -1
    property string fontURL: "qrc:/lato"
    property real fontScale: 1.0
    property bool showIndicator: true
    property bool useSourceColour: true
    property bool arrowsAlignLeft: false
    property color backgroundColour: "#ffffff"
    property color delegateBgColour: "#ffffff"
    property color borderColour: "black"
    property color textColour: "#0f0f0f"
    property real cornerRadius: 0
    property int arrowStyle: 0
    property string imageArrowSource: arrowStyle === 2 ? ""
                                      : "image://imageProvider/default_source_sel_arrow_c_0"
    property string imageBackgroundSource: ""
    property bool useCustomBackground: false
    property string imageDelegateSource: ""
    property bool useDelegateImage: false

    readonly property bool scaledText: !parentWidget || parentWidget.scaled
    readonly property int listCount: sourceInfoList ? sourceInfoList.count : 0
    readonly property var currentEntry: listCount > 0 && combo.currentIndex >= 0
                                        && combo.currentIndex < listCount
                                        ? sourceInfoList.get(combo.currentIndex) : null

    signal sourceSelected(int index)

    onListCountChanged: {
        // After the list was emptied the index would stay -1.
        if (listCount > 0 && combo.currentIndex === -1)
            combo.currentIndex = Qt.binding(function () { return comboRoot.currentSourceIndex })
    }

    QtObject {
        id: fontLoader
        readonly property string name: FontFamilies.of(comboRoot.fontURL)
    }

    Rectangle {
        objectName: "comboBoxBackground"
        anchors.fill: parent
        color: comboRoot.backgroundColour
        radius: comboRoot.cornerRadius * comboRoot.width
    }

    SourceSelectorImage {
        anchors.fill: parent
        visible: comboRoot.useCustomBackground
        source: comboRoot.useCustomBackground ? comboRoot.imageBackgroundSource : ""
    }

    ComboBox {
        id: combo
        objectName: "sourceComboBox"
        anchors.fill: parent
        model: comboRoot.sourceInfoList
        currentIndex: comboRoot.currentSourceIndex
        focusPolicy: Qt.NoFocus
        padding: 0

        onActivated: function (index) {
            comboRoot.sourceSelected(index)
        }

        background: Rectangle {
            objectName: "comboBoxFrame"
            implicitWidth: comboRoot.width
            color: "transparent"
            border.width: 0.04 * Math.min(comboRoot.height, comboRoot.width)
            radius: comboRoot.cornerRadius * comboRoot.width
            border.color: comboRoot.currentEntry && comboRoot.useSourceColour
                          && comboRoot.currentEntry.sourceColour !== ""
                          ? comboRoot.currentEntry.sourceColour : comboRoot.borderColour
        }

        contentItem: Item {
            implicitWidth: comboRoot.width
            implicitHeight: comboRoot.height
            Text {
                objectName: "currentSourceName"
                anchors.centerIn: parent
                width: parent.width * 0.9
                height: parent.height * 0.9
                text: comboRoot.currentEntry ? comboRoot.currentEntry.sourceName : ""
                color: comboRoot.textColour
                font.family: fontLoader.name
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                // The fit's upper bound: no line taller than the box fits.
                font.pixelSize: comboRoot.scaledText ? Math.max(1, Math.ceil(height))
                                                     : Math.max(1, comboRoot.parentWidget.fontSize
                                                                   * comboRoot.fontScale)
                fontSizeMode: comboRoot.scaledText ? Text.Fit : Text.FixedSize
                minimumPixelSize: 1
                clip: !comboRoot.scaledText
            }
        }

        indicator: Item {
            objectName: "comboIndicator"
            x: comboRoot.arrowsAlignLeft ? 0.04 * comboRoot.width : 0.86 * comboRoot.width
            width: comboRoot.showIndicator ? 0.1 * comboRoot.width : 0
            height: comboRoot.height
            Rectangle {
                anchors.centerIn: parent
                width: indicatorImage.width
                height: indicatorImage.height
                color: comboRoot.arrowStyle === 1 ? "lightgrey" : "transparent"
            }
            SourceSelectorImage {
                id: indicatorImage
                anchors.centerIn: parent
                width: parent.width
                height: Math.min(2 * width, 0.7 * parent.height)
                source: comboRoot.imageArrowSource
                visible: source !== "" && width > 0
            }
        }

        popup: Popup {
            objectName: "sourcePopup"
            y: combo.height
            width: combo.width
            implicitHeight: Math.min(contentItem.implicitHeight, comboRoot.height * 6)
            padding: 0
            background: null
            contentItem: ListView {
                clip: true
                implicitHeight: contentHeight
                model: combo.popup.visible ? combo.delegateModel : null
                currentIndex: combo.highlightedIndex
            }
        }

        delegate: ItemDelegate {
            id: row
            objectName: "sourceRow" + index
            width: combo.width
            height: combo.height
            padding: 0
            readonly property var entry: model.qtObject
            background: Item {
                Rectangle {
                    anchors.fill: parent
                    color: comboRoot.delegateBgColour
                }
                SourceSelectorImage {
                    anchors.fill: parent
                    visible: comboRoot.useDelegateImage
                    source: comboRoot.useDelegateImage ? comboRoot.imageDelegateSource : ""
                }
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.width: 0.04 * Math.min(row.height, row.width)
                    border.color: comboRoot.useSourceColour && row.entry && row.entry.sourceColour !== ""
                                  ? Qt.darker(row.entry.sourceColour, 1.2) : comboRoot.borderColour
                }
            }
            contentItem: Item {
                Text {
                    anchors.centerIn: parent
                    width: parent.width * 0.9
                    height: parent.height * 0.9
                    text: row.entry ? row.entry.sourceName : ""
                    color: comboRoot.textColour
                    font.family: fontLoader.name
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    // The fit's upper bound: no line taller than the box fits.
                    font.pixelSize: comboRoot.scaledText ? Math.max(1, Math.ceil(height))
                                                         : Math.max(1, comboRoot.parentWidget.fontSize
                                                                       * comboRoot.fontScale)
                    fontSizeMode: comboRoot.scaledText ? Text.Fit : Text.FixedSize
                    minimumPixelSize: 1
                    clip: !comboRoot.scaledText
                }
            }
        }
    }
}
