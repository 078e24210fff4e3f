// A full-window page that asks the user to confirm: a headline, the reason and
// the buttons "Ok" and "Cancel".
import QtQuick
import QtQuick.Controls
import "Common"

FocusScope {
    id: page

    property string headlineText: ""
    property string confirmationReasonText: ""
    property color textColour: Qt.rgba(0.8, 0.79, 0.79, 1)

    signal okClicked()
    signal cancelClicked()

    PageBackground {
        anchors.fill: parent
    }

    Text {
        id: headline
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        text: page.headlineText
        color: page.textColour
        font.pointSize: 18
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    Text {
        id: reason
        anchors.top: headline.bottom
        anchors.topMargin: 0.05 * page.height
        width: parent.width
        text: page.confirmationReasonText
        color: page.textColour
        font.pointSize: 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    OutlineButton {
        objectName: "confirmationOkButton"
        anchors.top: reason.bottom
        anchors.topMargin: 0.05 * page.height
        anchors.right: parent.horizontalCenter
        anchors.rightMargin: 0.05 * page.width
        height: 0.1 * page.height
        width: 3 * height
        pointSize: 15
        text: qsTr("Ok")
        onClicked: page.okClicked()
    }

    OutlineButton {
        objectName: "confirmationCancelButton"
        anchors.top: reason.bottom
        anchors.topMargin: 0.05 * page.height
        anchors.left: parent.horizontalCenter
        anchors.leftMargin: 0.05 * page.width
        height: 0.1 * page.height
        width: 3 * height
        pointSize: 15
        text: qsTr("Cancel")
        onClicked: page.cancelClicked()
    }
}
