// The page shown while the configuration's units connect: one line per unit
// with its state, "Cancel" (back to the login page) and "Ignore" (on to the
// content whatever the units' state).
import QtQuick
import QtQuick.Controls
import "Common"

FocusScope {
    id: page

    property var connectionInterface: null

    signal cancelPressed()
    signal continuePressed()

    readonly property bool device: Qt.platform.os !== "windows" && Qt.platform.os !== "osx"
                                   && Qt.platform.os !== "linux"
    property bool authenticationFailureShown: false

    function setAuthenticationFailure() {
        firstButton.text = qsTr("Ok")
        authenticationFailureShown = true
    }

    onVisibleChanged: {
        if (visible)
            firstButton.text = qsTr("Cancel")
    }

    Keys.onReleased: function (event) {
        if (event.key === Qt.Key_Back) {
            event.accepted = true
            page.cancelPressed()
        }
    }

    TextMetrics {
        id: lineMetrics
        font.pointSize: 16
        text: "Cancel"
    }
    readonly property real lineHeight: lineMetrics.height
    readonly property int gapCount: authenticationFailureShown ? 5 : 4
    readonly property real spareSpace: height - title.height
                                       - (authenticationFailureShown ? failureText.height : 0)
                                       - buttonRow.height
    readonly property real minimumGapSpace: Math.min(0.02 * height, 0.5 * lineHeight) * gapCount
    readonly property real listHeight: Math.max(0, Math.min(spareSpace - minimumGapSpace, 20 * lineHeight))
    readonly property real gap: Math.max(0, (spareSpace - listHeight) / gapCount)

    PageBackground {
        anchors.fill: parent
    }

    // Takes every touch that no control takes.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function (wheel) { wheel.accepted = true }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width

        Item { width: 1; height: page.gap }
        Text {
            id: title
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Connecting to units")
            color: "#B2B2B2"
            font.pointSize: page.device ? 20 : 16
        }
        Item { width: 1; height: page.gap }
        Rectangle {
            id: listBox
            objectName: "unitListBox"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 0.75 * page.width
            height: page.listHeight
            color: Qt.rgba(0, 0, 0, 0.2)
            radius: 5

            RunnerScrollView {
                anchors.fill: parent
                focusPolicy: Qt.NoFocus
                contentWidth: availableWidth
                contentHeight: namesColumn.height + 0.05 * page.height

                Item {
                    width: listBox.width
                    height: namesColumn.height + 0.05 * page.height

                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 0.2 * page.lineHeight
                        spacing: 0.1 * page.width

                        Column {
                            id: namesColumn
                            spacing: 0.4 * page.lineHeight
                            Item { width: 1; height: 0.01 }
                            Repeater {
                                model: page.connectionInterface ? page.connectionInterface.units : null
                                delegate: Text {
                                    required property var qtObject
                                    readonly property var unitName: qtObject && qtObject.nameOrIpAddressProperty
                                                                    ? qtObject.nameOrIpAddressProperty.stringValue : ""
                                    objectName: "unitName"
                                    height: page.lineHeight
                                    width: Math.min(implicitWidth + 5, 0.75 * listBox.width)
                                    text: unitName !== undefined ? unitName : ""
                                    color: "#B2B2B2"
                                    font.pointSize: 16
                                    elide: Text.ElideRight
                                    verticalAlignment: Text.AlignVCenter
                                }
                            }
                        }
                        Column {
                            spacing: 0.4 * page.lineHeight
                            Item { width: 1; height: 0.01 }
                            Repeater {
                                model: page.connectionInterface ? page.connectionInterface.units : null
                                delegate: Item {
                                    id: stateCell
                                    required property var qtObject
                                    readonly property bool connected: qtObject ? qtObject.connected === true : false
                                    readonly property bool authenticated: qtObject ? qtObject.authenticated === true : false
                                    readonly property bool authenticationFailed: qtObject ? qtObject.authenticationFailed === true : false
                                    objectName: "unitState"
                                    width: page.lineHeight
                                    height: page.lineHeight

                                    ConnectingIcon {
                                        objectName: "unitConnecting"
                                        anchors.fill: parent
                                        visible: !stateCell.connected
                                    }
                                    Rectangle {
                                        objectName: "unitConnectedDot"
                                        anchors.centerIn: parent
                                        width: parent.width / 2
                                        height: width
                                        radius: width / 2
                                        color: "blue"
                                        visible: stateCell.connected && !stateCell.authenticated
                                                 && !stateCell.authenticationFailed
                                    }
                                    Image {
                                        objectName: "unitReady"
                                        anchors.fill: parent
                                        source: visible ? "qrc:/Images/GreenTick.svg" : ""
                                        sourceSize: Qt.size(width, height)
                                        visible: stateCell.connected && stateCell.authenticated
                                    }
                                    Image {
                                        objectName: "unitFailed"
                                        anchors.fill: parent
                                        source: visible ? "qrc:/Images/RedCross.svg" : ""
                                        sourceSize: Qt.size(width, height)
                                        visible: stateCell.authenticationFailed
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
        Item { width: 1; height: page.gap }
        Text {
            id: failureText
            objectName: "authenticationFailureText"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.authenticationFailureShown
            text: qsTr("Cannot authenticate to all units")
            color: "red"
            font.pointSize: 16
        }
        Item { width: 1; height: page.authenticationFailureShown ? page.gap : 0 }
        Row {
            id: buttonRow
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            OutlineButton {
                id: firstButton
                objectName: "connectingCancelButton"
                height: 0.05 * page.height
                width: 3 * height
                pointSize: page.device ? 20 : 16
                text: qsTr("Cancel")
                onClicked: page.cancelPressed()
            }
            OutlineButton {
                objectName: "connectingIgnoreButton"
                height: 0.05 * page.height
                width: 3 * height
                pointSize: page.device ? 20 : 16
                text: qsTr("Ignore")
                onClicked: page.continuePressed()
            }
        }
        Item { width: 1; height: page.gap }
    }
}
