// A separator of the main window's menus: a 1-pixel line on black.
import QtQuick
import QtQuick.Controls

MenuSeparator {
    padding: 0
    topPadding: 2
    bottomPadding: 2
    contentItem: Rectangle {
        implicitHeight: 1
        color: "#B2B2AE"
    }
    background: Rectangle {
        color: "#000000"
    }
}
