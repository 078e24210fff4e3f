// The list of discovered units on the login page, with the demo row, the
// "Other..." row whose address editor takes a typed IP address, and the units
// found on the network. Rows of units whose firmware is too old are greyed and
// cannot be picked.
import QtQuick
import QtQuick.Controls

Rectangle {
    id: picker

    readonly property var foundUnitsManager: _application.foundUnitsManager
    property real heightScalingFactor: implicitHeight > 0 ? height / implicitHeight : 1
    property real widthScalingFactor: implicitWidth > 0 ? width / implicitWidth : 1
    property alias currentIndex: list.currentIndex
    property int ipAddressIndex: 0
    property int demoModeIndex: 0
    property string unitIpAddress: foundUnitsManager ? foundUnitsManager.lastConnectionIpAddress : ""
    property color highlightColour: "lightsteelblue"
    property color textColour: "black"
    property color borderColour: "black"
    property color focusBorderColour: "blue"
    property real cornerRadius: 0

    function setFocus() {
        list.forceActiveFocus()
    }

    // The kinds of a discovered unit (QmlUnit's eUnitType).
    readonly property int unitTypeDemo: 0
    readonly property int unitTypeUnknown: 1
    readonly property int unitTypeKorvoRackora: 2
    readonly property int unitTypeQuarnRackora: 3
    readonly property int unitTypeDovraRackora: 4

    function kindLabel(unit) {
        switch (unit.type) {
        case unitTypeKorvoRackora:
            return "Korvo"
        case unitTypeDovraRackora:
            return "Halvir"
        case unitTypeQuarnRackora:
            return "Merel"
        case unitTypeDemo:
        case unitTypeUnknown:
            return ""
        default:
            return unit.productName ? unit.productName : "Other"
        }
    }

    implicitWidth: 200
    implicitHeight: 800
    color: "white"
    border.color: borderColour
    border.width: 2 * heightScalingFactor

    ListView {
        id: list
        objectName: "unitList"
        anchors.fill: parent
        anchors.margins: 10 * picker.heightScalingFactor
        clip: true
        model: picker.foundUnitsManager ? picker.foundUnitsManager.units : null
        currentIndex: picker.foundUnitsManager ? picker.foundUnitsManager.selectedUnitIndex : -1
        highlightMoveDuration: 100
        highlightMoveVelocity: -1
        highlightResizeDuration: 0
        highlightResizeVelocity: -1
        highlightFollowsCurrentItem: true
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        highlight: Rectangle {
            width: list.width
            height: list.currentItem ? list.currentItem.height : 0
            color: picker.highlightColour
            radius: picker.cornerRadius
        }

        delegate: Item {
            id: row
            required property var qtObject
            required property int index
            readonly property var unit: qtObject
            readonly property bool validVersion: unit ? unit.validVersion === true : false
            readonly property color rowTextColour: validVersion ? picker.textColour : "grey"

            objectName: "unitRow" + index
            width: ListView.view.width
            height: ListView.view.height / 8
            enabled: validVersion

            MouseArea {
                anchors.fill: parent
                onClicked: {
                    picker.foundUnitsManager.selectedUnitIndex = row.index
                    picker.foundUnitsManager.setUserChangedSelectedUnit()
                }
            }

            Label {
                id: nameLabel
                objectName: "unitRowName"
                x: 0.05 * row.width
                anchors.verticalCenter: parent.verticalCenter
                width: 0.6 * row.width
                height: 0.9 * row.height
                padding: 0.2 * height
                text: row.unit ? row.unit.name : ""
                color: row.rowTextColour
                font.pointSize: 50
                fontSizeMode: Text.Fit
                minimumPointSize: 5
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            Label {
                objectName: "unitRowKind"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 0.4 * row.width
                height: nameLabel.height
                padding: 0.2 * height
                visible: !_application.norvaneBuild && row.index !== picker.ipAddressIndex
                text: row.unit ? picker.kindLabel(row.unit) + " " + row.unit.version : ""
                color: row.rowTextColour
                font.pointSize: 50
                fontSizeMode: Text.Fit
                minimumPointSize: 5
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            Label {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 0.4 * row.width
                height: nameLabel.height
                padding: 0.2 * height
                visible: _application.norvaneBuild && row.index !== picker.ipAddressIndex
                text: row.unit ? row.unit.readableIpAddress : ""
                color: picker.textColour
                font.pointSize: 50
                fontSizeMode: Text.Fit
                minimumPointSize: 5
                verticalAlignment: Text.AlignVCenter
            }
            Loader {
                anchors.right: parent.right
                width: 0.4 * row.width
                height: row.height
                active: row.index === picker.ipAddressIndex
                sourceComponent: TextField {
                    id: addressEditor
                    objectName: "ipAddressEditor"
                    placeholderText: qsTr("Enter IP address")
                    placeholderTextColor: Qt.rgba(picker.textColour.r, picker.textColour.g,
                                                  picker.textColour.b, 0.5)
                    inputMethodHints: Qt.platform.os === "ios" ? Qt.ImhPreferNumbers
                                                              : Qt.ImhFormattedNumbersOnly
                    font.pixelSize: Math.max(1, 0.5 * nameLabel.height)
                    padding: 0
                    validator: RegularExpressionValidator {
                        regularExpression: /\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}/
                    }
                    text: picker.unitIpAddress
                    color: picker.textColour
                    selectByMouse: true
                    verticalAlignment: TextInput.AlignVCenter
                    background: Rectangle {
                        color: picker.color
                        radius: picker.cornerRadius
                        border.color: addressEditor.activeFocus ? picker.focusBorderColour : picker.borderColour
                    }
                    onTextChanged: picker.unitIpAddress = text
                    function chooseAddressRow() {
                        picker.foundUnitsManager.selectedUnitIndex = picker.ipAddressIndex
                        picker.foundUnitsManager.setUserChangedSelectedUnit()
                    }
                    onPressed: chooseAddressRow()
                }
            }
        }
    }
}
