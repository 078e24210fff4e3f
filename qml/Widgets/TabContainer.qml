// The tab container: a bar of equally wide tab buttons along the top or the
// bottom of the content area, one area per tab filling the rest (only the
// current one shown) and a thin black frame. The content page puts each
// child's item into the area getContainer names.
import QtQuick
import QtQuick.Controls
import "qrc:/WidgetBase"
import FontFamiliesSingleton 1.0

WidgetBase {
    id: root
    objectName: "tabContainer"
    defaultWidthFraction: 0.6
    defaultHeightFraction: 0.6

    readonly property string imageOffIdentifier: cppWidget ? cppWidget.imageOffIdentifier : "_basic"
    property string imageOffIdentifierPostFix: ""
    readonly property string imageOnIdentifier: cppWidget ? cppWidget.imageOnIdentifier : "_basic"
    property string imageOnIdentifierPostFix: ""
    readonly property bool customOnImageSet: imageOnIdentifier !== "_basic"
    readonly property bool customOffImageSet: imageOffIdentifier !== "_basic"
    readonly property string tabPosition: cppWidget ? cppWidget.tabPosition : "top"
    readonly property int currentTabIndex: cppWidget ? cppWidget.currentTabIndex : 0
    readonly property int numberOfTabs: cppWidget ? cppWidget.numberOfTabs : 4

    // The area of a tab, for the items of that tab's children.
    function getContainer(containerLocation) {
        if (containerLocation >= 0 && containerLocation < containerRepeater.count)
            return containerRepeater.itemAt(containerLocation)
        throw "Invalid containerLocation " + containerLocation
    }

    Connections {
        target: root.cppWidget
        function onOnImageChanged() { root.imageOnIdentifierPostFix += ":" }
        function onOffImageChanged() { root.imageOffIdentifierPostFix += ":" }
    }

    Component.onCompleted: {
        if (cppWidget)
            cppWidget.selectDefaultTab()
    }

    QtObject {
        id: fontLoader
        readonly property string name: FontFamilies.of(
            root.cppWidget && root.cppWidget.textFont
            ? root.cppWidget.textFont.fontURL : "qrc:/lato")
    }

    // Over the base's disabled overlay, on the content area.
    Item {
        id: content
        x: root.contentPositioner.x
        y: root.contentPositioner.y
        width: root.contentPositioner.width
        height: root.contentPositioner.height
        z: 1.5

    Item {
        id: stackLayout
        objectName: "stackLayout"
        x: 0
        width: parent.width
        y: root.tabPosition === "top" ? tabBar.height : 0
        height: parent.height - tabBar.height

        Repeater {
            id: containerRepeater
            model: root.cppWidget ? root.cppWidget.tabs : 0

            Item {
                objectName: "containerItem"
                width: stackLayout.width
                height: stackLayout.height
                visible: root.currentTabIndex === index
                Component.onCompleted: model.qtObject.addLinkedContainerQuickItem(this, root.editor)
            }
        }
    }

    Item {
        id: tabBar
        objectName: "tabBar"
        x: 0
        width: parent.width
        height: parent.height * 0.1

        function setAnchorsAccordingToPosition() {
            y = Qt.binding(function () {
                return root.tabPosition === "top" ? 0 : tabBar.parent.height - tabBar.height
            })
        }
        Component.onCompleted: setAnchorsAccordingToPosition()
        Connections {
            target: root
            function onTabPositionChanged() { tabBar.setAnchorsAccordingToPosition() }
        }

        Repeater {
            id: tabBarRepeater
            model: root.cppWidget ? root.cppWidget.tabs : 4

            TabButton {
                id: tabButton
                objectName: "tabButton" + index
                readonly property bool pictureShown: checked ? root.customOnImageSet
                                                             : root.customOffImageSet
                y: 0
                height: tabBar.height
                width: content.width / Math.max(1, root.numberOfTabs)
                x: index * width
                checkable: false
                checked: root.currentTabIndex === index
                focusPolicy: Qt.NoFocus
                padding: 0
                onClicked: {
                    if (root.cppWidget)
                        root.cppWidget.currentTabIndex = index
                }

                contentItem: Item {
                    clip: true
                    Text {
                        objectName: "tabLabel"
                        anchors.centerIn: parent
                        text: root.cppWidget ? model.qtObject.tabName : String(index + 1)
                        font.family: fontLoader.name
                        font.pixelSize: Math.max(1, Math.min(tabBar.width * 0.3,
                                                             tabBar.height * 0.5))
                        color: tabButton.checked
                               ? (root.cppWidget ? root.cppWidget.textOnColour : "#000000")
                               : (root.cppWidget ? root.cppWidget.textOffColour : "#ffffff")
                    }
                }

                background: Item {
                    implicitWidth: 1
                    implicitHeight: 1

                    Loader {
                        objectName: "offPictureLoader"
                        anchors.fill: parent
                        active: root.customOffImageSet
                        sourceComponent: TabPicture {
                            identifier: root.imageOffIdentifier + root.imageOffIdentifierPostFix
                            shown: !tabButton.checked
                            pressed: tabButton.pressed && !tabButton.checked
                            tint: pressedOverlayRectangle
                        }
                    }
                    Loader {
                        objectName: "onPictureLoader"
                        anchors.fill: parent
                        active: root.customOnImageSet
                        sourceComponent: TabPicture {
                            identifier: root.imageOnIdentifier + root.imageOnIdentifierPostFix
                            shown: tabButton.checked
                            pressed: tabButton.pressed && tabButton.checked
                            tint: pressedOverlayRectangle
                        }
                    }
                    Rectangle {
                        objectName: "tabColour"
                        anchors.fill: parent
                        visible: !tabButton.pictureShown
                        color: tabButton.checked
                               ? (root.cppWidget ? root.cppWidget.tabOnColour : "#ffffff")
                               : (root.cppWidget ? root.cppWidget.tabOffColour : "darkgrey")
                    }
                    Rectangle {
                        id: pressedOverlayRectangle
                        objectName: "pressedOverlayRectangle"
                        anchors.fill: parent
                        color: Qt.rgba(0, 0, 0, 0.2)
                        visible: tabButton.pressed && !tabButton.pictureShown
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "frame"
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: "black"
    }
    }
}
