// The kiosk password flow as a nested state of the main window's state
// machine: idle, setting a new unlock password, or checking it. Only on
// Android is idle ever left; elsewhere kiosk mode follows the command line and
// the stored setting.
import QtQml
import QtQml.StateMachine as DSM

DSM.State {
    id: kioskState

    property var kioskModeCheckBoxItem: null
    property var unlockPasswordDialogItem: null
    property var slideOutMenuItem: null

    // Only on Android is idle ever left.
    property bool android: Qt.platform.os === "android"

    signal passwordOk()

    // Stands in for an item not given yet, so every transition has a signal.
    readonly property QtObject noItem: QtObject {
        signal clicked()
        signal unlockClicked()
        signal okClicked()
        signal cancelClicked()
    }
    readonly property var checkBox: kioskModeCheckBoxItem ? kioskModeCheckBoxItem : noItem
    readonly property var menu: slideOutMenuItem ? slideOutMenuItem : noItem
    readonly property var dialog: unlockPasswordDialogItem ? unlockPasswordDialogItem : noItem

    initialState: idle

    DSM.State {
        id: idle
        objectName: "kioskIdle"

        DSM.SignalTransition {
            targetState: enterNewUnlockPassword
            signal: kioskState.checkBox.clicked
            guard: kioskState.android
        }
        DSM.SignalTransition {
            targetState: checkUnlockPassword
            signal: kioskState.menu.unlockClicked
            guard: kioskState.android
        }
    }

    DSM.State {
        id: enterNewUnlockPassword
        objectName: "kioskEnterNewUnlockPassword"
        onEntered: kioskState.unlockPasswordDialogItem.settingPassword(true)
        onExited: kioskState.unlockPasswordDialogItem.visible = false

        DSM.SignalTransition {
            targetState: idle
            signal: kioskState.dialog.okClicked
            onTriggered: {
                _application.setUnlockPassword(kioskState.unlockPasswordDialogItem.password)
                _application.kioskMode = true
            }
        }
        DSM.SignalTransition {
            targetState: idle
            signal: kioskState.dialog.cancelClicked
            onTriggered: {
                _application.kioskMode = false
                if (kioskState.kioskModeCheckBoxItem)
                    kioskState.kioskModeCheckBoxItem.checked = false
            }
        }
    }

    DSM.State {
        id: checkUnlockPassword
        objectName: "kioskCheckUnlockPassword"
        onEntered: kioskState.unlockPasswordDialogItem.settingPassword(false)
        onExited: kioskState.unlockPasswordDialogItem.visible = false

        DSM.SignalTransition {
            signal: kioskState.dialog.okClicked
            onTriggered: {
                if (_application.checkUnlockPassword(kioskState.unlockPasswordDialogItem.password))
                    kioskState.passwordOk()
                else
                    kioskState.unlockPasswordDialogItem.showPasswordFail()
            }
        }
        DSM.SignalTransition {
            targetState: idle
            signal: kioskState.passwordOk
            onTriggered: {
                _application.kioskMode = false
                if (kioskState.kioskModeCheckBoxItem)
                    kioskState.kioskModeCheckBoxItem.checked = false
            }
        }
        DSM.SignalTransition {
            targetState: idle
            signal: kioskState.dialog.cancelClicked
            onTriggered: {
                _application.kioskMode = true
                if (kioskState.kioskModeCheckBoxItem)
                    kioskState.kioskModeCheckBoxItem.checked = true
            }
        }
    }
}
