import QtQuick
import "qrc:/WidgetBase"

// Interim tab container item: a row of tab buttons over one area per tab. The
// content page places each child's item in the area getContainer names; only
// the current tab's area is shown.
WidgetBase {
    id: root
    defaultWidthFraction: 0.4
    defaultHeightFraction: 0.4

    readonly property var tabNames: cppWidget ? cppWidget.tabNames : []
    readonly property int currentTabIndex: cppWidget ? cppWidget.currentTabIndex : 0

    // The item that parents the children of tab `location`; null for no tab.
    function getContainer(location) {
        const area = tabAreas.itemAt(location)
        return area ? area : null
    }

    Rectangle {
        objectName: "interimBox"
        anchors.fill: root.contentPositioner
        color: "#202020"
        border.color: "#a0a0a0"
        border.width: 1

        Row {
            id: tabBar
            objectName: "tabBar"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: Math.max(12, parent.height * 0.1)

            Repeater {
                model: root.tabNames

                Rectangle {
                    objectName: "tabButton" + index
                    width: tabBar.width / Math.max(1, root.tabNames.length)
                    height: tabBar.height
                    color: index === root.currentTabIndex ? "#606060" : "#383838"
                    border.color: "#a0a0a0"
                    border.width: 1

                    Text {
                        anchors.fill: parent
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        fontSizeMode: Text.Fit
                        minimumPixelSize: 6
                        font.pixelSize: Math.max(6, parent.height * 0.6)
                        color: "#e0e0e0"
                        text: modelData
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (root.cppWidget)
                                root.cppWidget.currentTabIndex = index
                        }
                    }
                }
            }
        }

        Item {
            id: tabArea
            anchors.top: tabBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            Repeater {
                id: tabAreas
                model: root.tabNames.length

                Item {
                    objectName: "tabArea" + index
                    width: tabArea.width
                    height: tabArea.height
                    visible: index === root.currentTabIndex
                }
            }
        }
    }
}
