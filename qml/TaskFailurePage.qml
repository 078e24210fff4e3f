// A full-window page that reports a failed task: a headline, the reason and
// an "Ok" button.
import QtQuick
import QtQuick.Controls
import "Common"

FocusScope {
    id: page

    property string headlineText: ""
    property string failureReasonText: ""
    property color textColour: "#B3B3B3"
    property color buttonTextColour: "#FFFFFF"
    property real cornerRadius: 0

    signal okClicked()

    Keys.onReleased: function (event) {
        if (event.key === Qt.Key_Back) {
            event.accepted = true
            page.okClicked()
        }
    }

    PageBackground {
        anchors.fill: parent
    }

    Text {
        id: headline
        objectName: "failureHeadline"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        text: page.headlineText
        color: page.textColour
        font.pointSize: 18
        fontSizeMode: Text.HorizontalFit
        minimumPointSize: 5
        horizontalAlignment: Text.AlignHCenter
    }

    Text {
        id: reason
        objectName: "failureReason"
        anchors.top: headline.bottom
        anchors.topMargin: 0.05 * page.height
        width: parent.width
        text: page.failureReasonText
        color: page.textColour
        font.pointSize: 16
        fontSizeMode: Text.HorizontalFit
        minimumPointSize: 5
        horizontalAlignment: Text.AlignHCenter
    }

    OutlineButton {
        objectName: "failureOkButton"
        anchors.top: reason.bottom
        anchors.topMargin: 0.05 * page.height
        anchors.horizontalCenter: parent.horizontalCenter
        height: 0.1 * page.height
        width: 3 * height
        cornerRadius: page.cornerRadius
        textColour: page.buttonTextColour
        pointSize: 15
        textWidthFraction: 1 / 3
        text: qsTr("Ok")
        onClicked: page.okClicked()
    }
}
