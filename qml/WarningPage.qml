// A full-window warning: a title, a text and an "Ok" button.
import QtQuick
import QtQuick.Controls
import "Common"

FocusScope {
    id: page

    property string warningText: ""
    property string warningTitleText: ""
    property real cornerRadius: 0
    property color textColour: Qt.rgba(0.8, 0.79, 0.79, 1)

    signal okClickedSignal()

    PageBackground {
        anchors.fill: parent
    }

    Text {
        id: title
        objectName: "warningTitle"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        text: page.warningTitleText
        color: page.textColour
        font.pointSize: 18
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    Text {
        objectName: "warningText"
        anchors.top: title.bottom
        anchors.topMargin: 0.025 * page.height
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width * 0.95
        text: page.warningText
        color: page.textColour
        font.pointSize: 15
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    OutlineButton {
        objectName: "warningOkButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 0.05 * page.height
        height: 0.1 * page.height
        width: 2 * height
        cornerRadius: page.cornerRadius
        pointSize: 15
        text: qsTr("Ok")
        onClicked: page.okClickedSignal()
    }
}
