// The unlock password dialog (setting and asking for the kiosk password) and
// the kiosk password state that drives it on Android.
import QtQuick
import QtTest
import QtQml.StateMachine as DSM
import "qrc:/"

TestCase {
    id: testCase
    name: "UnlockDialog"
    when: windowShown
    visible: true
    width: 800
    height: 600

    property var dialog: null

    Component {
        id: dialogComponent
        Item {
            anchors.fill: parent
            property alias dialog: loader.item
            Loader {
                id: loader
                anchors.fill: parent
                source: "qrc:/UnlockPasswordDialog.qml"
            }
        }
    }

    SignalSpy { id: okSpy; signalName: "okClicked" }
    SignalSpy { id: cancelSpy; signalName: "cancelClicked" }

    function init() {
        _application.reset()
        var holder = createTemporaryObject(dialogComponent, testCase)
        tryVerify(function () { return holder.dialog !== null })
        dialog = holder.dialog
        dialog.visible = false
        okSpy.clear()
        cancelSpy.clear()
        okSpy.target = dialog
        cancelSpy.target = dialog
    }

    function child(name) {
        var found = findChild(dialog, name)
        verify(found !== null, "no " + name)
        return found
    }

    function test_okEnabledOnlyWhenPasswordsMatch_data() {
        return [
            { tag: "both empty", first: "", second: "", enabled: true },
            { tag: "same", first: "abc", second: "abc", enabled: true },
            { tag: "different", first: "abc", second: "abd", enabled: false },
            { tag: "second empty", first: "abc", second: "", enabled: false }
        ]
    }
    function test_okEnabledOnlyWhenPasswordsMatch(data) {
        dialog.settingPassword(true)
        verify(dialog.visible)
        child("unlockPasswordField").text = data.first
        child("unlockConfirmField").text = data.second
        compare(child("unlockOkButton").enabled, data.enabled)
        compare(String(child("unlockMismatchText").color) === "#ff0000", !data.enabled)
        verify(child("unlockMismatchText").visible)
        verify(!child("unlockFailText").visible)
        compare(child("unlockTitle").text, "Set a password for exiting kiosk mode")
    }

    function test_settingCopiesTheFirstFieldIntoTheConfirmation() {
        child("unlockPasswordField").text = "carried"
        dialog.settingPassword(true)
        compare(child("unlockConfirmField").text, "carried")
        verify(child("unlockOkButton").enabled)
    }

    function test_askingEmptiesTheField() {
        child("unlockPasswordField").text = "left over"
        dialog.settingPassword(false)
        compare(dialog.password, "")
        compare(child("unlockTitle").text, "Enter password to exit kiosk mode")
        verify(!child("unlockConfirmField").visible)
        // Asking never waits for a confirmation.
        verify(child("unlockOkButton").enabled)
        verify(child("unlockPasswordField").activeFocus)
    }

    function test_failTextUntilTyping() {
        dialog.settingPassword(false)
        dialog.showPasswordFail()
        compare(String(child("unlockFailText").color), "#ff0000")
        child("unlockPasswordField").text = "x"
        verify(!dialog.passwordFailShown)
        dialog.showPasswordFail()
        dialog.visible = false
        verify(!dialog.passwordFailShown)
    }

    function test_buttonsHideClearText_data() {
        return [
            { tag: "ok", button: "unlockOkButton", ok: 1, cancel: 0 },
            { tag: "cancel", button: "unlockCancelButton", ok: 0, cancel: 1 }
        ]
    }
    function test_buttonsHideClearText(data) {
        dialog.settingPassword(false)
        dialog.showUnlockPassword = true
        dialog.showUnlockPassword2 = true
        mouseClick(child(data.button))
        compare(okSpy.count, data.ok)
        compare(cancelSpy.count, data.cancel)
        verify(!dialog.showUnlockPassword)
        verify(!dialog.showUnlockPassword2)
    }

    function test_backKeyCancels() {
        dialog.settingPassword(false)
        keyRelease(Qt.Key_Back)
        compare(cancelSpy.count, 1)
    }

    // The kiosk password state inside a machine, with a stand-in for the
    // kiosk check box and the slide-out panel.
    Component {
        id: machineComponent
        Item {
            id: holder
            anchors.fill: parent
            property alias kioskState: kioskState
            property alias dialogItem: dialogItem
            property alias machine: machine
            property alias checkBox: checkBox
            property alias panel: panel
            UnlockPasswordDialog {
                id: dialogItem
                anchors.fill: parent
                visible: false
            }
            Item {
                id: checkBox
                property bool checked: false
                signal clicked()
            }
            Item {
                id: panel
                signal unlockClicked()
            }
            DSM.StateMachine {
                id: machine
                running: false
                initialState: kioskState
                KioskModePasswordState {
                    id: kioskState
                    kioskModeCheckBoxItem: checkBox
                    unlockPasswordDialogItem: dialogItem
                    slideOutMenuItem: panel
                }
            }
        }
    }

    function startMachine(android) {
        var holder = createTemporaryObject(machineComponent, testCase)
        holder.kioskState.android = android
        holder.machine.running = true
        tryVerify(function () { return holder.machine.running })
        tryVerify(function () { return findChild(holder.machine, "kioskIdle").active })
        return holder
    }
    function active(holder, name) {
        var state = findChild(holder.machine, name)
        verify(state !== null, "no state " + name)
        return state.active
    }

    function test_kioskStateStaysIdleOffAndroid() {
        var holder = startMachine(false)
        holder.checkBox.clicked()
        holder.panel.unlockClicked()
        verify(active(holder, "kioskIdle"))
        verify(!holder.dialogItem.visible)
        compare(_application.calls, [])
    }

    function test_kioskTransitions_data() {
        return [
            { tag: "new password confirmed", start: "checkBox", password: "pw", button: "ok",
              calls: ["setUnlockPassword:pw"], kiosk: true, checked: false },
            { tag: "new password cancelled", start: "checkBox", password: "pw", button: "cancel",
              calls: [], kiosk: false, checked: false },
            { tag: "unlock with the right password", start: "panel", password: "right", button: "ok",
              calls: ["checkUnlockPassword:right"], kiosk: false, checked: false },
            { tag: "unlock cancelled keeps kiosk mode", start: "panel", password: "", button: "cancel",
              calls: [], kiosk: true, checked: true }
        ]
    }
    function test_kioskTransitions(data) {
        _application.unlockPassword = "right"
        _application.kioskMode = data.start === "panel"
        var holder = startMachine(true)
        if (data.start === "checkBox") {
            holder.checkBox.clicked()
            tryVerify(function () { return active(holder, "kioskEnterNewUnlockPassword") })
            verify(holder.dialogItem.settingPasswordValue)
        } else {
            holder.panel.unlockClicked()
            tryVerify(function () { return active(holder, "kioskCheckUnlockPassword") })
            verify(!holder.dialogItem.settingPasswordValue)
        }
        verify(holder.dialogItem.visible)
        holder.dialogItem.password = data.password
        if (data.button === "ok")
            holder.dialogItem.okClicked()
        else
            holder.dialogItem.cancelClicked()
        tryVerify(function () { return active(holder, "kioskIdle") })
        verify(!holder.dialogItem.visible)
        compare(_application.calls, data.calls)
        compare(_application.kioskMode, data.kiosk)
        compare(holder.checkBox.checked, data.checked)
    }

    function test_wrongUnlockPasswordStaysInTheCheck() {
        _application.unlockPassword = "right"
        _application.kioskMode = true
        var holder = startMachine(true)
        holder.panel.unlockClicked()
        tryVerify(function () { return active(holder, "kioskCheckUnlockPassword") })
        holder.dialogItem.password = "wrong"
        holder.dialogItem.okClicked()
        verify(active(holder, "kioskCheckUnlockPassword"))
        verify(holder.dialogItem.passwordFailShown)
        verify(_application.kioskMode)
    }
}
