// The check box of the login screens: a square indicator as high as the box in
// the indicator colour, a smaller square in the text colour when checked, and
// the text beside it.
import QtQuick
import QtQuick.Controls

CheckBox {
    id: box

    property color textColour: "black"
    property color indicatorColour: "white"
    property real cornerRadius: 0

    implicitWidth: 200
    implicitHeight: 30
    leftPadding: 0.05 * width
    focusPolicy: Qt.NoFocus

    indicator: Rectangle {
        x: box.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: box.height
        height: box.height
        radius: box.cornerRadius
        color: box.indicatorColour
        Rectangle {
            anchors.centerIn: parent
            width: parent.width * 0.6
            height: parent.height * 0.6
            radius: box.cornerRadius
            color: box.textColour
            visible: box.checked
            opacity: box.enabled ? 1.0 : 0.7
        }
    }
    contentItem: Text {
        leftPadding: box.indicator.width + box.leftPadding
        text: box.text
        font: box.font
        color: box.textColour
        opacity: box.enabled ? 1.0 : 0.7
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
