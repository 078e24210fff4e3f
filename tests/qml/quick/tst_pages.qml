// The smaller pages: the task page's cancel button, the connecting-to-units
// page's unit states, the licence page's "Accept" and the popup bubble.
import QtQuick
import QtTest
import "qrc:/"
import SurfexTest

TestCase {
    id: testCase
    name: "Pages"
    when: windowShown
    visible: true
    width: 1024
    height: 768

    Component { id: progressComponent; TaskInProgressPage { anchors.fill: parent } }
    Component { id: connectingComponent; ConnectingToUnitsPage { anchors.fill: parent } }
    Component { id: bubbleComponent; PopupBubble { pageWidth: 1024; pageHeight: 768 } }
    Component {
        id: eulaComponent
        Loader {
            anchors.fill: parent
            source: "qrc:/EULA.qml"
        }
    }
    Component {
        id: interfaceComponent
        QtObject {
            property var units: TestObjects.newList()
        }
    }
    Component {
        id: unitComponent
        QtObject {
            property bool connected: false
            property bool authenticated: false
            property bool authenticationFailed: false
            property QtObject nameOrIpAddressProperty: QtObject { property string stringValue: "Unit" }
        }
    }
    SignalSpy { id: spy }

    function init() {
        _application.reset()
    }

    function test_cancelButton() {
        var page = createTemporaryObject(progressComponent, testCase, { cancelButtonVisible: true })
        spy.clear()
        spy.target = page
        spy.signalName = "requestCancelSignal"
        var button = findChild(page, "taskCancelButton")
        compare(button.text, "Cancel")
        mouseClick(button)
        compare(spy.count, 1)
        compare(button.text, "Cancelling...")
        verify(!button.enabled)
        mouseClick(button)
        compare(spy.count, 1)
        page.visible = false
        page.visible = true
        compare(button.text, "Cancel")
        verify(button.enabled)
    }

    function test_progressBar_data() {
        return [
            { tag: "empty", progress: 0, fill: 0 },
            { tag: "half", progress: 0.5, fill: 0.5 },
            { tag: "over full", progress: 1.5, fill: 1 }
        ]
    }
    function test_progressBar(data) {
        var page = createTemporaryObject(progressComponent, testCase, { progressBarVisible: true, progress: data.progress })
        var bar = findChild(page, "taskProgressBar")
        var fill = findChild(page, "taskProgressFill")
        compare(bar.width, 0.3 * page.width)
        compare(fill.width, (bar.width - 2) * data.fill)
    }

    // [connected, authenticated, authentication failed] -> marks shown
    function test_unitStates_data() {
        return [
            { tag: "connecting", state: [false, false, false], marks: ["unitConnecting"] },
            { tag: "connected", state: [true, false, false], marks: ["unitConnectedDot"] },
            { tag: "ready", state: [true, true, false], marks: ["unitReady"] },
            { tag: "refused while connected", state: [true, false, true], marks: ["unitFailed"] },
            { tag: "refused and not connected", state: [false, false, true], marks: ["unitConnecting", "unitFailed"] }
        ]
    }
    function test_unitStates(data) {
        var connection = interfaceComponent.createObject(testCase)
        connection.units.append(unitComponent.createObject(testCase, {
            connected: data.state[0], authenticated: data.state[1], authenticationFailed: data.state[2]
        }))
        var page = createTemporaryObject(connectingComponent, testCase, { connectionInterface: connection })
        var cell = findChild(page, "unitState")
        verify(cell !== null)
        var all = ["unitConnecting", "unitConnectedDot", "unitReady", "unitFailed"]
        for (var i = 0; i < all.length; ++i)
            compare(findChild(cell, all[i]).visible, data.marks.indexOf(all[i]) >= 0, all[i])
        compare(findChild(page, "unitName").text, "Unit")
    }

    function test_authenticationFailure() {
        var connection = interfaceComponent.createObject(testCase)
        for (var i = 0; i < 30; ++i)
            connection.units.append(unitComponent.createObject(testCase))
        var page = createTemporaryObject(connectingComponent, testCase, { connectionInterface: connection })
        var box = findChild(page, "unitListBox")
        var heightBefore = box.height
        var gapBefore = page.gap
        var button = findChild(page, "connectingCancelButton")
        compare(button.text, "Cancel")
        page.setAuthenticationFailure()
        compare(button.text, "Ok")
        verify(findChild(page, "authenticationFailureText").visible)
        // The gaps give way so that everything still fits.
        verify(page.gap < gapBefore)
        verify(box.height <= heightBefore)
        var last = button.mapToItem(page, 0, button.height)
        verify(last.y <= page.height)
        page.visible = false
        page.visible = true
        compare(button.text, "Cancel")
        verify(findChild(page, "authenticationFailureText").visible)
    }

    function test_eulaAcceptAfterReadingToTheEnd_data() {
        return [
            { tag: "long text needs scrolling", height: 768, scrolls: true },
            { tag: "text that fits", height: 4000, scrolls: false }
        ]
    }
    function test_eulaAcceptAfterReadingToTheEnd(data) {
        var loader = createTemporaryObject(eulaComponent, testCase)
        loader.anchors.fill = undefined
        loader.width = 1024
        loader.height = data.height
        tryCompare(loader, "status", Loader.Ready)
        var page = loader.item
        var view = findChild(page, "eulaView")
        var accept = findChild(page, "eulaAcceptButton")
        waitForRendering(page)
        if (data.scrolls) {
            verify(view.contentHeight > view.height)
            verify(!accept.enabled)
            view.contentY = view.contentHeight - view.height
        }
        tryVerify(function () { return accept.enabled })
        spy.clear()
        spy.target = page
        spy.signalName = "eulaAccepted"
        mouseClick(accept)
        compare(spy.count, 1)
    }

    function test_eulaKioskHidesDeclineAndPrivacy_data() {
        return [
            { tag: "normal", kiosk: false, shown: true },
            { tag: "kiosk", kiosk: true, shown: false }
        ]
    }
    function test_eulaKioskHidesDeclineAndPrivacy(data) {
        _application.kioskMode = data.kiosk
        var loader = createTemporaryObject(eulaComponent, testCase)
        tryCompare(loader, "status", Loader.Ready)
        compare(findChild(loader.item, "eulaDeclineButton").visible, data.shown)
        compare(findChild(loader.item, "eulaPrivacyLink").visible, data.shown)
    }

    function test_popupBubblePosition_data() {
        return [
            { tag: "pointer right", side: 0, x: function (b) { return 500 - b.width - b.pointerSize },
              y: function (b) { return 300 - 0.5 * b.height } },
            { tag: "pointer left", side: 1, x: function (b) { return 500 + b.pointerSize },
              y: function (b) { return 300 - 0.5 * b.height } },
            { tag: "pointer bottom", side: 2, x: function (b) { return 500 - 0.5 * b.width },
              y: function (b) { return 300 - b.height - b.pointerSize } },
            { tag: "pointer top", side: 3, x: function (b) { return 500 - 0.5 * b.width },
              y: function (b) { return 300 + b.pointerSize } }
        ]
    }
    function test_popupBubblePosition(data) {
        var bubble = createTemporaryObject(bubbleComponent, testCase, {
            text: "Swipe", pointerSide: data.side, pointerX: 500, pointerY: 300
        })
        compare(bubble.x, data.x(bubble))
        compare(bubble.y, data.y(bubble))
        compare(bubble.pixelSize, 0.025 * 1024)
    }

    function test_popupBubbleShowsAndHides() {
        var bubble = createTemporaryObject(bubbleComponent, testCase, { text: "Swipe", pointerX: 500, pointerY: 300 })
        compare(bubble.state, "hidden")
        bubble.state = "shown"
        var autoHide = null
        for (var i = 0; i < bubble.resources.length; ++i) {
            if (bubble.resources[i].interval === 5000)
                autoHide = bubble.resources[i]
        }
        verify(autoHide !== null)
        verify(autoHide.running)
        autoHide.triggered()
        compare(bubble.state, "hidden")
        bubble.state = "shown"
        tryVerify(function () { return bubble.opacity > 0.5 })
        mousePress(bubble, bubble.width / 2, bubble.height / 2)
        compare(bubble.state, "hidden")
        bubble.showTimer.triggered()
        compare(bubble.state, "shown")
    }
}
