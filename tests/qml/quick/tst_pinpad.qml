// The PIN pad: the 200 ms guard after it appears, ten digits at most, the
// keys' effects, the 10 s auto-cancel and the 2 s "Incorrect PIN" title.
import QtQuick
import QtTest

TestCase {
    id: testCase
    name: "PinPad"
    when: windowShown
    visible: true
    width: 640
    height: 480

    property var pad: null

    Component {
        id: padComponent
        Item {
            anchors.fill: parent
            property alias pad: loader.item
            Loader {
                id: loader
                anchors.fill: parent
                source: "qrc:/PinPad.qml"
            }
        }
    }

    SignalSpy { id: okSpy; signalName: "clickedOK" }
    SignalSpy { id: cancelSpy; signalName: "clickedCancel" }

    function init() {
        var holder = createTemporaryObject(padComponent, testCase)
        tryVerify(function () { return holder.pad !== null })
        pad = holder.pad
        pad.visible = false
        okSpy.clear()
        cancelSpy.clear()
        okSpy.target = pad
        cancelSpy.target = pad
    }

    function key(label) {
        var index = pad.buttonTexts.indexOf(label)
        verify(index >= 0, "no key " + label)
        var item = findChild(pad, "pinKey" + index)
        verify(item !== null)
        mouseClick(item)
    }

    function timer(name) {
        var found = findChild(pad, name)
        verify(found !== null)
        return found
    }

    // Shows the pad and waits until it takes keys.
    function showReady() {
        pad.visible = true
        tryCompare(pad, "interactionPermitted", true, 1000)
    }

    function test_guardIgnoresEarlyTaps() {
        pad.visible = true
        verify(!pad.interactionPermitted)
        verify(timer("pinPadGuard").running)
        compare(timer("pinPadGuard").interval, 200)
        key("5")
        compare(pad.pinString, "")
        keyClick(Qt.Key_7)
        compare(pad.pinString, "")
        tryCompare(pad, "interactionPermitted", true, 1000)
        key("5")
        compare(pad.pinString, "5")
        verify(pad.activeFocus)
    }

    function test_keys_data() {
        return [
            { tag: "digits", keys: ["1", "2", "3"], pin: "123", asterisks: "***", ok: 0, cancel: 0 },
            { tag: "backspace", keys: ["1", "2", "\u2190"], pin: "1", asterisks: "*", ok: 0, cancel: 0 },
            { tag: "backspace on empty", keys: ["\u2190"], pin: "", asterisks: "", ok: 0, cancel: 0 },
            { tag: "clear", keys: ["4", "5", "Clear"], pin: "", asterisks: "", ok: 0, cancel: 0 },
            { tag: "ok empties", keys: ["4", "OK"], pin: "", asterisks: "", ok: 1, cancel: 0 },
            { tag: "cancel empties", keys: ["4", "Cancel"], pin: "", asterisks: "", ok: 0, cancel: 1 },
            { tag: "blank key", keys: ["1", ""], pin: "1", asterisks: "*", ok: 0, cancel: 0 },
            { tag: "ten digits", keys: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0"],
              pin: "1234567890", asterisks: "**********", ok: 0, cancel: 0 },
            { tag: "eleventh digit clears", keys: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1"],
              pin: "", asterisks: "", ok: 0, cancel: 0 }
        ]
    }
    function test_keys(data) {
        showReady()
        for (var i = 0; i < data.keys.length; ++i) {
            if (data.keys[i] === "") {
                var blank = findChild(pad, "pinKey12")
                mouseClick(blank)
            } else {
                key(data.keys[i])
            }
        }
        compare(pad.pinString, data.pin)
        compare(pad.pinAsterisks, data.asterisks)
        compare(okSpy.count, data.ok)
        compare(cancelSpy.count, data.cancel)
    }

    function test_ownerReadsPinBeforeItIsEmptied() {
        showReady()
        var seen = ""
        var reader = function () { seen = pad.pinString }
        pad.clickedOK.connect(reader)
        key("9")
        key("2")
        key("OK")
        pad.clickedOK.disconnect(reader)
        compare(seen, "92")
        compare(pad.pinString, "")
    }

    function test_keyboard_data() {
        return [
            { tag: "digits", keys: [Qt.Key_3, Qt.Key_1], pin: "31", ok: 0 },
            { tag: "backspace", keys: [Qt.Key_3, Qt.Key_1, Qt.Key_Backspace], pin: "3", ok: 0 },
            { tag: "return is ok", keys: [Qt.Key_3, Qt.Key_Return], pin: "", ok: 1 },
            { tag: "letters are ignored", keys: [Qt.Key_A, Qt.Key_2], pin: "2", ok: 0 }
        ]
    }
    function test_keyboard(data) {
        showReady()
        for (var i = 0; i < data.keys.length; ++i)
            keyClick(data.keys[i])
        compare(pad.pinString, data.pin)
        compare(okSpy.count, data.ok)
    }

    function test_autoCancel() {
        showReady()
        var autoCancel = timer("pinPadAutoCancel")
        compare(autoCancel.interval, 10000)
        verify(autoCancel.running)
        key("4")
        verify(autoCancel.running)
        // The timer running out acts as Cancel.
        autoCancel.triggered()
        compare(cancelSpy.count, 1)
        compare(pad.pinString, "")
        pad.visible = false
        verify(!autoCancel.running)
    }

    function test_incorrectPinTitle() {
        showReady()
        pad.incorrectPin()
        var title = findChild(pad, "pinPadTitle")
        compare(title.text, "Incorrect PIN")
        verify(pad.showInvalid)
        // The next key clears it at once.
        key("1")
        verify(!pad.showInvalid)
        compare(title.text, "Enter PIN: *")
        // Otherwise it clears itself after two seconds.
        pad.incorrectPin()
        verify(pad.showInvalid)
        tryCompare(pad, "showInvalid", false, 3000)
    }

    function test_promptText() {
        pad.promptText = "Enter PIN to quit:"
        showReady()
        key("7")
        compare(findChild(pad, "pinPadTitle").text, "Enter PIN to quit: *")
    }
}
