// A dark overlay that fades in while a unit of the current configuration is
// about to be lost (its keep-alive time is running low), with a countdown.
import QtQuick

Rectangle {
    id: overlay

    property color progressColour: "#B3B3B3"
    readonly property var connectionInterface: _application.currentConfig
                                               ? _application.currentConfig.connectionInterface : null
    readonly property bool lostCommsLowTTL: connectionInterface ? connectionInterface.lostCommsLowTTL : false

    function hide() {
        fade.stop()
        opacity = 0
    }

    color: Qt.rgba(0, 0, 0, 0.8)
    opacity: 0
    visible: opacity > 0 || fade.running

    onLostCommsLowTTLChanged: {
        fade.stop()
        fade.from = lostCommsLowTTL ? 0 : 1
        fade.to = lostCommsLowTTL ? 1 : 0
        fade.start()
    }

    NumberAnimation {
        id: fade
        target: overlay
        property: "opacity"
        duration: 250
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function (wheel) { wheel.accepted = true }
    }

    AnimatedCircle {
        anchors.centerIn: parent
        width: Math.min(overlay.width, overlay.height) / 2
        height: width
        duration: 24500
        running: overlay.visible
        strokeWidth: 0.025 * height
        strokeColor: overlay.progressColour
    }

    Text {
        anchors.centerIn: parent
        text: qsTr("Connection problem...\nPlease wait")
        color: "white"
        font.pointSize: 16
        horizontalAlignment: Text.AlignHCenter
    }
}
