// The login page: pick a unit (or the demo, or type an address), a user name
// and a password, then connect. The page stores the user name and password in
// the application object and emits one of its three signals; the main window
// turns them into a connection attempt or the demo.
import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Window
import MainActivitySingleton 1.0
import "Common"

FocusScope {
    id: page

    property bool usingStoredPassword: false
    property alias username: usernameField.text
    property alias password: passwordField.text
    property real cornerRadius: 0
    property bool showPassword: false
    // The main window's "Remember Details" box.
    property var rememberDetailsCheckBox: null

    signal loginClicked(int unitIndex)
    signal loginIpClicked(string ipAddress)
    signal loginDemoClicked()

    readonly property var foundUnitsManager: _application.foundUnitsManager
    readonly property color textColour: Qt.rgba(0.8, 0.79, 0.79, 1)
    readonly property color dimmedTextColour: Qt.rgba(0.8, 0.79, 0.79, 0.2)
    readonly property real minSide: Math.min(width, height)
    readonly property bool demoRowCurrent: unitPicker.currentIndex === unitPicker.demoModeIndex
    readonly property bool userListShown: userList.visible
    readonly property bool hidePassword: !passwordField.visible

    function connect() {
        _application.username = usernameField.text
        var row = unitPicker.currentIndex
        // The demo takes no password: the remembered one stays as it was, and
        // an empty field is not remembered as one.
        if (row !== unitPicker.demoModeIndex) {
            if (!usingStoredPassword)
                _application.setPassword(passwordField.text)
            if (!passwordField.visible)
                _application.setPassword("")
        }
        if (row === unitPicker.ipAddressIndex) {
            page.loginIpClicked(unitPicker.unitIpAddress)
            foundUnitsManager.setLastUnitNameAndIndex(row, unitPicker.unitIpAddress)
        } else if (row === unitPicker.demoModeIndex) {
            page.loginDemoClicked()
        } else {
            page.loginClicked(row)
            foundUnitsManager.setLastUnitNameFromIndex(row)
        }
        if (!rememberDetailsCheckBox || !rememberDetailsCheckBox.checked) {
            usernameField.text = ""
            passwordField.text = ""
        }
    }

    Keys.onReleased: function (event) {
        if (event.key === Qt.Key_Back) {
            event.accepted = true
            if (!_application.kioskMode && !_application.isProDVX)
                Qt.exit(0)
        }
    }

    PageBackground {
        anchors.fill: parent
    }

    Item {
        id: logoArea
        width: parent.width
        height: 0.25 * parent.height
        Image {
            anchors.centerIn: parent
            width: 0.4 * page.minSide
            height: Math.min(parent.height, implicitHeight > 0 ? width * implicitHeight / Math.max(1, implicitWidth) : parent.height)
            fillMode: Image.PreserveAspectFit
            source: _application.norvaneBuild ? "qrc:/AppLogoNorvane" : "qrc:/AppLogoZK"
            sourceSize.width: Math.max(1, width * Screen.devicePixelRatio)
        }
    }

    UnitPicker {
        id: unitPicker
        objectName: "unitPicker"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: userGrid.top
        anchors.bottomMargin: 0.05 * page.height
        width: page.width > page.height ? 0.5 * page.width : 0.8 * page.width
        height: 0.4 * page.height
        ipAddressIndex: 1
        demoModeIndex: 0
        focus: true
        color: Qt.rgba(1, 1, 1, 0.08)
        highlightColour: Qt.rgba(0, 0, 0, 0.5)
        textColour: page.textColour
        borderColour: Qt.rgba(0, 0, 0, 0)
        focusBorderColour: page.textColour
        cornerRadius: page.cornerRadius
        onUnitIpAddressChanged: page.foundUnitsManager.unitIPAddressChanged()
    }

    Grid {
        id: userGrid
        objectName: "userGrid"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: connectButton.top
        anchors.bottomMargin: 0.05 * page.height
        height: 0.12 * page.height
        columns: 3
        rows: 2
        spacing: 0.1 * height
        verticalItemAlignment: Grid.AlignVCenter

        Text {
            id: usernameLabel
            text: qsTr("Username: ")
            font.bold: true
            font.pixelSize: Math.max(1, 0.2 * userGrid.height)
            color: page.demoRowCurrent ? page.dimmedTextColour : page.textColour
        }
        Item {
            id: userCell
            width: 0.3 * unitPicker.width
            height: 0.45 * userGrid.height

            TextField {
                id: usernameField
                objectName: "usernameField"
                anchors.fill: parent
                visible: !userList.visible
                selectByMouse: true
                font.pixelSize: usernameLabel.font.pixelSize
                color: page.demoRowCurrent ? page.dimmedTextColour : page.textColour
                enabled: !page.demoRowCurrent
                verticalAlignment: TextInput.AlignVCenter
                background: Rectangle { color: Qt.rgba(1, 1, 1, 0.08) }
            }

            ComboBox {
                id: userList
                objectName: "userList"
                anchors.fill: parent
                model: page.foundUnitsManager ? page.foundUnitsManager.selectedUnitUserList : []
                visible: count > 0
                focusPolicy: Qt.NoFocus
                font.pixelSize: usernameLabel.font.pixelSize

                function takeCurrent() {
                    if (currentIndex >= 0)
                        usernameField.text = currentText
                }
                function followModel() {
                    if (count === 0) {
                        currentIndex = -1
                        return
                    }
                    var known = find(usernameField.text)
                    currentIndex = known >= 0 ? known : 0
                    usernameField.text = textAt(currentIndex)
                }

                onVisibleChanged: {
                    if (visible)
                        takeCurrent()
                }
                onActivated: takeCurrent()
                onModelChanged: followModel()
                onCountChanged: followModel()

                contentItem: Text {
                    leftPadding: 0.1 * userList.height
                    text: userList.displayText
                    font: userList.font
                    color: page.textColour
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle { color: "black" }
                delegate: ItemDelegate {
                    required property string modelData
                    required property int index
                    width: userList.width
                    highlighted: userList.highlightedIndex === index
                    contentItem: Text {
                        text: modelData
                        font: userList.font
                        color: Qt.rgba(0.7, 0.7, 0.7, 1)
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    background: Rectangle {
                        color: parent.highlighted ? Qt.rgba(0.3, 0.3, 0.3, 1)
                                                  : parent.hovered ? Qt.rgba(0.2, 0.2, 0.2, 1) : "black"
                    }
                }
            }
        }
        Item {
            id: userExtraCell
            width: 1.3 * usernameLabel.width
            height: usernameField.height

            OutlineButton {
                id: requestUsersButton
                objectName: "requestUsersButton"
                anchors.fill: parent
                visible: page.foundUnitsManager && page.foundUnitsManager.selectedUnitIsIPAddress
                         && !page.foundUnitsManager.hasUserListIPAddressError
                pixelSize: 0.35 * height
                text: userList.visible ? qsTr("Refresh Users") : qsTr("Request Users")
                onClicked: page.foundUnitsManager.requestIPAddressUserList(unitPicker.unitIpAddress)
            }
            Text {
                objectName: "userListStatus"
                anchors.fill: parent
                visible: page.foundUnitsManager && page.foundUnitsManager.selectedUnitIsIPAddress
                         && page.foundUnitsManager.hasUserListIPAddressError
                text: page.foundUnitsManager ? page.foundUnitsManager.userListIPAddressError : ""
                font.pixelSize: Math.max(1, 0.35 * height)
                color: "white"
                wrapMode: Text.WordWrap
                fontSizeMode: Text.Fit
                minimumPixelSize: 5
                verticalAlignment: Text.AlignVCenter
            }
        }

        Text {
            id: passwordLabel
            text: passwordField.visible ? qsTr("Password: ") : "       "
            font.bold: true
            font.pixelSize: usernameLabel.font.pixelSize
            color: page.demoRowCurrent ? page.dimmedTextColour : page.textColour
        }
        TextField {
            id: passwordField
            objectName: "passwordField"
            width: userCell.width
            height: userCell.height
            visible: {
                if (!userList.visible)
                    return true
                var flags = page.foundUnitsManager ? page.foundUnitsManager.selectedUnitUserHasPasswordList : []
                if (!flags || userList.currentIndex < 0 || userList.currentIndex >= flags.length)
                    return true
                return flags[userList.currentIndex] === true
            }
            echoMode: page.showPassword ? TextInput.Normal : TextInput.Password
            passwordMaskDelay: 1000
            // The remembered password's bullets, for a unit (the demo needs none).
            placeholderText: page.usingStoredPassword && _application.passwordStored
                             && !page.demoRowCurrent
                             ? "\u2022\u2022\u2022\u2022\u2022\u2022" : ""
            placeholderTextColor: page.textColour
            font.pixelSize: usernameLabel.font.pixelSize
            color: page.demoRowCurrent ? page.dimmedTextColour : page.textColour
            enabled: !page.demoRowCurrent
            verticalAlignment: TextInput.AlignVCenter
            background: Rectangle { color: Qt.rgba(1, 1, 1, 0.08) }
            // Only the user's own typing gives the remembered password up: the
            // main window empties the field and the field gets its focus back
            // whenever the page shows again, and neither is a new password.
            onTextEdited: page.usingStoredPassword = false
            onActiveFocusChanged: {
                if (!activeFocus)
                    page.showPassword = false
            }

            Item {
                objectName: "showPasswordButton"
                x: parent.width + 0.1 * width
                width: parent.height
                height: parent.height
                visible: passwordField.visible
                enabled: !page.usingStoredPassword
                Image {
                    anchors.fill: parent
                    source: page.showPassword ? "qrc:/hidePassword" : "qrc:/showPassword"
                    sourceSize: Qt.size(width, height)
                    fillMode: Image.PreserveAspectFit
                    opacity: parent.enabled ? 1.0 : 0.2
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.showPassword = !page.showPassword
                }
            }
        }
        Item {
            width: userExtraCell.width
            height: userExtraCell.height
        }
    }

    OutlineButton {
        id: connectButton
        objectName: "connectButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 0.05 * page.height
        height: 0.05 * page.height
        width: 3 * height
        pixelSize: 0.2 * userGrid.height
        text: page.demoRowCurrent ? qsTr("Start Demo") : qsTr("Connect")
        onClicked: page.connect()
    }

    Text {
        id: privacy
        objectName: "privacyLink"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 0.01 * page.width
        anchors.bottomMargin: 0.01 * page.height
        font.pixelSize: Math.max(1, 0.025 * page.minSide)
        font.underline: true
        height: font.pixelSize * 1.2
        width: 3 * height
        visible: !_application.kioskMode && !_application.isProDVX
        text: qsTr("Privacy")
        color: privacyArea.pressed ? page.dimmedTextColour : page.textColour
        MouseArea {
            id: privacyArea
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: 2 * parent.width
            height: 3 * parent.height
            onClicked: {
                if (!_application.kioskMode && !_application.isProDVX)
                    Qt.openUrlExternally(_application.privacyURL)
            }
        }
    }
    Text {
        objectName: "versionText"
        anchors.left: privacy.right
        anchors.leftMargin: 0.01 * page.width
        anchors.verticalCenter: privacy.verticalCenter
        font.pixelSize: privacy.font.pixelSize
        text: "V" + _application.version
        color: page.textColour
    }

    // Phone platforms: a touch outside the soft keyboard hides it.
    MouseArea {
        anchors.fill: parent
        visible: (Qt.platform.os === "android" || Qt.platform.os === "ios") && Qt.inputMethod.visible
        onPressed: Qt.inputMethod.hide()
    }
}
