// Every page of the main window at 1024 x 768 and at a portrait 768 x 1024,
// saved as screenshots in the build folder, with a check that no text of the
// page is cut off or runs into another.
import QtQuick
import QtTest
import SurfexTest

TestCase {
    id: testCase
    name: "PageScreenshots"
    when: windowShown
    visible: true
    width: 100
    height: 100

    property var window: null

    Component {
        id: unitComponent
        QtObject {
            property string name: ""
            property string version: "1.9.0"
            property bool validVersion: true
            property int type: 2
            property string readableIpAddress: "127.0.0.1"
            property string productName: ""
            property bool connected: false
            property bool authenticated: false
            property bool authenticationFailed: false
            property QtObject nameOrIpAddressProperty: QtObject { property string stringValue: "" }
        }
    }

    function init() {
        _application.reset()
        var units = _application.foundUnitsManager.units
        units.append(unitComponent.createObject(testCase, { name: "Demo", type: 0, version: "" }))
        units.append(unitComponent.createObject(testCase, { name: "Other...", type: 1, version: "" }))
        units.append(unitComponent.createObject(testCase, { name: "Console A", type: 2 }))
        units.append(unitComponent.createObject(testCase, { name: "Old Console", type: 4, version: "1.2.0",
                                                            validVersion: false }))
        var names = ["Console A", "127.0.0.9", "Stage Rack"]
        var connected = [true, false, true]
        var authenticated = [true, false, false]
        for (var i = 0; i < names.length; ++i) {
            var unit = unitComponent.createObject(testCase, { connected: connected[i], authenticated: authenticated[i],
                                                              authenticationFailed: i === 2 })
            unit.nameOrIpAddressProperty.stringValue = names[i]
            _application.currentConfig.connectionInterface.units.append(unit)
        }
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

    function createWindow(width, height) {
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null, { width: width, height: height })
        tryCompare(window, "visible", true)
        tryVerify(function () { return child("stateMachine").running })
        expectState("loginPageOpen")
    }

    // Texts whose painted size exceeds their own box, or that overlap
    // another visible text, inside the given page.
    function textProblems(root) {
        var texts = []
        var clips = []
        var intersect = function (p, q) {
            var x = Math.max(p.x, q.x)
            var y = Math.max(p.y, q.y)
            return Qt.rect(x, y, Math.max(0, Math.min(p.x + p.width, q.x + q.width) - x),
                           Math.max(0, Math.min(p.y + p.height, q.y + q.height) - y))
        }
        // Each text with the part of the page its clipping ancestors leave it.
        var collect = function (item, clip) {
            if (!item.visible || item.opacity === 0)
                return
            if (item.clip)
                clip = intersect(clip, item.mapToItem(root, 0, 0, item.width, item.height))
            if (item.text !== undefined && item.contentWidth !== undefined && item.paintedWidth !== undefined
                    && typeof item.text === "string" && item.text.trim() !== "" && item.width > 0) {
                texts.push(item)
                clips.push(clip)
            }
            for (var i = 0; i < item.children.length; ++i)
                collect(item.children[i], clip)
        }
        collect(root, Qt.rect(0, 0, root.width, root.height))
        var problems = []
        for (var i = 0; i < texts.length; ++i) {
            var t = texts[i]
            if (t.truncated)
                problems.push("cut off: " + t.text)
        }
        // The rectangle each text paints in, from its alignment and padding.
        var painted = function (t) {
            var left = t.leftPadding !== undefined ? t.leftPadding : 0
            var right = t.rightPadding !== undefined ? t.rightPadding : 0
            var top = t.topPadding !== undefined ? t.topPadding : 0
            var bottom = t.bottomPadding !== undefined ? t.bottomPadding : 0
            var w = Math.min(t.width - left - right, t.paintedWidth)
            var h = Math.min(t.height - top - bottom, t.paintedHeight)
            var x = left
            if (t.horizontalAlignment === Text.AlignRight)
                x = t.width - right - w
            else if (t.horizontalAlignment === Text.AlignHCenter)
                x = left + (t.width - left - right - w) / 2
            var y = top
            if (t.verticalAlignment === Text.AlignBottom)
                y = t.height - bottom - h
            else if (t.verticalAlignment === Text.AlignVCenter)
                y = top + (t.height - top - bottom - h) / 2
            return t.mapToItem(root, x, y, w, h)
        }
        for (var a = 0; a < texts.length; ++a) {
            var ra = intersect(painted(texts[a]), clips[a])
            for (var b = a + 1; b < texts.length; ++b) {
                var rb = intersect(painted(texts[b]), clips[b])
                var ix = Math.min(ra.x + ra.width, rb.x + rb.width) - Math.max(ra.x, rb.x)
                var iy = Math.min(ra.y + ra.height, rb.y + rb.height) - Math.max(ra.y, rb.y)
                if (ix > 1 && iy > 1)
                    problems.push("overlap: \"" + texts[a].text + "\" and \"" + texts[b].text + "\"")
            }
        }
        return problems
    }

    function shoot(name, page) {
        verify(page.visible, name + " is not showing")
        waitForRendering(window.contentItem, 2000)
        var size = window.width + "x" + window.height
        var image = grabImage(window.contentItem)
        image.save(TestObjects.screenshotDir() + "/" + name + "-" + size + ".png")
        compare(textProblems(page), [], name + " at " + size)
    }

    function test_pages_data() {
        return [
            { tag: "1024x768", width: 1024, height: 768 },
            { tag: "768x1024", width: 768, height: 1024 }
        ]
    }
    function test_pages(data) {
        createWindow(data.width, data.height)
        shoot("login", child("loginPage"))

        child("loginPage").loginClicked(2)
        expectState("connectingPageOpen")
        shoot("connecting", child("progressPage"))

        _application.primaryUnit.connectionFailureReason = "The unit did not answer at 127.0.0.9"
        _application.connectionAttemptFailed()
        expectState("connectionAttemptFailedPageOpen")
        shoot("connection-failed", child("failurePage"))

        child("failurePage").okClicked()
        child("loginPage").loginClicked(2)
        _application.connectionAttemptSuccessful()
        expectState("downloadingConfigPageOpen")
        _application.downloadProgress = 0.4
        shoot("downloading", child("progressPage"))

        _application.downloadConfigFailureReason = "Download refused by the unit"
        _application.downloadConfigFailed()
        expectState("downloadConfigFailedPageOpen")
        shoot("download-failed", child("failurePage"))

        child("failurePage").okClicked()
        child("loginPage").loginClicked(2)
        _application.connectionAttemptSuccessful()
        _application.currentConfig.configVersionIsNewer = true
        _application.downloadConfigSuccessful()
        expectState("newerVersionPageOpen")
        shoot("version-warning", child("newerVersionPage"))

        child("newerVersionPage").okClickedSignal()
        expectState("connectingToUnitsPageOpen")
        shoot("connecting-to-units", child("connectingToUnitsPage"))
        _application.currentConfig.connectionInterface.someUnitsAuthenticationFailed()
        shoot("connecting-to-units-failed", child("connectingToUnitsPage"))

        child("connectingToUnitsPage").cancelPressed()
        expectState("loginPageOpen")
        child("loginPage").loginDemoClicked()
        expectState("demoModeOpen")
        shoot("loading-demo", child("progressPage"))
        _application.loadDemoConfigFailed()
        shoot("demo-failed", child("failurePage"))
        child("failurePage").okClicked()

        child("aboutPage").visible = true
        shoot("about", child("aboutPage"))
        child("aboutPage").visible = false

        _application.showScreensaverPinPad = true
        shoot("pin-pad", child("screensaverPinPad"))
        _application.showScreensaverPinPad = false

        child("unlockPasswordDialog").settingPassword(true)
        shoot("unlock-set", child("unlockPasswordDialog"))
        child("unlockPasswordDialog").settingPassword(false)
        child("unlockPasswordDialog").showPasswordFail()
        shoot("unlock-check", child("unlockPasswordDialog"))
        child("unlockPasswordDialog").visible = false
    }
}
