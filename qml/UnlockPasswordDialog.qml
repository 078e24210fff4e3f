// Sets, or asks for, the password that ends kiosk mode. settingPassword(true)
// asks for a new password twice; settingPassword(false) asks for the current
// one.
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import "Common"

FocusScope {
    id: dialog

    property alias password: passwordField.text
    property bool settingPasswordValue: false
    property real cornerRadius: 0
    property bool showUnlockPassword: false
    property bool showUnlockPassword2: false
    property bool passwordFailShown: false

    readonly property color textColour: Qt.rgba(0.8, 0.79, 0.79, 1)
    readonly property bool passwordsMatch: passwordField.text === confirmField.text
    readonly property real mm: Screen.pixelDensity > 0 ? Screen.pixelDensity : 4

    signal okClicked()
    signal cancelClicked()

    function settingPassword(setting) {
        settingPasswordValue = setting
        if (setting) {
            titleText.text = qsTr("Set a password for exiting kiosk mode")
            confirmField.text = passwordField.text
        } else {
            titleText.text = qsTr("Enter password to exit kiosk mode")
            passwordField.text = ""
        }
        visible = true
        passwordField.forceActiveFocus()
    }

    function showPasswordFail() {
        passwordFailShown = true
    }

    function hideClearText() {
        showUnlockPassword = false
        showUnlockPassword2 = false
    }

    onVisibleChanged: {
        if (!visible) {
            passwordFailShown = false
            passwordField.focus = false
            confirmField.focus = false
        }
    }

    Keys.onReleased: function (event) {
        if (event.key === Qt.Key_Back) {
            event.accepted = true
            dialog.hideClearText()
            dialog.cancelClicked()
        }
    }

    PageBackground {
        anchors.fill: parent
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function (wheel) { wheel.accepted = true }
    }

    component PasswordField: TextField {
        id: field
        property bool showText: false
        signal eyeToggled()
        width: 50 * dialog.mm
        height: 1.8 * titleText.height
        color: dialog.textColour
        font.pointSize: 14
        echoMode: showText ? TextInput.Normal : TextInput.Password
        passwordMaskDelay: 1000
        verticalAlignment: TextInput.AlignVCenter
        background: Rectangle {
            color: Qt.rgba(1, 1, 1, 0.08)
            radius: dialog.cornerRadius
        }
        onActiveFocusChanged: {
            if (!activeFocus)
                showText = false
        }
        Image {
            x: field.width
            width: field.height
            height: field.height
            source: field.showText ? "qrc:/hidePassword" : "qrc:/showPassword"
            sourceSize: Qt.size(width, height)
            fillMode: Image.PreserveAspectFit
            MouseArea {
                anchors.fill: parent
                onClicked: field.showText = !field.showText
            }
        }
    }

    Item {
        id: box
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -0.1 * dialog.height
        width: (confirmLabel.implicitWidth + passwordField.width) * 1.2
        height: column.height

        Column {
            id: column
            width: parent.width
            spacing: 0.02 * dialog.height

            Text {
                id: titleText
                objectName: "unlockTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Enter password to exit kiosk mode")
                color: dialog.textColour
                font.pointSize: 18
            }

            Grid {
                anchors.horizontalCenter: parent.horizontalCenter
                columns: 2
                spacing: 0.01 * dialog.height
                horizontalItemAlignment: Grid.AlignRight
                verticalItemAlignment: Grid.AlignVCenter

                Text {
                    text: qsTr("Password: ")
                    color: dialog.textColour
                    font.pointSize: 14
                }
                PasswordField {
                    id: passwordField
                    objectName: "unlockPasswordField"
                    showText: dialog.showUnlockPassword
                    onShowTextChanged: dialog.showUnlockPassword = showText
                    onTextChanged: dialog.passwordFailShown = false
                }
                Text {
                    id: confirmLabel
                    visible: dialog.settingPasswordValue
                    text: qsTr("Confirm Password: ")
                    color: dialog.textColour
                    font.pointSize: 14
                }
                PasswordField {
                    id: confirmField
                    objectName: "unlockConfirmField"
                    visible: dialog.settingPasswordValue
                    showText: dialog.showUnlockPassword2
                    onShowTextChanged: dialog.showUnlockPassword2 = showText
                }
            }

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 50 * dialog.mm
                height: 10 * dialog.mm

                OutlineButton {
                    id: okButton
                    objectName: "unlockOkButton"
                    anchors.left: parent.left
                    width: 20 * dialog.mm
                    height: parent.height
                    pointSize: 15
                    text: qsTr("Ok")
                    enabled: !dialog.settingPasswordValue || dialog.passwordsMatch
                    onClicked: {
                        dialog.hideClearText()
                        dialog.okClicked()
                    }
                }
                OutlineButton {
                    objectName: "unlockCancelButton"
                    anchors.right: parent.right
                    width: 20 * dialog.mm
                    height: parent.height
                    pointSize: 15
                    text: qsTr("Cancel")
                    onClicked: {
                        dialog.hideClearText()
                        dialog.cancelClicked()
                    }
                }
            }

            Text {
                objectName: "unlockFailText"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !dialog.settingPasswordValue
                text: qsTr("Password incorrect")
                color: dialog.passwordFailShown ? "red" : "transparent"
                font.pointSize: 18
            }
            Text {
                objectName: "unlockMismatchText"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: dialog.settingPasswordValue
                text: qsTr("Passwords do not match")
                color: dialog.passwordsMatch ? "transparent" : "red"
                font.pointSize: 18
            }
        }
    }
}
