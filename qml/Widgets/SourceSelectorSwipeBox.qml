// One source at a time in a horizontal list that the user swipes or steps
// with the arrows; the confirm button makes the shown source the current one.
// Without a confirm the list returns to the current source after ten seconds,
// unless the widget keeps the choice (a playback track list).
import QtQuick
import QtQuick.Controls
import "qrc:/WidgetBase"
import FontFamiliesSingleton 1.0

Item {
    id: swipeBox
    objectName: "sourceSelectorSwipeBox"

    property var sourceInfoList: null
    // The list takes its model once the box has been made (settleTimer). A delegate asked
    // for while the box is still being made is made asynchronously with it;
    // when the sources are cleared meanwhile (a new answer from the console
    // relinks the selector), Qt's view later cancels a row that has gone and
    // warns "DelegateModel::cancel: index out range".
    property bool made: false
    property var parentWidget: null
    property int currentSourceIndex: -1
    property string fontURL: "qrc:/lato"
    property real fontScale: 1.0
    property string confirmationText: "OK"
    property bool setIndexFirst: true
    property real animationMultiplier: list.width > 350 ? 1.5 : 3
    property bool useSourceColour: false
    property color backgroundColour: "lightgrey"
    property color textColour: "#0f0f0f"
    property color borderColour: "black"
    property real cornerRadius: 0
    property int arrowStyle: 0
    property string imageLeftArrowSource: arrowStyle === 2 ? ""
                                          : "image://imageProvider/default_source_sel_arrow_l_0"
    property string imageRightArrowSource: arrowStyle === 2 ? ""
                                           : "image://imageProvider/default_source_sel_arrow_r_0"
    property string imageBackgroundSource: ""
    property bool useCustomBackground: false
    property bool hasWidget: false
    property int okButtonStyle: 0
    // How long a choice that was not confirmed is kept, in milliseconds.
    property int acceptTimeout: 10000

    readonly property real minSide: Math.min(width, height)
    readonly property bool scaledText: !parentWidget || parentWidget.scaled
    readonly property bool revertsAfterTimeout: !parentWidget || parentWidget.revertSelectionAfterTimeout
    readonly property int listCount: sourceInfoList ? sourceInfoList.count : 0
    readonly property var shownEntry: listCount > 0 && list.currentIndex >= 0
                                      && list.currentIndex < listCount
                                      ? sourceInfoList.get(list.currentIndex) : null

    signal okClicked(int index)

    function centreOn(index) {
        if (index >= 0 && index < list.count)
            list.positionViewAtIndex(index, ListView.Center)
        // Every item is as wide as the list; a list laid out while it had no
        // size yet may refuse the position above.
        var wanted = list.originX + index * (list.width + list.spacing)
        if (index >= 0 && index < list.count && Math.abs(list.contentX - wanted) > 0.5)
            list.contentX = wanted
    }

    function followCurrentSource() {
        if (setIndexFirst) {
            if (currentSourceIndex < 0 || currentSourceIndex >= list.count)
                return
            setIndexFirst = false
            list.currentIndex = currentSourceIndex
            centreOn(currentSourceIndex)
            return
        }
        if (list.currentIndex !== currentSourceIndex) {
            list.currentIndex = currentSourceIndex
            centreOn(currentSourceIndex)
        }
    }

    function showNext() {
        acceptTimer.restart()
        if (list.currentIndex + 1 < list.count) {
            list.currentIndex = list.currentIndex + 1
            centreOn(list.currentIndex)
        } else {
            list.cancelFlick()
            list.flick(-(list.width * animationMultiplier), 0)
        }
    }

    function showPrevious() {
        acceptTimer.restart()
        if (list.currentIndex > 0) {
            list.currentIndex = list.currentIndex - 1
            centreOn(list.currentIndex)
        } else {
            list.cancelFlick()
            list.flick(list.width * animationMultiplier, 0)
        }
    }

    function confirm() {
        if (list.currentIndex >= 0) {
            okClicked(list.currentIndex)
            acceptTimer.stop()
        }
    }

    onCurrentSourceIndexChanged: followCurrentSource()
    // The list ignores positions asked for before it is complete. A timer of
    // its own rather than a delayed call: it goes with the box when a layout is
    // torn down before it fires.
    Component.onCompleted: settleTimer.start()

    Timer {
        id: settleTimer
        interval: 0
        repeat: false
        onTriggered: {
            swipeBox.made = true
            swipeBox.followCurrentSource()
            swipeBox.centreOn(list.currentIndex)
        }
    }

    QtObject {
        id: fontLoader
        readonly property string name: FontFamilies.of(swipeBox.fontURL)
    }

    Rectangle {
        objectName: "swipeBoxBackground"
        anchors.fill: parent
        color: swipeBox.backgroundColour
        radius: swipeBox.cornerRadius * swipeBox.width
    }

    SourceSelectorImage {
        objectName: "swipeBoxBackgroundImage"
        anchors.fill: parent
        visible: swipeBox.useCustomBackground
        source: swipeBox.useCustomBackground ? swipeBox.imageBackgroundSource : ""
    }

    ListView {
        id: list
        objectName: "sourceList"
        x: 0
        width: 0.8 * swipeBox.width
        height: swipeBox.height
        orientation: ListView.Horizontal
        snapMode: ListView.SnapToItem
        spacing: 0.01 * swipeBox.width
        clip: true
        highlightMoveDuration: 500
        cacheBuffer: 0
        model: swipeBox.made ? swipeBox.sourceInfoList : null
        onCountChanged: swipeBox.followCurrentSource()
        // Positions asked for before the list had its size are made good.
        onWidthChanged: swipeBox.centreOn(currentIndex)
        onHeightChanged: swipeBox.centreOn(currentIndex)

        delegate: Item {
            width: list.width
            height: list.height
            Text {
                objectName: "sourceName"
                anchors.centerIn: parent
                width: parent.width * 0.9
                height: parent.height * 0.9
                text: model.qtObject ? model.qtObject.sourceName : ""
                color: swipeBox.textColour
                font.family: fontLoader.name
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                // The fit's upper bound: no line taller than the box fits.
                font.pixelSize: swipeBox.scaledText ? Math.max(1, Math.ceil(height))
                                                    : Math.max(1, swipeBox.parentWidget.fontSize
                                                                  * swipeBox.fontScale)
                fontSizeMode: swipeBox.scaledText ? Text.Fit : Text.FixedSize
                minimumPixelSize: 1
                clip: !swipeBox.scaledText
            }
        }

        onFlickStarted: acceptTimer.restart()
        onMovementEnded: {
            list.cancelFlick()
            var index = list.indexAt(list.contentX + 1, list.contentY + 1)
            if (index >= 0)
                list.currentIndex = index
            else
                swipeBox.centreOn(list.currentIndex)
        }
    }

    // The arrows lie over the ends of the list.
    Item {
        id: previousButton
        objectName: "previousButton"
        x: 0
        width: 0.25 * swipeBox.width
        height: swipeBox.height
        Rectangle {
            x: 0.15 * parent.width
            width: 0.3 * parent.width
            height: parent.height * 0.5
            anchors.verticalCenter: parent.verticalCenter
            color: swipeBox.arrowStyle === 1 ? "lightgrey" : "transparent"
        }
        SourceSelectorImage {
            anchors.fill: parent
            source: swipeBox.imageLeftArrowSource
            visible: source !== ""
        }
        MouseArea {
            anchors.fill: parent
            onClicked: swipeBox.showPrevious()
        }
    }

    Item {
        id: nextButton
        objectName: "nextButton"
        x: list.width - width
        width: previousButton.width
        height: swipeBox.height
        Rectangle {
            x: 0.55 * parent.width
            width: 0.3 * parent.width
            height: parent.height * 0.5
            anchors.verticalCenter: parent.verticalCenter
            color: swipeBox.arrowStyle === 1 ? "lightgrey" : "transparent"
        }
        SourceSelectorImage {
            anchors.fill: parent
            source: swipeBox.imageRightArrowSource
            visible: source !== ""
        }
        MouseArea {
            anchors.fill: parent
            onClicked: swipeBox.showNext()
        }
    }

    FocusScope {
        objectName: "okButtonFocusScope"
        x: 0.8 * swipeBox.width
        width: 0.2 * swipeBox.width
        height: swipeBox.height

        Item {
            id: okButton
            objectName: "okButton"
            anchors.fill: parent
            enabled: list.currentIndex !== swipeBox.currentSourceIndex || !swipeBox.revertsAfterTimeout

            Rectangle {
                anchors.centerIn: parent
                width: Math.min(parent.width, okText.contentWidth + parent.width * 0.1)
                height: Math.min(parent.height, okText.contentHeight + parent.height * 0.1)
                color: swipeBox.okButtonStyle === 1 ? "lightgrey" : "transparent"
            }
            Text {
                id: okText
                objectName: "okText"
                anchors.centerIn: parent
                text: qsTr(swipeBox.confirmationText)
                visible: swipeBox.okButtonStyle !== 2
                opacity: okButton.enabled ? 1.0 : 0.5
                color: swipeBox.textColour
                font.family: fontLoader.name
                font.pixelSize: Math.max(1, Math.min(0.3 * parent.width, 0.3 * parent.height))
            }
            MouseArea {
                anchors.fill: parent
                onClicked: swipeBox.confirm()
            }
        }
    }

    Rectangle {
        objectName: "separator"
        x: list.width
        width: Math.max(1, 0.02 * swipeBox.minSide)
        height: swipeBox.height - 0.04 * swipeBox.minSide
        anchors.verticalCenter: parent.verticalCenter
        color: swipeBox.useSourceColour ? "black" : swipeBox.borderColour
    }

    Rectangle {
        objectName: "swipeBoxBorder"
        anchors.fill: parent
        radius: swipeBox.cornerRadius * swipeBox.width
        border.width: 0.04 * swipeBox.minSide
        color: swipeBox.hasWidget ? "transparent" : "white"
        border.color: swipeBox.shownEntry && swipeBox.useSourceColour
                      && swipeBox.shownEntry.sourceColour !== ""
                      ? swipeBox.shownEntry.sourceColour : swipeBox.borderColour
    }

    Timer {
        id: acceptTimer
        objectName: "acceptTimer"
        interval: swipeBox.acceptTimeout
        repeat: false
        onTriggered: {
            if (swipeBox.revertsAfterTimeout) {
                list.currentIndex = swipeBox.currentSourceIndex
                swipeBox.centreOn(swipeBox.currentSourceIndex)
            }
        }
    }
}
