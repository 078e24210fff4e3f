// The runner's outline button: transparent with a white border that fades to
// 20 % while pressed, and a text that shrinks to fit, down to 5 points.
import QtQuick
import QtQuick.Controls

Button {
    id: button

    property real cornerRadius: 0
    property color textColour: "white"
    property real pointSize: 15
    // When above 0, the text's pixel size (instead of pointSize).
    property real pixelSize: 0
    // Part of the button's width the text may use.
    property real textWidthFraction: 1.0

    // Every use gives the button its size.
    implicitWidth: 120
    implicitHeight: 40
    focusPolicy: Qt.NoFocus
    padding: 0
    leftPadding: width * (1 - textWidthFraction) / 2
    rightPadding: leftPadding
    hoverEnabled: false

    background: Rectangle {
        color: "transparent"
        radius: button.cornerRadius
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, button.pressed ? 0.2 : 1)
    }
    contentItem: Text {
        text: button.text
        color: button.textColour
        opacity: button.enabled ? 1.0 : 0.2
        font: button.pixelSize > 0 ? Qt.font({ pixelSize: Math.max(1, Math.round(button.pixelSize)) })
                                   : Qt.font({ pointSize: button.pointSize })
        fontSizeMode: Text.Fit
        minimumPointSize: 5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
