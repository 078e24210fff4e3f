// Every transition of the main window's state machine, one row each: drive a
// fresh window to the row's state, fire the row's signal and check the state
// that follows, the page that shows and the calls made on the application.
import QtQuick
import QtTest
import SurfexTest

TestCase {
    id: testCase
    name: "StateMachine"
    when: windowShown
    visible: true
    width: 100
    height: 100

    property var window: null

    readonly property var pageNames: ["loginPage", "progressPage", "connectingToUnitsPage", "failurePage",
                                      "contentPage", "newerVersionPage"]

    function init() {
        _application.reset()
        _application.foundUnitsManager.units.append(unitComponent.createObject(testCase, { name: "Demo" }))
        _application.foundUnitsManager.units.append(unitComponent.createObject(testCase, { name: "Other..." }))
        _application.foundUnitsManager.units.append(unitComponent.createObject(testCase, { name: "Console A" }))
    }
    function cleanup() {
        if (window) {
            window.destroy()
            window = null
        }
        wait(0)
    }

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

    function child(name) {
        var found = findChild(window, name)
        verify(found !== null, "no object named " + name)
        return found
    }
    function state(name) {
        return child(name)
    }
    function expectState(name) {
        tryVerify(function () { return state(name).active }, 1000, "state " + name + " is not active")
    }

    function createWindow() {
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
        tryCompare(window, "visible", true)
        tryVerify(function () { return child("stateMachine").running })
        return window
    }

    // How to reach each state from a fresh start: the state before it and the
    // signal that leads on.
    readonly property var routes: ({
        "autoLoginCheck": { setup: function () { _application.autoLogin = true } },
        "loginPageOpen": { setup: function () {} },
        "autoConnectingPageOpen": { from: "autoLoginCheck", go: function () { child("autoLoginRetryTimer").triggered() } },
        "connectingPageOpen": { from: "loginPageOpen", go: function () { child("loginPage").loginClicked(2) } },
        "connectionAttemptFailedPageOpen": { from: "connectingPageOpen", go: function () { _application.connectionAttemptFailed() } },
        "demoModeOpen": { from: "loginPageOpen", go: function () { child("loginPage").loginDemoClicked() } },
        "demoModeFailedToLoad": { from: "demoModeOpen", go: function () { _application.loadDemoConfigFailed() } },
        "downloadingConfigPageOpen": { from: "connectingPageOpen", go: function () { _application.connectionAttemptSuccessful() } },
        "downloadConfigFailedPageOpen": { from: "downloadingConfigPageOpen", go: function () { _application.downloadConfigFailed() } },
        "connectingToUnitsPageOpen": { from: "downloadingConfigPageOpen", go: function () { _application.downloadConfigSuccessful() } },
        "newerVersionPageOpen": { from: "downloadingConfigPageOpen", go: function () {
            _application.currentConfig.configVersionIsNewer = true
            _application.downloadConfigSuccessful()
        } },
        "updatingConfigPageOpen": { from: "connectingToUnitsPageOpen", go: function () { _application.configUpdated() } },
        "contentPageOpen": { from: "connectingToUnitsPageOpen", go: function () {
            _application.currentConfig.connectionInterface.allUnitsReady = true
        } }
    })

    function goTo(name) {
        var route = routes[name]
        verify(route !== undefined, "no route to " + name)
        if (route.setup) {
            route.setup()
            createWindow()
        } else {
            goTo(route.from)
            route.go()
        }
        expectState(name)
    }

    function test_transitions_data() {
        var cp = function () { return _application.currentConfig.connectionInterface }
        return [
            { tag: "autoLoginCheck: retry timer", from: "autoLoginCheck", to: "autoConnectingPageOpen",
              page: "progressPage", fire: function () { child("autoLoginRetryTimer").triggered() },
              calls: ["autoLoginToUnit"] },
            { tag: "autoLoginCheck: normal login emitted while entering", from: "loginPageOpen", to: "loginPageOpen",
              page: "loginPage", fire: function () {},
              calls: [] },
            { tag: "login: unit row", from: "loginPageOpen", to: "connectingPageOpen", page: "progressPage",
              fire: function () { child("loginPage").loginClicked(2) }, calls: ["connectToPrimaryUnit:Console A"] },
            { tag: "login: typed address", from: "loginPageOpen", to: "connectingPageOpen", page: "progressPage",
              fire: function () { child("loginPage").loginIpClicked("127.0.0.5") },
              calls: ["connectToPrimaryUnit:127.0.0.5"] },
            { tag: "login: demo", from: "loginPageOpen", to: "demoModeOpen", page: "progressPage",
              fire: function () { child("loginPage").loginDemoClicked() }, calls: ["enterDemoMode:true"] },
            { tag: "auto connecting: failed after cancel", from: "autoConnectingPageOpen", to: "loginPageOpen",
              page: "loginPage",
              fire: function () { child("progressPage").requestCancelSignal(); _application.connectionAttemptFailed() },
              calls: ["cancelAutoLogin", "disconnectAllUnits", "disconnectAndRemovePrimaryUnit"] },
            { tag: "auto connecting: failed retries", from: "autoConnectingPageOpen", to: "autoConnectingPageOpen",
              page: "progressPage", fire: function () { _application.connectionAttemptFailed() }, calls: [],
              check: function () { verify(child("autoLoginRetryTimer").running) } },
            { tag: "auto connecting: retry timer", from: "autoConnectingPageOpen", to: "autoConnectingPageOpen",
              page: "progressPage", fire: function () { child("autoLoginRetryTimer").triggered() },
              calls: ["autoLoginToUnit"] },
            { tag: "auto connecting: success", from: "autoConnectingPageOpen", to: "downloadingConfigPageOpen",
              page: "progressPage", fire: function () { _application.connectionAttemptSuccessful() },
              calls: ["downloadConfig"] },
            { tag: "auto connecting: success after cancel", from: "autoConnectingPageOpen", to: "loginPageOpen",
              page: "loginPage",
              fire: function () { child("progressPage").requestCancelSignal(); _application.connectionAttemptSuccessful() },
              calls: ["cancelAutoLogin", "disconnectAllUnits", "disconnectAndRemovePrimaryUnit"] },
            { tag: "auto connecting: cancel waits for the outcome", from: "autoConnectingPageOpen",
              to: "autoConnectingPageOpen", page: "progressPage",
              fire: function () { child("progressPage").requestCancelSignal() }, calls: ["cancelAutoLogin"],
              check: function () { verify(state("autoConnectingPageOpen").autoLoginCancelled) } },
            { tag: "connecting: failed", from: "connectingPageOpen", to: "connectionAttemptFailedPageOpen",
              page: "failurePage",
              fire: function () { _application.primaryUnit.connectionFailureReason = "No answer"; _application.connectionAttemptFailed() },
              calls: [], check: function () {
                  compare(child("failurePage").headlineText, "Connection attempt failed")
                  compare(child("failurePage").failureReasonText, "No answer")
              } },
            { tag: "connecting: failed without a reason", from: "connectingPageOpen",
              to: "connectionAttemptFailedPageOpen", page: "failurePage",
              fire: function () { _application.primaryUnit.connectionFailureReason = ""; _application.connectionAttemptFailed() },
              calls: [], check: function () { verify(child("failurePage").failureReasonText !== "") } },
            { tag: "connecting: success", from: "connectingPageOpen", to: "downloadingConfigPageOpen",
              page: "progressPage", fire: function () { _application.connectionAttemptSuccessful() },
              calls: ["downloadConfig"] },
            { tag: "connecting: failed after cancel", from: "connectingPageOpen", to: "loginPageOpen",
              page: "loginPage",
              fire: function () { child("progressPage").requestCancelSignal(); _application.connectionAttemptFailed() },
              calls: ["disconnectAllUnits", "disconnectAndRemovePrimaryUnit"] },
            { tag: "connecting: success after cancel", from: "connectingPageOpen", to: "loginPageOpen",
              page: "loginPage",
              fire: function () { child("progressPage").requestCancelSignal(); _application.connectionAttemptSuccessful() },
              calls: ["disconnectAllUnits", "disconnectAndRemovePrimaryUnit"] },
            { tag: "connecting: cancel waits for the outcome", from: "connectingPageOpen", to: "connectingPageOpen",
              page: "progressPage", fire: function () { child("progressPage").requestCancelSignal() }, calls: [],
              check: function () { verify(state("connectingPageOpen").loginCancelled) } },
            { tag: "attempt failed: ok", from: "connectionAttemptFailedPageOpen", to: "loginPageOpen",
              page: "loginPage", fire: function () { child("failurePage").okClicked() },
              calls: ["disconnectAllUnits", "disconnectAndRemovePrimaryUnit"] },
            { tag: "demo: loaded", from: "demoModeOpen", to: "contentPageOpen", page: "contentPage",
              fire: function () { _application.loadDemoConfigSuccessful() }, calls: [],
              check: function () { verify(window.inDemoMode) } },
            { tag: "demo: failed", from: "demoModeOpen", to: "demoModeFailedToLoad", page: "failurePage",
              fire: function () { _application.loadDemoConfigFailed() }, calls: [],
              check: function () {
                  verify(!window.inDemoMode)
                  compare(child("failurePage").headlineText, "Demo mode failed to load")
                  verify(child("failurePage").failureReasonText !== "")
              } },
            { tag: "demo failed: ok", from: "demoModeFailedToLoad", to: "loginPageOpen", page: "loginPage",
              fire: function () { child("failurePage").okClicked() },
              calls: ["disconnectAllUnits", "disconnectAndRemovePrimaryUnit"] },
            { tag: "downloading: failed", from: "downloadingConfigPageOpen", to: "downloadConfigFailedPageOpen",
              page: "failurePage",
              fire: function () { _application.downloadConfigFailureReason = "Refused"; _application.downloadConfigFailed() },
              calls: [], check: function () {
                  compare(child("failurePage").headlineText, "Failed to download data")
                  compare(child("failurePage").failureReasonText, "Refused")
              } },
            { tag: "downloading: success", from: "downloadingConfigPageOpen", to: "connectingToUnitsPageOpen",
              page: "connectingToUnitsPage", fire: function () { _application.downloadConfigSuccessful() },
              calls: ["setOnline"] },
            { tag: "downloading: success, newer version", from: "downloadingConfigPageOpen",
              to: "newerVersionPageOpen", page: "newerVersionPage",
              fire: function () {
                  _application.currentConfig.configVersionIsNewer = true
                  _application.downloadConfigSuccessful()
              }, calls: [] },
            { tag: "connecting to units: all ready", from: "connectingToUnitsPageOpen", to: "contentPageOpen",
              page: "contentPage", fire: function () { cp().allUnitsReady = true }, calls: [] },
            { tag: "connecting to units: authentication failed", from: "connectingToUnitsPageOpen",
              to: "connectingToUnitsPageOpen", page: "connectingToUnitsPage",
              fire: function () { cp().someUnitsAuthenticationFailed() }, calls: [],
              check: function () { verify(child("authenticationFailureText").visible) } },
            { tag: "connecting to units: cancel", from: "connectingToUnitsPageOpen", to: "loginPageOpen",
              page: "loginPage", fire: function () { child("connectingToUnitsPage").cancelPressed() },
              calls: ["disconnectAllUnits", "disconnectAndRemovePrimaryUnit"] },
            { tag: "connecting to units: ignore", from: "connectingToUnitsPageOpen", to: "contentPageOpen",
              page: "contentPage", fire: function () { child("connectingToUnitsPage").continuePressed() }, calls: [],
              check: function () { verify(window.connectingToUnitsGuard) } },
            { tag: "connecting to units: some ready", from: "connectingToUnitsPageOpen",
              to: "connectingToUnitsPageOpen", page: "connectingToUnitsPage",
              fire: function () { cp().someUnitsReadyChanged() }, calls: [],
              check: function () { verify(child("contentPageDelay").running) } },
            { tag: "connecting to units: delay over", from: "connectingToUnitsPageOpen", to: "contentPageOpen",
              page: "contentPage", fire: function () { child("contentPageDelay").triggered() }, calls: [] },
            { tag: "connecting to units: configuration updated", from: "connectingToUnitsPageOpen",
              to: "updatingConfigPageOpen", page: "progressPage", fire: function () { _application.configUpdated() },
              calls: [], check: function () { compare(child("progressPage").text, "Downloading updated data") } },
            { tag: "updating: failed", from: "updatingConfigPageOpen", to: "downloadConfigFailedPageOpen",
              page: "failurePage", fire: function () { _application.downloadConfigFailed() }, calls: [] },
            { tag: "updating: success, no version warning", from: "updatingConfigPageOpen",
              to: "connectingToUnitsPageOpen", page: "connectingToUnitsPage",
              fire: function () {
                  _application.currentConfig.configVersionIsNewer = true
                  _application.downloadConfigSuccessful()
              }, calls: ["setOnline"] },
            { tag: "download failed: ok", from: "downloadConfigFailedPageOpen", to: "loginPageOpen",
              page: "loginPage", fire: function () { child("failurePage").okClicked() },
              calls: ["disconnectAllUnits", "disconnectAndRemovePrimaryUnit"] },
            { tag: "content: log out", from: "contentPageOpen", to: "loginPageOpen", page: "loginPage",
              fire: function () { child("slideOutMenu").logoutClicked() },
              calls: ["disconnectAllUnits", "disconnectAndRemovePrimaryUnit"] },
            { tag: "content: forced log out", from: "contentPageOpen", to: "loginPageOpen", page: "loginPage",
              fire: function () { _application.forceLogout() },
              calls: ["disconnectAllUnits", "disconnectAndRemovePrimaryUnit"] },
            { tag: "content: unlock password right", from: "contentPageOpen", to: "contentPageOpen",
              page: "contentPage",
              fire: function () {
                  _application.kioskMode = true
                  _application.unlockPassword = "open"
                  var dialog = child("unlockPasswordDialog")
                  dialog.settingPassword(false)
                  dialog.password = "open"
                  dialog.okClicked()
              }, calls: ["checkUnlockPassword:open"],
              check: function () {
                  verify(!_application.kioskMode)
                  verify(!child("unlockPasswordDialog").visible)
              } },
            { tag: "content: unlock password wrong", from: "contentPageOpen", to: "contentPageOpen",
              page: "contentPage",
              fire: function () {
                  _application.kioskMode = true
                  _application.unlockPassword = "open"
                  var dialog = child("unlockPasswordDialog")
                  dialog.settingPassword(false)
                  dialog.password = "guess"
                  dialog.okClicked()
              }, calls: ["checkUnlockPassword:guess"],
              check: function () {
                  verify(_application.kioskMode)
                  verify(child("unlockPasswordDialog").visible)
                  compare(String(child("unlockFailText").color), "#ff0000")
              } },
            { tag: "content: unlock cancelled", from: "contentPageOpen", to: "contentPageOpen", page: "contentPage",
              fire: function () {
                  _application.kioskMode = true
                  var dialog = child("unlockPasswordDialog")
                  dialog.settingPassword(false)
                  dialog.cancelClicked()
              }, calls: [],
              check: function () {
                  verify(_application.kioskMode)
                  verify(!child("unlockPasswordDialog").visible)
              } },
            { tag: "content: configuration updated", from: "contentPageOpen", to: "updatingConfigPageOpen",
              page: "progressPage", fire: function () { _application.configUpdated() }, calls: [] },
            { tag: "content: units lost", from: "contentPageOpen", to: "connectingToUnitsPageOpen",
              page: "connectingToUnitsPage", fire: function () { child("contentPage").showConnectingToUnitsPage() },
              calls: ["setOnline"], check: function () { verify(!window.connectingToUnitsGuard) } },
            { tag: "newer version: ok", from: "newerVersionPageOpen", to: "connectingToUnitsPageOpen",
              page: "connectingToUnitsPage", fire: function () { child("newerVersionPage").okClickedSignal() },
              calls: ["setOnline"] }
        ]
    }

    function test_transitions(data) {
        goTo(data.from)
        _application.clearCalls()
        data.fire()
        expectState(data.to)
        for (var i = 0; i < pageNames.length; ++i) {
            compare(child(pageNames[i]).visible, pageNames[i] === data.page,
                    pageNames[i] + " visible in " + data.to)
        }
        var relevant = ["autoLoginToUnit", "cancelAutoLogin", "connectToPrimaryUnit", "enterDemoMode", "downloadConfig",
                        "setOnline", "disconnectAllUnits", "disconnectAndRemovePrimaryUnit",
                        "checkUnlockPassword"]
        var made = _application.calls.filter(function (call) {
            return relevant.indexOf(call.split(":")[0]) >= 0
        })
        compare(made, data.calls)
        if (data.check)
            data.check()
    }

    // Partial readiness moves on by itself only until the content page asked
    // for the connecting page because units were lost.
    function test_partialReadinessAfterUnitsLost() {
        goTo("contentPageOpen")
        child("contentPage").showConnectingToUnitsPage()
        expectState("connectingToUnitsPageOpen")
        _application.currentConfig.connectionInterface.someUnitsReadyChanged()
        verify(!child("contentPageDelay").running)
        child("connectingToUnitsPage").continuePressed()
        expectState("contentPageOpen")
        verify(window.connectingToUnitsGuard)
    }

    function test_autoLoginShowsProgressWithoutCancelInKioskMode() {
        _application.kioskMode = true
        goTo("autoConnectingPageOpen")
        compare(child("progressPage").text, "Auto Connecting...")
        verify(!child("taskCancelButton").visible)
    }

    function test_autoLoginFirstAttemptWaitsForTheTimer() {
        goTo("autoLoginCheck")
        verify(child("autoLoginRetryTimer").running)
        compare(child("autoLoginRetryTimer").interval, 2000)
        compare(_application.callsNamed("autoLoginToUnit").length, 0)
        compare(child("progressPage").text, "Auto Connecting...")
    }

    function test_loginEntryUsesRememberedDetails_data() {
        return [
            { tag: "remembered with password", remember: true, stored: true, name: "jo", using: true },
            { tag: "remembered without password", remember: true, stored: false, name: "jo", using: false },
            { tag: "not remembered", remember: false, stored: true, name: "", using: false }
        ]
    }
    function test_loginEntryUsesRememberedDetails(data) {
        _application.rememberLoginDetails = data.remember
        _application.passwordStored = data.stored
        _application.username = "jo"
        goTo("loginPageOpen")
        var page = child("loginPage")
        compare(page.username, data.name)
        compare(page.usingStoredPassword, data.using)
        compare(_application.callsNamed("pauseUserListQuery"), ["pauseUserListQuery:false"])
        page.loginDemoClicked()
        expectState("demoModeOpen")
        compare(_application.callsNamed("pauseUserListQuery"), ["pauseUserListQuery:false", "pauseUserListQuery:true"])
    }

    function test_leavingDemoContentLeavesDemoMode() {
        goTo("demoModeOpen")
        _application.loadDemoConfigSuccessful()
        expectState("contentPageOpen")
        _application.clearCalls()
        _application.forceLogout()
        expectState("loginPageOpen")
        verify(!window.inDemoMode)
        compare(_application.callsNamed("enterDemoMode"), ["enterDemoMode:false"])
    }

    function test_closeRefusedInKioskAndWallPanelMode_data() {
        return [
            { tag: "normal", kiosk: false, wallPanel: false, closes: true },
            { tag: "kiosk", kiosk: true, wallPanel: false, closes: false },
            { tag: "wall panel", kiosk: false, wallPanel: true, closes: false }
        ]
    }
    function test_closeRefusedInKioskAndWallPanelMode(data) {
        goTo("loginPageOpen")
        _application.kioskMode = data.kiosk
        _application.isProDVX = data.wallPanel
        window.close()
        tryCompare(window, "visible", !data.closes)
        compare(child("menuBar").visible, !data.kiosk)
    }
}
