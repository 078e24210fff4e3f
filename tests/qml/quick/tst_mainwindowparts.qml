// The main window's menus, slide-out menu, PIN pads and kiosk-mode hooks.
import QtQuick
import QtTest
import MainActivitySingleton 1.0

TestCase {
    id: testCase
    name: "MainWindowParts"
    when: windowShown
    visible: true
    width: 100
    height: 100

    property var window: null

    function init() {
        _application.reset()
        MainActivity.calls = []
    }
    function cleanup() {
        if (window) {
            window.destroy()
            window = null
        }
        wait(0)
    }

    function child(name) {
        var found = findChild(window, name)
        verify(found !== null, "no object named " + name)
        return found
    }
    function expectState(name) {
        tryVerify(function () { return child(name).active }, 1000, "state " + name + " is not active")
    }
    function createWindow() {
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null, { width: 1024, height: 768 })
        tryCompare(window, "visible", true)
        tryVerify(function () { return child("stateMachine").running })
        expectState("loginPageOpen")
    }
    function toContent() {
        child("loginPage").loginDemoClicked()
        _application.loadDemoConfigSuccessful()
        expectState("contentPageOpen")
    }

    function test_licencePageUntilAccepted() {
        // On this platform (neither Windows nor macOS) the agreement is shown
        // over the login page until it is accepted, and never again after.
        _application.eulaAccepted = false
        createWindow()
        var loader = child("eulaLoader")
        verify(loader.active)
        tryCompare(loader, "status", Loader.Ready)
        loader.item.eulaAccepted()
        verify(_application.eulaAccepted)
        verify(!loader.active)
    }

    function test_rememberDetailsAndAutoLogin() {
        _application.rememberLoginDetails = true
        createWindow()
        _application.autoLogin = true
        var remember = child("rememberDetailsMenuCheckBox")
        var autoLogin = child("autoLoginMenuCheckBox")
        verify(remember.checked)
        verify(autoLogin.enabled)
        remember.toggle()
        remember.toggled()
        verify(!_application.rememberLoginDetails)
        verify(!_application.autoLogin)
        verify(!autoLogin.enabled)
        remember.toggle()
        remember.toggled()
        verify(_application.rememberLoginDetails)
        verify(autoLogin.enabled)
        // Away from the login page both are disabled.
        toContent()
        verify(!remember.enabled)
        verify(!autoLogin.enabled)
    }

    function test_logOutMenuItemOnlyWithContent() {
        createWindow()
        var logOut = child("logOutMenuItem")
        verify(!logOut.enabled)
        toContent()
        verify(logOut.enabled)
        logOut.triggered()
        expectState("loginPageOpen")
    }

    function test_slideOutMenu() {
        createWindow()
        var menu = child("slideOutMenu")
        var backdrop = child("slideOutBackdrop")
        verify(!backdrop.visible)
        menu.show()
        verify(menu.shown)
        tryCompare(backdrop, "opacity", 1)
        compare(child("slideOutPanel").x, 0)
        verify(!child("logoutButton").enabled)
        verify(child("rememberDetailsSlideCheckBox").visible)
        verify(!child("unlockButton").visible)
        // A press beside the panel hides the menu.
        mousePress(backdrop, backdrop.width - 5, backdrop.height / 2)
        verify(!menu.shown)
        tryVerify(function () { return !backdrop.visible })
        toContent()
        verify(!child("rememberDetailsSlideCheckBox").visible)
        menu.show()
        verify(child("logoutButton").enabled)
        _application.showScreensaver = true
        verify(!menu.shown)
    }

    function test_kioskModeMenuItems() {
        createWindow()
        _application.kioskMode = true
        child("slideOutMenu").show()
        verify(!child("menuBar").visible)
        verify(child("unlockButton").visible)
        verify(!child("logoutButton").visible)
        verify(!child("quitButton").visible)
        verify(!child("kioskModeSlideCheckBox").visible)
        compare(MainActivity.calls.filter(function (c) { return c.indexOf("setKioskMode") === 0 }),
                ["setKioskMode:true"])
        _application.kioskMode = false
        verify(child("kioskModeSlideCheckBox").visible)
    }

    function test_wallPanelQuitAsksForThePin() {
        _application.isProDVX = true
        createWindow()
        child("slideOutMenu").show()
        verify(child("orientationComboBox").visible)
        verify(!child("kioskModeSlideCheckBox").visible)
        mouseClick(child("quitButton"))
        verify(_application.showQuitPinPad)
        var pad = child("quitPinPad")
        verify(pad.visible)
        compare(pad.promptText, "Enter PIN to quit:")
        tryCompare(pad, "interactionPermitted", true, 1000)
        pad.pinString = "1111"
        pad.clickedOK()
        verify(pad.showInvalid)
        verify(_application.showQuitPinPad)
        pad.clickedCancel()
        verify(!_application.showQuitPinPad)
        // Hidden while the about page shows.
        _application.showQuitPinPad = true
        child("aboutPage").visible = true
        verify(!pad.visible)
    }

    function test_screensaverPin_data() {
        return [
            { tag: "right", pin: "2468", ends: true },
            { tag: "wrong", pin: "1357", ends: false }
        ]
    }
    function test_screensaverPin(data) {
        createWindow()
        toContent()
        _application.screensaverPIN = "2468"
        _application.showScreensaver = true
        _application.showScreensaverPinPad = true
        var pad = child("screensaverPinPad")
        verify(pad.visible)
        pad.pinString = data.pin
        pad.clickedOK()
        compare(_application.showScreensaverPinPad, !data.ends)
        compare(_application.showScreensaver, !data.ends)
        compare(pad.showInvalid, !data.ends)
    }

    function test_contentAreaSizeFollowsTheFixedAspect() {
        var layout = Qt.createQmlObject('import "qrc:/fakes"; FakeLayout { orientation: 2; fixedAspectRatio: true; aspectRatio: 2.0 }', testCase)
        _application.currentConfig.layouts.append(layout)
        _application.currentConfig.numberOfNormalLayouts = 1
        createWindow()
        toContent()
        var page = child("contentPage")
        var scope = child("contentScope")
        compare(page.width, Math.min(scope.height * 2, scope.width))
        compare(page.height, Math.min(scope.width / 2, scope.height))
        verify(child("contentBackdrop").visible)
        var sizes = _application.callsNamed("setRunnerContentAreaSize")
        compare(sizes[sizes.length - 1], "setRunnerContentAreaSize:" + page.width + "," + page.height)
    }

    function test_aboutFromTheHelpMenu() {
        createWindow()
        var about = child("aboutPage")
        child("aboutMenuItem").triggered()
        verify(about.visible)
        mouseClick(child("aboutCloseButton"))
        verify(!about.visible)
    }
}
