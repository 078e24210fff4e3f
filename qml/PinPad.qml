// A PIN pad over the whole window: ten digits at most, shown as asterisks; keys
// are accepted only 200 ms after the pad appears, and an untouched pad cancels
// itself after 10 seconds. The owner compares pinString in its clickedOK
// handler, before the entry is emptied.
import QtQuick

FocusScope {
    id: pad

    property string pinString: ""
    property string pinAsterisks: ""
    property int buttonWidth: 80
    property int buttonHeight: 80
    property int buttonSpacing: 3
    property string backspaceCharacter: "\u2190"
    property var buttonTexts: ["1", "2", "3", backspaceCharacter,
                               "4", "5", "6", "Clear",
                               "7", "8", "9", "Cancel",
                               "", "0", "", "OK"]
    property bool showInvalid: false
    property bool interactionPermitted: false
    property string promptText: qsTr("Enter PIN:")

    signal clickedOK()
    signal clickedCancel()

    function incorrectPin() {
        showInvalid = true
        invalidTimer.restart()
    }

    function setEntry(text) {
        pinString = text
        pinAsterisks = "*".repeat(text.length)
    }
    function appendDigit(digit) {
        if (pinString.length > 9)
            setEntry("")
        else
            setEntry(pinString + digit)
    }
    function removeDigit() {
        if (pinString.length > 0)
            setEntry(pinString.substring(0, pinString.length - 1))
    }
    function pressOK() {
        pad.clickedOK()
        setEntry("")
    }
    function pressCancel() {
        pad.clickedCancel()
        setEntry("")
    }

    // A key of the pad pressed on the screen.
    function keyPressed(label) {
        if (!interactionPermitted || label === "")
            return
        showInvalid = false
        if (label === backspaceCharacter)
            removeDigit()
        else if (label === "Cancel")
            pressCancel()
        else if (label === "Clear")
            setEntry("")
        else if (label === "OK")
            pressOK()
        else
            appendDigit(label)
        autoCancel.restart()
    }

    onVisibleChanged: {
        if (visible) {
            autoCancel.stop()
            interactionPermitted = false
            guard.restart()
            autoCancel.start()
        } else {
            autoCancel.stop()
            guard.stop()
        }
    }

    Keys.onPressed: function (event) {
        if (!interactionPermitted)
            return
        showInvalid = false
        if (event.key >= Qt.Key_0 && event.key <= Qt.Key_9) {
            appendDigit(String(event.key - Qt.Key_0))
            event.accepted = true
        } else if (event.key === Qt.Key_Backspace) {
            removeDigit()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            pressOK()
            event.accepted = true
        }
        autoCancel.restart()
    }

    Timer {
        id: guard
        objectName: "pinPadGuard"
        interval: 200
        onTriggered: {
            pad.interactionPermitted = true
            pad.forceActiveFocus()
        }
    }
    Timer {
        id: autoCancel
        objectName: "pinPadAutoCancel"
        interval: 10000
        onTriggered: pad.pressCancel()
    }
    Timer {
        id: invalidTimer
        interval: 2000
        onTriggered: pad.showInvalid = false
    }

    // Swallows every click outside the panel.
    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.6
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onWheel: function (wheel) { wheel.accepted = true }
        }
    }

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: grid.width + 30
        height: grid.height + title.height + 15
        color: "black"
        border.color: "lightgrey"
        border.width: 2
        radius: 10

        Text {
            id: title
            objectName: "pinPadTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 5
            height: 35
            verticalAlignment: Text.AlignVCenter
            text: pad.showInvalid ? qsTr("Incorrect PIN") : pad.promptText + " " + pad.pinAsterisks
            color: "white"
            font.pointSize: 15
        }

        Grid {
            id: grid
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: title.bottom
            columns: 4
            spacing: pad.buttonSpacing

            Repeater {
                model: pad.buttonTexts
                delegate: Rectangle {
                    id: key
                    required property string modelData
                    required property int index
                    objectName: "pinKey" + index
                    width: pad.buttonWidth
                    height: pad.buttonHeight
                    color: keyArea.pressed && modelData !== "" ? "grey" : "white"
                    Text {
                        anchors.centerIn: parent
                        text: key.modelData
                        color: "black"
                        font.pointSize: 15
                    }
                    MouseArea {
                        id: keyArea
                        anchors.fill: parent
                        onClicked: pad.keyPressed(key.modelData)
                    }
                }
            }
        }
    }
}
