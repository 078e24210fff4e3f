import QtQuick
import QtQuick.Controls
import QtQuick.Window

ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    minimumWidth: 320
    minimumHeight: 240
    visible: true
    title: _application.norvaneBuild ? qsTr("Quillon Runner") : qsTr("Surfex App")
    color: "black"

    // The application sets up the window (geometry, full screen in kiosk mode)
    // once, as soon as it is visible.
    property bool windowReadyReported: false
    function reportWindowReady() {
        if (visible && !windowReadyReported) {
            windowReadyReported = true
            _application.applicationWindowReady()
        }
    }
    onVisibleChanged: reportWindowReady()
    Component.onCompleted: reportWindowReady()
}
