// The main window: every page of the runner stacked in one window, the menus,
// the PIN pads and dialogs, and the state machine that decides which page
// shows and drives the application object on the way (login, connecting,
// downloading, bringing units online, content, demo, failures).
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtQml.StateMachine as DSM
import MainActivitySingleton 1.0
import IOSWebView 1.0
import "Common"

ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"

    property bool inDemoMode: false
    property real cornerRadius: Math.min(width, height) * 0.007
    property bool connectingToUnitsGuard: true

    readonly property bool android: Qt.platform.os === "android"
    readonly property bool ios: Qt.platform.os === "ios"
    // Windows and macOS show no licence page; every other platform shows it
    // until the agreement is accepted.
    readonly property bool desktopPlatform: Qt.platform.os === "windows" || Qt.platform.os === "osx"
    readonly property color pageTextColour: Qt.rgba(0.8, 0.79, 0.79, 1)
    readonly property real mm: Screen.pixelDensity > 0 ? Screen.pixelDensity : 4
    readonly property var currentConfig: _application.currentConfig
    readonly property var connectionInterface: currentConfig && currentConfig.connectionInterface
                                               ? currentConfig.connectionInterface : noConnectionInterface
    // Stands in while there is no configuration, so the transitions always
    // have their signals.
    readonly property QtObject noConnectionInterface: QtObject {
        readonly property bool allUnitsReady: false
        readonly property bool lostCommsLowTTL: false
        readonly property var units: null
        signal someUnitsReadyChanged()
        signal someUnitsAuthenticationFailed()
        function disconnectAllUnits() {}
    }
    readonly property var foundUnitsManager: _application.foundUnitsManager

    // The unit row of the last login request, kept by the transition's guard.
    property int requestedUnitIndex: -1
    property string requestedIpAddress: ""
    function keepUnitIndex(unitIndex) {
        requestedUnitIndex = unitIndex
        return true
    }
    function keepIpAddress(ipAddress) {
        requestedIpAddress = ipAddress
        return true
    }

    minimumWidth: 320
    minimumHeight: 240
    visible: true
    title: _application.norvaneBuild ? qsTr("Quillon Runner") : qsTr("Surfex App")
    color: "black"

    // The application sets up the window (geometry, full screen in kiosk mode)
    // once, as soon as it is visible.
    property bool windowReadyReported: false
    function reportWindowReady() {
        if (visible && !windowReadyReported) {
            windowReadyReported = true
            _application.applicationWindowReady()
        }
    }
    onVisibleChanged: reportWindowReady()
    Component.onCompleted: reportWindowReady()

    onClosing: function (close) {
        if (_application.kioskMode || _application.isProDVX) {
            close.accepted = false
            return
        }
        contentPage.destroyContent()
    }

    Connections {
        target: _application
        function onKioskModeChanged() {
            MainActivity.setKioskMode(_application.kioskMode)
        }
    }

    Timer {
        id: contentPageDelay
        objectName: "contentPageDelay"
        interval: 500
        repeat: false
    }
    Timer {
        id: autoLoginRetryTimer
        objectName: "autoLoginRetryTimer"
        interval: 2000
        repeat: false
    }

    // ---- Menu bar -------------------------------------------------------

    menuBar: MenuBar {
        id: menuBar
        objectName: "menuBar"
        visible: !mainWindow.android && !mainWindow.ios && !_application.kioskMode
        height: visible ? 25 : 0
        font.pointSize: 12

        // The menus close on a press outside their title and themselves,
        // not on Escape, which the shortcut below handles for them.
        readonly property int menuClosePolicy: Popup.CloseOnPressOutsideParent
                                               | Popup.CloseOnReleaseOutsideParent
        readonly property var shownMenu: fileMenu.visible ? fileMenu
                                       : optionsMenu.visible ? optionsMenu
                                       : helpMenu.visible ? helpMenu : null

        // Escape closes the open menu. A menu closed by other means than the
        // bar while the pointer rests on its title leaves the bar holding
        // that title in its mode where menus open on hover, with none open:
        // the next title the pointer crosses opens, the click on it closes it
        // again, and the click after that lands on the page. Where that
        // happened (the title is still highlighted), the title's own trigger
        // (a menu's parent is its title) takes the bar back to waiting for a
        // click; the keyboard, which that hands to the title, goes back to
        // the page as after any menu.
        Shortcut {
            sequences: [StandardKey.Cancel]
            enabled: menuBar.shownMenu !== null
            onActivated: {
                const menu = menuBar.shownMenu
                const title = menu.parent
                menu.close()
                if (title.highlighted) {
                    const page = mainWindow.activeFocusItem
                    title.triggered()
                    if (page)
                        page.forceActiveFocus()
                }
            }
        }

        background: Rectangle {
            color: "#000000"
        }
        delegate: MenuBarItem {
            id: menuBarItem
            implicitHeight: 25
            font.pointSize: 12
            contentItem: Text {
                text: menuBarItem.text
                font: menuBarItem.font
                color: "#B3B3B3"
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            background: Rectangle {
                color: menuBarItem.highlighted ? "#222222" : "#000000"
            }
        }

        Menu {
            id: fileMenu
            objectName: "fileMenu"
            closePolicy: menuBar.menuClosePolicy
            title: qsTr("File")
            background: Rectangle {
                implicitWidth: 200
                color: "black"
            }
            CustomMenuItem {
                objectName: "logOutMenuItem"
                text: qsTr("Log out")
                enabled: contentPage.visible
                onTriggered: slideOutMenu.logoutClicked()
            }
            CustomMenuSeparator {
            }
            CustomMenuItem {
                objectName: "exitMenuItem"
                text: qsTr("Exit")
                onTriggered: mainWindow.close()
            }
        }
        Menu {
            id: optionsMenu
            objectName: "optionsMenu"
            closePolicy: menuBar.menuClosePolicy
            title: qsTr("Options")
            background: Rectangle {
                implicitWidth: 200
                color: "black"
            }
            LoginPageCheckBox {
                id: rememberDetailsCheckBox
                objectName: "rememberDetailsMenuCheckBox"
                width: 200
                height: 30
                text: qsTr("Remember Details")
                font.pixelSize: 15
                textColour: "#B3B3B3"
                indicatorColour: "#333333"
                cornerRadius: mainWindow.cornerRadius
                checked: _application.rememberLoginDetails
                enabled: loginPage.visible
                background: Rectangle { color: "black" }
                onToggled: {
                    _application.rememberLoginDetails = checked
                    if (!checked)
                        _application.autoLogin = false
                }
            }
            LoginPageCheckBox {
                objectName: "autoLoginMenuCheckBox"
                width: 200
                height: 30
                text: qsTr("Auto Login")
                font.pixelSize: 15
                textColour: "#B3B3B3"
                indicatorColour: "#333333"
                cornerRadius: mainWindow.cornerRadius
                checked: _application.autoLogin
                enabled: rememberDetailsCheckBox.checked && loginPage.visible
                background: Rectangle { color: "black" }
                onToggled: _application.autoLogin = checked
            }
        }
        Menu {
            id: helpMenu
            objectName: "helpMenu"
            closePolicy: menuBar.menuClosePolicy
            title: qsTr("Help")
            background: Rectangle {
                implicitWidth: 200
                color: "black"
            }
            CustomMenuItem {
                objectName: "aboutMenuItem"
                text: qsTr("About")
                onTriggered: aboutPage.visible = !aboutPage.visible
            }
            CustomMenuItem {
                objectName: "helpMenuItem"
                text: qsTr("Help")
                onTriggered: MainActivity.openHelp(0, 0, 0, 0)
            }
        }
    }

    // ---- Layer 1: login page ---------------------------------------------

    LoginPage {
        id: loginPage
        objectName: "loginPage"
        anchors.fill: parent
        visible: false
        cornerRadius: mainWindow.cornerRadius
        rememberDetailsCheckBox: rememberDetailsCheckBox
        onVisibleChanged: {
            if (visible)
                forceActiveFocus()
        }
    }

    // ---- Layer 2: task in progress ----------------------------------------

    TaskInProgressPage {
        id: progressPage
        objectName: "progressPage"
        anchors.fill: parent
        visible: false
        textColour: mainWindow.pageTextColour
        buttonTextColour: "white"
        progressBarColour: Qt.rgba(0.07, 0.13, 0.15, 1)
        cornerRadius: mainWindow.cornerRadius
        onVisibleChanged: {
            if (visible)
                forceActiveFocus()
        }
    }

    // ---- Layer 3: connecting to units -------------------------------------

    ConnectingToUnitsPage {
        id: connectingToUnitsPage
        objectName: "connectingToUnitsPage"
        anchors.fill: parent
        visible: false
        connectionInterface: mainWindow.connectionInterface
        onVisibleChanged: {
            if (visible)
                forceActiveFocus()
        }
    }

    // ---- Layer 4: task failure --------------------------------------------

    TaskFailurePage {
        id: failurePage
        objectName: "failurePage"
        anchors.fill: parent
        visible: false
        textColour: mainWindow.pageTextColour
        buttonTextColour: "white"
        cornerRadius: mainWindow.cornerRadius
        onVisibleChanged: {
            if (visible)
                forceActiveFocus()
        }
    }

    // ---- Layer 5: content --------------------------------------------------

    FocusScope {
        id: contentScope
        objectName: "contentScope"
        anchors.fill: parent

        Keys.onReleased: function (event) {
            if (event.key === Qt.Key_Back) {
                event.accepted = true
                if (slideOutMenu.shown)
                    slideOutMenu.hide()
                else
                    slideOutMenu.show()
            }
        }

        Rectangle {
            objectName: "contentBackdrop"
            anchors.fill: parent
            color: Qt.rgba(0.07, 0.13, 0.15, 1)
            visible: contentPage.visible && contentPage.fixedAspectRatio
        }

        ContentPage {
            id: contentPage
            objectName: "contentPage"
            anchors.centerIn: parent
            width: fixedAspectRatio ? Math.min(contentScope.height * aspectRatio, contentScope.width)
                                    : contentScope.width
            height: fixedAspectRatio ? Math.min(contentScope.width / aspectRatio, contentScope.height)
                                     : contentScope.height
            visible: false
            demoMode: mainWindow.inDemoMode
            onWidthChanged: _application.setRunnerContentAreaSize(width, height)
            onHeightChanged: _application.setRunnerContentAreaSize(width, height)
            onVisibleChanged: {
                if (visible)
                    contentScope.forceActiveFocus()
            }
        }

        PinPad {
            id: screensaverPinPad
            objectName: "screensaverPinPad"
            anchors.fill: parent
            visible: _application.showScreensaverPinPad
            onClickedOK: {
                if (pinString === _application.screensaverPIN) {
                    _application.showScreensaverPinPad = false
                    _application.showScreensaver = false
                } else {
                    incorrectPin()
                }
            }
            onClickedCancel: _application.showScreensaverPinPad = false
        }

        // A swipe from the left edge opens the slide-out menu.
        MouseArea {
            id: swipeArea
            objectName: "swipeArea"
            property real pressX: 0
            x: 0
            y: 0
            z: 1
            width: 2 * mainWindow.mm
            height: parent.height
            visible: mainWindow.android || (mainWindow.ios && !_application.kioskMode)
            propagateComposedEvents: true
            onPressed: function (mouse) {
                pressX = mouse.x
                mouse.accepted = true
            }
            onPositionChanged: function (mouse) {
                if (mouse.x - pressX > 5 * mainWindow.mm && !slideOutMenu.shown)
                    slideOutMenu.show()
            }
            onClicked: function (mouse) { mouse.accepted = false }
        }

        // The slide-out menu: a half-dark backdrop over the window and a panel
        // that slides in from the left.
        Item {
            id: slideOutMenu
            objectName: "slideOutMenu"

            property bool shown: false

            signal logoutClicked()
            signal unlockClicked()

            function show() {
                shown = true
                hideAnimation.stop()
                showAnimation.start()
            }
            function hide() {
                shown = false
                showAnimation.stop()
                hideAnimation.start()
            }

            anchors.fill: parent
            z: 2

            Connections {
                target: _application
                function onShowScreensaverChanged() {
                    if (_application.showScreensaver && slideOutMenu.shown)
                        slideOutMenu.hide()
                }
            }

            ParallelAnimation {
                id: showAnimation
                NumberAnimation { target: backdrop; property: "opacity"; from: 0; to: 1; duration: 250 }
                NumberAnimation { target: panel; property: "x"; from: -panel.width; to: 0; duration: 250 }
            }
            ParallelAnimation {
                id: hideAnimation
                NumberAnimation { target: backdrop; property: "opacity"; from: 1; to: 0; duration: 250 }
                NumberAnimation { target: panel; property: "x"; from: 0; to: -panel.width; duration: 250 }
            }

            Rectangle {
                id: backdrop
                objectName: "slideOutBackdrop"
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.5)
                opacity: 0
                visible: (opacity > 0 || showAnimation.running || hideAnimation.running)
                         && !(mainWindow.ios && _application.kioskMode)

                MouseArea {
                    anchors.fill: parent
                    onPressed: slideOutMenu.hide()
                }

                Rectangle {
                    id: panel
                    objectName: "slideOutPanel"
                    x: -width
                    width: 50 * mainWindow.mm
                    height: parent.height
                    color: Qt.rgba(0.07, 0.13, 0.15, 1)

                    MouseArea {
                        anchors.fill: parent
                    }

                    readonly property int itemCount: {
                        var count = 0
                        for (var i = 0; i < panelColumn.children.length; ++i) {
                            if (panelColumn.children[i].visible)
                                count += 1
                        }
                        return Math.max(1, count)
                    }
                    readonly property real screenHeightMm: Screen.height / mainWindow.mm
                    readonly property real buttonHeight: screenHeightMm < 10 * itemCount
                                                         ? Screen.height / itemCount : 10 * mainWindow.mm

                    component PanelButton: Button {
                        id: panelButton
                        width: 30 * mainWindow.mm
                        height: panel.buttonHeight
                        focusPolicy: Qt.NoFocus
                        background: Rectangle {
                            color: "transparent"
                            Rectangle {
                                anchors.fill: parent
                                color: "white"
                                opacity: 0.08
                                visible: panelButton.pressed
                            }
                        }
                        contentItem: Text {
                            text: panelButton.text
                            color: "white"
                            opacity: panelButton.enabled ? 1.0 : 0.2
                            font.pointSize: 15
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                    component PanelSeparator: Item {
                        width: panel.width
                        height: panel.buttonHeight / 2
                        Rectangle {
                            anchors.centerIn: parent
                            width: 0.8 * panel.width
                            height: 1
                            color: Qt.rgba(0.2, 0.27, 0.31, 1)
                            visible: !_application.kioskMode
                        }
                    }

                    Column {
                        id: panelColumn
                        anchors.horizontalCenter: parent.horizontalCenter

                        PanelButton {
                            objectName: "unlockButton"
                            text: qsTr("Unlock")
                            visible: _application.kioskMode
                            onClicked: {
                                slideOutMenu.hide()
                                slideOutMenu.unlockClicked()
                            }
                        }
                        PanelButton {
                            objectName: "logoutButton"
                            text: qsTr("Log out")
                            visible: !_application.kioskMode
                            enabled: contentPage.visible
                            onClicked: {
                                slideOutMenu.hide()
                                slideOutMenu.logoutClicked()
                            }
                        }
                        PanelButton {
                            objectName: "quitButton"
                            text: qsTr("Quit")
                            visible: !_application.kioskMode
                            onClicked: {
                                if (_application.isProDVX)
                                    _application.showQuitPinPad = true
                                else
                                    Qt.exit(0)
                            }
                        }
                        PanelSeparator {
                        }
                        PanelButton {
                            objectName: "aboutButton"
                            text: qsTr("About")
                            visible: !_application.kioskMode
                            onClicked: {
                                slideOutMenu.hide()
                                aboutPage.visible = true
                            }
                        }
                        PanelButton {
                            objectName: "helpButton"
                            text: qsTr("Help")
                            visible: !_application.kioskMode
                            onClicked: {
                                slideOutMenu.hide()
                                MainActivity.openHelp(0, 0, mainWindow.width * Screen.devicePixelRatio,
                                                      (mainWindow.height - helpBar.height) * Screen.devicePixelRatio)
                                helpBar.visible = true
                            }
                        }
                        PanelSeparator {
                        }
                        LoginPageCheckBox {
                            id: slideRememberDetails
                            objectName: "rememberDetailsSlideCheckBox"
                            width: 45 * mainWindow.mm
                            height: 10 * mainWindow.mm
                            visible: loginPage.visible && !_application.kioskMode
                            text: qsTr("Remember Details")
                            font.pointSize: 15
                            textColour: "white"
                            indicatorColour: Qt.rgba(1, 1, 1, 0.08)
                            cornerRadius: mainWindow.cornerRadius
                            checked: _application.rememberLoginDetails
                            onToggled: {
                                _application.rememberLoginDetails = checked
                                if (!checked)
                                    _application.autoLogin = false
                            }
                        }
                        LoginPageCheckBox {
                            objectName: "autoLoginSlideCheckBox"
                            width: 40 * mainWindow.mm
                            height: 10 * mainWindow.mm
                            visible: loginPage.visible && !_application.kioskMode
                            enabled: slideRememberDetails.checked
                            text: qsTr("Auto Login")
                            font.pointSize: 15
                            textColour: "white"
                            indicatorColour: Qt.rgba(1, 1, 1, 0.08)
                            cornerRadius: mainWindow.cornerRadius
                            checked: _application.autoLogin
                            onToggled: _application.autoLogin = checked
                        }
                        LoginPageCheckBox {
                            id: kioskModeCheckBox
                            objectName: "kioskModeSlideCheckBox"
                            width: 40 * mainWindow.mm
                            height: 10 * mainWindow.mm
                            visible: !_application.isProDVX && !_application.kioskMode
                                     && MainActivity.kioskModeAvailable && !mainWindow.ios && loginPage.visible
                            text: qsTr("Kiosk Mode")
                            font.pointSize: 15
                            textColour: "white"
                            indicatorColour: Qt.rgba(1, 1, 1, 0.08)
                            cornerRadius: mainWindow.cornerRadius
                            checked: _application.kioskMode
                            onClicked: slideOutMenu.hide()
                        }
                        ComboBox {
                            objectName: "orientationComboBox"
                            width: 40 * mainWindow.mm
                            height: 10 * mainWindow.mm
                            visible: _application.isProDVX
                            focusPolicy: Qt.NoFocus
                            model: [qsTr("Auto Rotate"), qsTr("Portrait"), qsTr("Landscape"),
                                    qsTr("Reverse Portrait"), qsTr("Reverse Landscape")]
                            currentIndex: MainActivity.forcedOrientation + 1
                            onActivated: function (index) {
                                MainActivity.forceUnderlyingOrientation(index - 1)
                            }
                        }
                    }
                }
            }

        }
    }

    // ---- Layer 6: unlock password dialog ------------------------------------

    UnlockPasswordDialog {
        id: unlockPasswordDialog
        objectName: "unlockPasswordDialog"
        anchors.fill: parent
        visible: false
        cornerRadius: mainWindow.cornerRadius
    }

    // ---- Layer 7: newer configuration version -----------------------------

    WarningPage {
        id: newerVersionPage
        objectName: "newerVersionPage"
        anchors.fill: parent
        visible: false
        cornerRadius: mainWindow.cornerRadius
        warningTitleText: qsTr("Version Warning")
        warningText: qsTr("Downloaded data version is newer than app version ") + _application.version
                     + qsTr("\nUnknown elements will be ignored")
        onVisibleChanged: {
            if (visible)
                forceActiveFocus()
        }
    }

    // ---- Layer 8: help ------------------------------------------------------

    FocusScope {
        id: helpScope
        objectName: "helpScope"
        anchors.fill: parent
        focus: helpBar.visible

        function closeHelp() {
            MainActivity.closeHelp()
            helpBar.visible = false
        }

        Keys.onReleased: function (event) {
            if (event.key === Qt.Key_Back) {
                event.accepted = true
                helpScope.closeHelp()
            }
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            visible: helpBar.visible
        }

        IOSWebView {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: helpBar.top
            visible: helpBar.visible
        }

        Rectangle {
            id: helpBar
            objectName: "helpBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 0.15 * mainWindow.height
            visible: false
            gradient: Gradient {
                GradientStop { position: 0.0; color: Qt.rgba(0, 0.02, 0.03, 1) }
                GradientStop { position: 1.0; color: Qt.rgba(0.07, 0.13, 0.15, 1) }
            }
            onHeightChanged: {
                if (visible)
                    MainActivity.resizeHelp(0, 0, mainWindow.width, mainWindow.height - height)
            }

            OutlineButton {
                anchors.centerIn: parent
                height: 0.1 * mainWindow.height
                width: 3 * height
                pointSize: 15
                text: qsTr("Close")
                onClicked: helpScope.closeHelp()
            }
        }
    }

    // ---- Layer 9: about -----------------------------------------------------

    FocusScope {
        id: aboutScope
        objectName: "aboutScope"
        anchors.fill: parent
        focus: aboutPage.visible

        Keys.onReleased: function (event) {
            if (event.key === Qt.Key_Back) {
                event.accepted = true
                aboutPage.visible = false
            }
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            visible: aboutPage.visible
        }
        AboutPage {
            id: aboutPage
            objectName: "aboutPage"
            anchors.fill: parent
            visible: false
            textColour: mainWindow.pageTextColour
            cornerRadius: mainWindow.cornerRadius
        }
    }

    // ---- Layer 10: task confirmation ---------------------------------------

    FocusScope {
        anchors.fill: parent
        focus: taskConfirmationPage.visible

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            visible: taskConfirmationPage.visible
        }
        TaskConfirmationPage {
            id: taskConfirmationPage
            objectName: "taskConfirmationPage"
            anchors.fill: parent
            visible: false
            onOkClicked: {
                visible = false
                _application.kioskMode = true
            }
            onCancelClicked: {
                visible = false
                _application.kioskMode = false
            }
        }
    }

    // ---- Layer 11: licence agreement ----------------------------------------

    Loader {
        id: eulaLoader
        objectName: "eulaLoader"
        anchors.fill: parent
        active: !_application.eulaAccepted && !mainWindow.desktopPlatform
        source: "EULA.qml"
        onLoaded: item.cornerRadius = Qt.binding(function () { return mainWindow.cornerRadius })
        Connections {
            target: eulaLoader.item
            function onEulaAccepted() {
                if (!MainActivity.gestureNavigation)
                    swipeHint.state = "shown"
                _application.eulaAccepted = true
            }
        }
    }

    // ---- Layer 12: quit PIN pad ----------------------------------------------

    PinPad {
        id: quitPinPad
        objectName: "quitPinPad"
        anchors.fill: parent
        promptText: qsTr("Enter PIN to quit:")
        visible: _application.showQuitPinPad && !helpBar.visible && !aboutPage.visible
        onClickedOK: {
            if (pinString === _application.proDVXPIN) {
                console.log("pin ok")
                MainActivity.setKioskMode(false)
                _application.showQuitPinPad = false
                Qt.exit(0)
            } else {
                incorrectPin()
            }
        }
        onClickedCancel: _application.showQuitPinPad = false
    }

    // ---- Layer 13: gesture-navigation arrow ---------------------------------

    Rectangle {
        objectName: "gestureArrow"
        visible: MainActivity.gestureNavigation && !slideOutMenu.shown
        width: 15 * Screen.devicePixelRatio
        height: 1.25 * width
        radius: 0.2 * width
        x: -width / 2
        y: 0.15 * mainWindow.height
        color: Qt.rgba(0, 0, 0, 0.5)
        Image {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width / 2
            height: width
            source: parent.visible ? "image://imageProvider/default_source_sel_arrow_r_0" : ""
            sourceSize: Qt.size(15, 15)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: slideOutMenu.show()
        }
    }

    // ---- Layer 14: swipe hint -------------------------------------------------

    PopupBubble {
        id: swipeHint
        objectName: "swipeHint"
        text: qsTr("Swipe from this edge \nto open menu.")
        pageWidth: mainWindow.width
        pageHeight: mainWindow.height
        pointerSide: 1
        pointerFraction: 0.5
        pointerX: 0
        pointerY: 0.8 * mainWindow.height
        popupColour: Qt.rgba(0, 0.02, 0.03, 1)
    }

    // ---- State machine ----------------------------------------------------------

    DSM.StateMachine {
        id: stateMachine
        objectName: "stateMachine"
        initialState: autoLoginCheck
        running: true

        DSM.State {
            id: autoLoginCheck
            objectName: "autoLoginCheck"
            signal normalLogin()
            onEntered: {
                if (_application.autoLogin) {
                    progressPage.text = qsTr("Auto Connecting...")
                    progressPage.visible = true
                    autoLoginRetryTimer.start()
                } else {
                    autoLoginCheck.normalLogin()
                }
            }
            onExited: progressPage.visible = false

            DSM.SignalTransition {
                targetState: autoConnectingPageOpen
                signal: autoLoginRetryTimer.triggered
                onTriggered: _application.autoLoginToUnit()
            }
            DSM.SignalTransition {
                targetState: loginPageOpen
                signal: autoLoginCheck.normalLogin
            }
        }

        DSM.State {
            id: loginPageOpen
            objectName: "loginPageOpen"
            initialState: loginKioskState
            onEntered: {
                MainActivity.lockOrientation(false, false)
                mainWindow.connectionInterface.disconnectAllUnits()
                _application.disconnectAndRemovePrimaryUnit()
                if (_application.rememberLoginDetails) {
                    loginPage.username = _application.username
                    if (_application.passwordStored)
                        loginPage.password = ""
                    loginPage.usingStoredPassword = _application.passwordStored
                } else {
                    loginPage.usingStoredPassword = false
                }
                if (mainWindow.foundUnitsManager)
                    mainWindow.foundUnitsManager.pauseUserListQuery(false)
                loginPage.visible = true
            }
            onExited: {
                loginPage.visible = false
                if (mainWindow.foundUnitsManager)
                    mainWindow.foundUnitsManager.pauseUserListQuery(true)
            }

            KioskModePasswordState {
                id: loginKioskState
                objectName: "loginKioskState"
                kioskModeCheckBoxItem: kioskModeCheckBox
                unlockPasswordDialogItem: unlockPasswordDialog
                slideOutMenuItem: slideOutMenu
            }

            DSM.SignalTransition {
                targetState: connectingPageOpen
                signal: loginPage.loginClicked
                // The guard sees the signal's argument; it keeps it for the action.
                guard: mainWindow.keepUnitIndex(unitIndex)
                onTriggered: _application.connectToPrimaryUnit(
                                 mainWindow.foundUnitsManager.getUnitName(mainWindow.requestedUnitIndex))
            }
            DSM.SignalTransition {
                targetState: connectingPageOpen
                signal: loginPage.loginIpClicked
                guard: mainWindow.keepIpAddress(ipAddress)
                onTriggered: _application.connectToPrimaryUnit(mainWindow.requestedIpAddress)
            }
            DSM.SignalTransition {
                targetState: demoModeOpen
                signal: loginPage.loginDemoClicked
            }
        }

        DSM.State {
            id: autoConnectingPageOpen
            objectName: "autoConnectingPageOpen"
            property bool autoLoginCancelled: false
            onEntered: {
                autoLoginCancelled = false
                progressPage.text = qsTr("Auto Connecting...")
                progressPage.visible = true
                progressPage.cancelButtonVisible = !_application.kioskMode
            }
            onExited: {
                progressPage.cancelButtonVisible = false
                progressPage.visible = false
            }

            DSM.SignalTransition {
                targetState: loginPageOpen
                signal: _application.connectionAttemptFailed
                guard: autoConnectingPageOpen.autoLoginCancelled
            }
            DSM.SignalTransition {
                signal: _application.connectionAttemptFailed
                guard: !autoConnectingPageOpen.autoLoginCancelled
                onTriggered: autoLoginRetryTimer.start()
            }
            DSM.SignalTransition {
                signal: autoLoginRetryTimer.triggered
                onTriggered: _application.autoLoginToUnit()
            }
            DSM.SignalTransition {
                targetState: downloadingConfigPageOpen
                signal: _application.connectionAttemptSuccessful
                guard: !autoConnectingPageOpen.autoLoginCancelled
            }
            DSM.SignalTransition {
                targetState: loginPageOpen
                signal: _application.connectionAttemptSuccessful
                guard: autoConnectingPageOpen.autoLoginCancelled
            }
            DSM.SignalTransition {
                signal: progressPage.requestCancelSignal
                onTriggered: {
                    autoConnectingPageOpen.autoLoginCancelled = true
                    // Still waiting for the unit to be listed: nothing else
                    // would report an outcome.
                    _application.cancelAutoLogin()
                }
            }
        }

        DSM.State {
            id: connectingPageOpen
            objectName: "connectingPageOpen"
            property bool loginCancelled: false
            onEntered: {
                loginCancelled = false
                progressPage.text = qsTr("Connecting...")
                progressPage.visible = true
                progressPage.cancelButtonVisible = true
            }
            onExited: {
                progressPage.visible = false
                progressPage.cancelButtonVisible = false
            }

            DSM.SignalTransition {
                targetState: connectionAttemptFailedPageOpen
                signal: _application.connectionAttemptFailed
                guard: !connectingPageOpen.loginCancelled
            }
            DSM.SignalTransition {
                targetState: downloadingConfigPageOpen
                signal: _application.connectionAttemptSuccessful
                guard: !connectingPageOpen.loginCancelled
            }
            DSM.SignalTransition {
                targetState: loginPageOpen
                signal: _application.connectionAttemptFailed
                guard: connectingPageOpen.loginCancelled
            }
            DSM.SignalTransition {
                targetState: loginPageOpen
                signal: _application.connectionAttemptSuccessful
                guard: connectingPageOpen.loginCancelled
            }
            DSM.SignalTransition {
                signal: progressPage.requestCancelSignal
                onTriggered: connectingPageOpen.loginCancelled = true
            }
        }

        DSM.State {
            id: connectionAttemptFailedPageOpen
            objectName: "connectionAttemptFailedPageOpen"
            onEntered: {
                failurePage.headlineText = qsTr("Connection attempt failed")
                // The unit says why; the page never shows an empty reason.
                var reason = _application.primaryUnit
                        ? _application.primaryUnit.connectionFailureReason : ""
                failurePage.failureReasonText = reason !== "" ? reason
                                                              : qsTr("The unit could not be reached")
                failurePage.visible = true
            }
            onExited: failurePage.visible = false

            DSM.SignalTransition {
                targetState: loginPageOpen
                signal: failurePage.okClicked
            }
        }

        DSM.State {
            id: demoModeOpen
            objectName: "demoModeOpen"
            onEntered: {
                mainWindow.inDemoMode = true
                _application.enterDemoMode(true)
                progressPage.text = qsTr("Loading Demo Mode")
                progressPage.visible = true
                progressPage.progressBarVisible = false
            }
            onExited: progressPage.visible = false

            DSM.SignalTransition {
                targetState: contentPageOpen
                signal: _application.loadDemoConfigSuccessful
            }
            DSM.SignalTransition {
                targetState: demoModeFailedToLoad
                signal: _application.loadDemoConfigFailed
            }
        }

        DSM.State {
            id: demoModeFailedToLoad
            objectName: "demoModeFailedToLoad"
            onEntered: {
                mainWindow.inDemoMode = false
                failurePage.headlineText = qsTr("Demo mode failed to load")
                failurePage.failureReasonText = qsTr("The demo configuration could not be read")
                failurePage.visible = true
            }
            onExited: failurePage.visible = false

            DSM.SignalTransition {
                targetState: loginPageOpen
                signal: failurePage.okClicked
            }
        }

        DSM.State {
            id: downloadingConfigPageOpen
            objectName: "downloadingConfigPageOpen"
            onEntered: {
                progressPage.text = qsTr("Downloading data")
                progressPage.visible = true
                progressPage.progress = Qt.binding(function () { return _application.downloadProgress })
                progressPage.progressBarVisible = true
                _application.downloadConfig()
            }
            onExited: {
                progressPage.visible = false
                progressPage.progressBarVisible = false
            }

            DSM.SignalTransition {
                targetState: downloadConfigFailedPageOpen
                signal: _application.downloadConfigFailed
            }
            DSM.SignalTransition {
                targetState: connectingToUnitsPageOpen
                signal: _application.downloadConfigSuccessful
                guard: !mainWindow.currentConfig.configVersionIsNewer
            }
            DSM.SignalTransition {
                targetState: newerVersionPageOpen
                signal: _application.downloadConfigSuccessful
                guard: mainWindow.currentConfig.configVersionIsNewer
            }
        }

        DSM.State {
            id: connectingToUnitsPageOpen
            objectName: "connectingToUnitsPageOpen"
            onEntered: {
                connectingToUnitsPage.visible = true
                mainWindow.currentConfig.setOnline()
            }
            onExited: connectingToUnitsPage.visible = false

            DSM.SignalTransition {
                targetState: contentPageOpen
                signal: mainWindow.connectionInterface.allUnitsReadyChanged
                guard: mainWindow.connectionInterface.allUnitsReady
            }
            DSM.SignalTransition {
                signal: mainWindow.connectionInterface.someUnitsAuthenticationFailed
                onTriggered: connectingToUnitsPage.setAuthenticationFailure()
            }
            DSM.SignalTransition {
                targetState: loginPageOpen
                signal: connectingToUnitsPage.cancelPressed
            }
            DSM.SignalTransition {
                targetState: contentPageOpen
                signal: connectingToUnitsPage.continuePressed
                onTriggered: mainWindow.connectingToUnitsGuard = true
            }
            DSM.SignalTransition {
                signal: mainWindow.connectionInterface.someUnitsReadyChanged
                guard: mainWindow.connectingToUnitsGuard
                onTriggered: contentPageDelay.start()
            }
            DSM.SignalTransition {
                targetState: contentPageOpen
                signal: contentPageDelay.triggered
            }
            DSM.SignalTransition {
                targetState: updatingConfigPageOpen
                signal: _application.configUpdated
            }
        }

        DSM.State {
            id: updatingConfigPageOpen
            objectName: "updatingConfigPageOpen"
            onEntered: {
                progressPage.text = qsTr("Downloading updated data")
                progressPage.progress = Qt.binding(function () { return _application.downloadProgress })
                progressPage.progressBarVisible = true
                progressPage.visible = true
            }
            onExited: {
                progressPage.visible = false
                progressPage.progressBarVisible = false
            }

            DSM.SignalTransition {
                targetState: downloadConfigFailedPageOpen
                signal: _application.downloadConfigFailed
            }
            DSM.SignalTransition {
                targetState: connectingToUnitsPageOpen
                signal: _application.downloadConfigSuccessful
            }
        }

        DSM.State {
            id: downloadConfigFailedPageOpen
            objectName: "downloadConfigFailedPageOpen"
            onEntered: {
                failurePage.headlineText = qsTr("Failed to download data")
                failurePage.failureReasonText = _application.downloadConfigFailureReason !== ""
                        ? _application.downloadConfigFailureReason : qsTr("Unknown error")
                failurePage.visible = true
            }
            onExited: failurePage.visible = false

            DSM.SignalTransition {
                targetState: loginPageOpen
                signal: failurePage.okClicked
            }
        }

        DSM.State {
            id: contentPageOpen
            objectName: "contentPageOpen"
            initialState: contentKioskState
            signal configVersionIsNewer()
            onEntered: {
                contentPage.visible = true
                contentPage.createContent()
                if (mainWindow.currentConfig.configVersionIsNewer)
                    contentPageOpen.configVersionIsNewer()
            }
            onExited: {
                contentPage.visible = false
                contentPage.destroyContent()
                if (mainWindow.inDemoMode) {
                    mainWindow.inDemoMode = false
                    _application.enterDemoMode(false)
                }
            }

            KioskModePasswordState {
                id: contentKioskState
                objectName: "contentKioskState"
                kioskModeCheckBoxItem: kioskModeCheckBox
                unlockPasswordDialogItem: unlockPasswordDialog
                slideOutMenuItem: slideOutMenu
            }

            DSM.SignalTransition {
                targetState: loginPageOpen
                signal: slideOutMenu.logoutClicked
            }
            DSM.SignalTransition {
                targetState: loginPageOpen
                signal: _application.forceLogout
            }
            DSM.SignalTransition {
                signal: unlockPasswordDialog.okClicked
                onTriggered: {
                    if (_application.checkUnlockPassword(unlockPasswordDialog.password)) {
                        unlockPasswordDialog.visible = false
                        contentScope.forceActiveFocus()
                        _application.kioskMode = false
                    } else {
                        unlockPasswordDialog.showPasswordFail()
                    }
                }
            }
            DSM.SignalTransition {
                signal: unlockPasswordDialog.cancelClicked
                onTriggered: {
                    unlockPasswordDialog.visible = false
                    contentScope.forceActiveFocus()
                }
            }
            DSM.SignalTransition {
                targetState: updatingConfigPageOpen
                signal: _application.configUpdated
            }
            DSM.SignalTransition {
                targetState: connectingToUnitsPageOpen
                signal: contentPage.showConnectingToUnitsPage
                onTriggered: mainWindow.connectingToUnitsGuard = false
            }
        }

        DSM.State {
            id: connectionFailedPageOpen
            objectName: "connectionFailedPageOpen"
            onEntered: {
                failurePage.headlineText = qsTr("Connection failed at ")
                        + Qt.formatTime(new Date(), "hh:mm:ss")
                failurePage.failureReasonText = Qt.binding(function () {
                    var reason = _application.primaryUnit ? _application.primaryUnit.connectionFailureReason : ""
                    return reason !== "" ? reason : qsTr("The connection to the unit was lost")
                })
                failurePage.visible = true
            }
            onExited: {
                failurePage.visible = false
                failurePage.failureReasonText = ""
            }

            DSM.SignalTransition {
                targetState: loginPageOpen
                signal: failurePage.okClicked
            }
        }

        DSM.State {
            id: newerVersionPageOpen
            objectName: "newerVersionPageOpen"
            onEntered: newerVersionPage.visible = true
            onExited: newerVersionPage.visible = false

            DSM.SignalTransition {
                targetState: connectingToUnitsPageOpen
                signal: newerVersionPage.okClickedSignal
            }
        }
    }
}
