// The login page: the demo row, the user list, the password field for users
// with and without a password, the remembered password, the address row and
// what the connect button stores and emits.
import QtQuick
import QtTest
import "qrc:/"

TestCase {
    id: testCase
    name: "LoginPage"
    when: windowShown
    visible: true
    width: 1024
    height: 768

    property var page: null

    Component {
        id: unitComponent
        QtObject {
            property string name: ""
            property string version: "1.9.0"
            property bool validVersion: true
            property int type: 2
            property string readableIpAddress: "127.0.0.1"
            property string productName: ""
        }
    }
    Component {
        id: pageComponent
        LoginPage {
            anchors.fill: parent
            rememberDetailsCheckBox: QtObject { property bool checked: false }
        }
    }
    SignalSpy { id: unitSpy; signalName: "loginClicked" }
    SignalSpy { id: ipSpy; signalName: "loginIpClicked" }
    SignalSpy { id: demoSpy; signalName: "loginDemoClicked" }

    readonly property var manager: _application.foundUnitsManager

    function init() {
        _application.reset()
        manager.units.append(unitComponent.createObject(testCase, { name: "Demo", type: 0, version: "" }))
        manager.units.append(unitComponent.createObject(testCase, { name: "Other...", type: 1, version: "" }))
        manager.units.append(unitComponent.createObject(testCase, { name: "Console A", type: 2 }))
        manager.units.append(unitComponent.createObject(testCase, { name: "Old", type: 4, validVersion: false }))
        page = createTemporaryObject(pageComponent, testCase)
        // The unit list lays its rows out before the first frame.
        tryVerify(function () {
            var first = findChild(page, "unitRow0")
            var last = findChild(page, "unitRow3")
            return first !== null && last !== null && last.y > first.y
        })
        for (var spy of [unitSpy, ipSpy, demoSpy]) {
            spy.clear()
            spy.target = page
        }
    }

    function child(name) {
        var found = findChild(page, name)
        verify(found !== null, "no " + name)
        return found
    }

    function test_demoRow() {
        manager.selectedUnitIndex = 0
        verify(!child("usernameField").enabled)
        verify(!child("passwordField").enabled)
        compare(child("connectButton").text, "Start Demo")
        child("usernameField").text = "jo"
        child("passwordField").text = "pw"
        mouseClick(child("connectButton"))
        compare(demoSpy.count, 1)
        compare(unitSpy.count, 0)
        compare(_application.username, "jo")
        // The demo takes no password: none is remembered.
        compare(_application.callsNamed("setPassword"), [])
        compare(_application.callsNamed("setLastUnitNameAndIndex"), [])
        compare(_application.callsNamed("setLastUnitNameFromIndex"), [])
    }

    function test_unitRow() {
        manager.selectedUnitIndex = 2
        verify(child("usernameField").enabled)
        compare(child("connectButton").text, "Connect")
        child("usernameField").text = "jo"
        child("passwordField").text = "pw"
        mouseClick(child("connectButton"))
        compare(unitSpy.count, 1)
        compare(unitSpy.signalArguments[0][0], 2)
        compare(_application.callsNamed("setLastUnitNameFromIndex"), ["setLastUnitNameFromIndex:2"])
        // "Remember Details" is not checked: both fields are emptied.
        compare(child("usernameField").text, "")
        compare(child("passwordField").text, "")
    }

    function test_rememberedDetailsStayAfterConnecting() {
        page.rememberDetailsCheckBox.checked = true
        manager.selectedUnitIndex = 2
        child("usernameField").text = "jo"
        mouseClick(child("connectButton"))
        compare(child("usernameField").text, "jo")
    }

    function test_addressRow() {
        manager.lastConnectionIpAddress = "127.0.0.7"
        var editor = findChild(page, "ipAddressEditor")
        tryVerify(function () { editor = findChild(page, "ipAddressEditor"); return editor !== null })
        compare(editor.text, "127.0.0.7")
        mousePress(editor)
        mouseRelease(editor)
        compare(manager.selectedUnitIndex, 1)
        verify(_application.callsNamed("setUserChangedSelectedUnit").length > 0)
        verify(child("requestUsersButton").visible)
        compare(child("requestUsersButton").text, "Request Users")
        editor.text = "127.0.0.8"
        verify(_application.callsNamed("unitIPAddressChanged").length > 0)
        mouseClick(child("requestUsersButton"))
        compare(_application.callsNamed("requestIPAddressUserList"), ["requestIPAddressUserList:127.0.0.8"])
        mouseClick(child("connectButton"))
        compare(ipSpy.count, 1)
        compare(ipSpy.signalArguments[0][0], "127.0.0.8")
        compare(_application.callsNamed("setLastUnitNameAndIndex"), ["setLastUnitNameAndIndex:1,127.0.0.8"])
        // A status text replaces the button.
        manager.userListIPAddressError = "No answer"
        verify(!child("requestUsersButton").visible)
        verify(child("userListStatus").visible)
        compare(child("userListStatus").text, "No answer")
    }

    function test_userList_data() {
        return [
            { tag: "user with password", users: ["anna", "ben"], flags: [true, false], pick: 0,
              passwordShown: true, password: "pw" },
            { tag: "user without password", users: ["anna", "ben"], flags: [true, false], pick: 1,
              passwordShown: false, password: "" },
            { tag: "no flags known", users: ["anna"], flags: [], pick: 0, passwordShown: true, password: "pw" }
        ]
    }
    function test_userList(data) {
        manager.selectedUnitIndex = 2
        manager.selectedUnitUserHasPasswordList = data.flags
        manager.selectedUnitUserList = data.users
        var list = child("userList")
        verify(list.visible)
        verify(!child("usernameField").visible)
        compare(child("usernameField").text, data.users[0])
        list.currentIndex = data.pick
        list.activated(data.pick)
        compare(child("usernameField").text, data.users[data.pick])
        compare(child("passwordField").visible, data.passwordShown)
        compare(child("showPasswordButton").visible, data.passwordShown)
        child("passwordField").text = "pw"
        mouseClick(child("connectButton"))
        var calls = _application.callsNamed("setPassword")
        compare(calls[calls.length - 1], "setPassword:" + data.password)
        compare(_application.username, data.users[data.pick])
    }

    function test_userListKeepsTheTypedUser() {
        manager.selectedUnitIndex = 2
        child("usernameField").text = "ben"
        manager.selectedUnitUserList = ["anna", "ben"]
        compare(child("userList").currentIndex, 1)
        compare(child("usernameField").text, "ben")
        manager.selectedUnitUserList = ["carl"]
        compare(child("userList").currentIndex, 0)
        compare(child("usernameField").text, "carl")
    }

    function test_storedPassword() {
        _application.passwordStored = true
        manager.selectedUnitIndex = 2
        page.usingStoredPassword = true
        var field = child("passwordField")
        compare(field.placeholderText, "\u2022\u2022\u2022\u2022\u2022\u2022")
        verify(!child("showPasswordButton").enabled)
        mouseClick(child("connectButton"))
        compare(_application.callsNamed("setPassword"), [])
        // Neither the focus nor an emptied field gives it up.
        mouseClick(field)
        verify(field.activeFocus)
        field.text = ""
        verify(page.usingStoredPassword)
        mouseClick(child("connectButton"))
        compare(_application.callsNamed("setPassword"), [])
        // Typing does: the typed password is stored.
        mouseClick(field)
        keyClick(Qt.Key_N)
        keyClick(Qt.Key_W)
        verify(!page.usingStoredPassword)
        compare(field.placeholderText, "")
        verify(child("showPasswordButton").enabled)
        mouseClick(child("connectButton"))
        compare(_application.callsNamed("setPassword"), ["setPassword:nw"])
    }

    function test_showPasswordButton() {
        manager.selectedUnitIndex = 2
        var field = child("passwordField")
        compare(field.echoMode, TextInput.Password)
        mouseClick(child("showPasswordButton"))
        verify(page.showPassword)
        compare(field.echoMode, TextInput.Normal)
    }

    function test_greyedRowCannotBePicked() {
        manager.selectedUnitIndex = 2
        var row = findChild(page, "unitRow3")
        verify(row !== null)
        verify(!row.enabled)
        mouseClick(row)
        compare(manager.selectedUnitIndex, 2)
        var good = findChild(page, "unitRow2")
        manager.selectedUnitIndex = 0
        mouseClick(good)
        compare(manager.selectedUnitIndex, 2)
    }

    function test_kindLabels() {
        var kind = findChild(findChild(page, "unitRow2"), "unitRowKind")
        compare(kind.text, "Korvo 1.9.0")
        compare(findChild(findChild(page, "unitRow3"), "unitRowKind").text, "Halvir 1.9.0")
        compare(findChild(findChild(page, "unitRow0"), "unitRowKind").text, " ")
    }

    function test_privacyHiddenInKioskMode_data() {
        return [
            { tag: "normal", kiosk: false, wallPanel: false, shown: true },
            { tag: "kiosk", kiosk: true, wallPanel: false, shown: false },
            { tag: "wall panel", kiosk: false, wallPanel: true, shown: false }
        ]
    }
    function test_privacyHiddenInKioskMode(data) {
        _application.kioskMode = data.kiosk
        _application.isProDVX = data.wallPanel
        compare(child("privacyLink").visible, data.shown)
        compare(child("versionText").text, "V1.5.3")
    }
}
