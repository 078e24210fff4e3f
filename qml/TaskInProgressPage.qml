// A full-window page that reports a task in progress: a message, an optional
// progress bar and an optional cancel button.
import QtQuick
import QtQuick.Controls
import "Common"

FocusScope {
    id: page

    property string text: ""
    property real progress: 0
    property bool progressBarVisible: false
    property bool cancelButtonVisible: false
    property color textColour: "#B3B3B3"
    property color buttonTextColour: "#FFFFFF"
    property color progressBarColour: "#B3B3B3"
    property real cornerRadius: 0

    signal requestCancelSignal()

    Keys.onReleased: function (event) {
        if (event.key === Qt.Key_Back) {
            event.accepted = true
            page.requestCancelSignal()
        }
    }

    PageBackground {
        anchors.fill: parent
    }

    Text {
        id: message
        objectName: "taskMessage"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        text: page.text
        color: page.textColour
        font.pointSize: 18
        fontSizeMode: Text.HorizontalFit
        minimumPointSize: 5
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.NoWrap
    }

    Rectangle {
        id: progressBar
        objectName: "taskProgressBar"
        anchors.top: message.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: 0.3 * page.width
        height: 0.05 * page.height
        color: page.progressBarColour
        radius: page.cornerRadius
        visible: page.progressBarVisible

        Rectangle {
            objectName: "taskProgressFill"
            x: 1
            y: 1
            width: Math.max(0, (progressBar.width - 2) * Math.min(1, Math.max(0, page.progress)))
            height: Math.max(0, progressBar.height - 2)
            radius: page.cornerRadius
            color: page.textColour
        }
    }

    OutlineButton {
        id: cancelButton
        objectName: "taskCancelButton"

        property bool cancelling: false

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 0.05 * page.height
        height: 0.1 * page.height
        width: 3 * height
        cornerRadius: page.cornerRadius
        textColour: page.buttonTextColour
        pointSize: 15
        textWidthFraction: 2 / 3
        visible: page.cancelButtonVisible
        enabled: !cancelling
        text: cancelling ? qsTr("Cancelling...") : qsTr("Cancel")

        // Every showing starts with a fresh "Cancel".
        onVisibleChanged: {
            if (visible)
                cancelling = false
        }
        onClicked: {
            if (cancelling)
                return
            cancelling = true
            page.requestCancelSignal()
        }
    }
}
