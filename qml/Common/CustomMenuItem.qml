// A menu item of the main window's menu bar: 30 high, 12 points, an optional
// 20 by 20 icon, the text and an optional shortcut text.
import QtQuick
import QtQuick.Controls
import QtQuick.Window

MenuItem {
    id: item

    property string shortcutText: ""
    property string iconUrl: ""

    implicitHeight: 30
    font.pointSize: 12

    background: Rectangle {
        color: item.hovered ? "#222222" : "black"
    }
    contentItem: Item {
        implicitWidth: 20 + 20 + label.implicitWidth + (item.shortcutText !== "" ? 107 : 20)
        implicitHeight: 30
        Loader {
            x: 10 - item.leftPadding
            y: 5 - item.topPadding
            width: 20
            height: 20
            active: item.iconUrl !== ""
            sourceComponent: Image {
                source: item.iconUrl
                sourceSize.width: 20 * Screen.devicePixelRatio
                sourceSize.height: 20 * Screen.devicePixelRatio
                fillMode: Image.PreserveAspectFit
            }
        }
        Text {
            id: label
            x: 10 - item.leftPadding + 20 + 20
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            font: item.font
            color: item.enabled ? "#B3B3B3" : "#4D4E4E"
        }
        Text {
            x: label.x + label.width + 107
            anchors.verticalCenter: parent.verticalCenter
            visible: item.shortcutText !== ""
            text: item.shortcutText
            font: item.font
            color: item.enabled ? "#B3B3B3" : "#4D4E4E"
        }
    }
}
