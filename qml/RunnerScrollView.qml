// A clipping scroll view whose bars show only while the content is larger than
// the view in their direction.
import QtQuick
import QtQuick.Controls

ScrollView {
    id: view

    clip: true

    component Bar: ScrollBar {
        id: bar
        interactive: true
        padding: 0
        contentItem: Rectangle {
            implicitWidth: 12
            implicitHeight: 12
            radius: 3
            color: bar.pressed ? "#CCCCCC" : "#5A5A5A"
        }
        background: Rectangle {
            implicitWidth: 12
            implicitHeight: 12
            color: Qt.rgba(0, 0, 0, 0.5)
        }
    }

    ScrollBar.vertical: Bar {
        parent: view
        x: view.width - width
        y: 0
        width: 12
        height: view.height
        orientation: Qt.Vertical
        policy: view.contentHeight > view.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        visible: view.contentHeight > view.height
    }
    ScrollBar.horizontal: Bar {
        parent: view
        x: 0
        y: view.height - height
        width: view.width
        height: 12
        orientation: Qt.Horizontal
        policy: view.contentWidth > view.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        visible: view.contentWidth > view.width
    }
}
