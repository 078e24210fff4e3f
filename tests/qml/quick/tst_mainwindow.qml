import QtQuick
import QtTest

TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown
    visible: true
    width: 100
    height: 100

    property var window: null

    function init() {
        _application.reset()
    }
    function cleanup() {
        if (window) {
            window.destroy()
            window = null
        }
    }

    function createWindow() {
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
        tryCompare(window, "visible", true)
        return window
    }

    function test_loadsAndReportsReady() {
        createWindow()
        compare(window.title, "Surfex App")
        tryVerify(function () { return window.windowReadyReported })
        wait(50)
        compare(_application.callsNamed("applicationWindowReady").length, 1)
        compare(window.minimumWidth, 320)
        compare(window.minimumHeight, 240)
    }

    function test_rendersWithOpenGL() {
        createWindow()
        compare(window.contentItem.GraphicsInfo.api, GraphicsInfo.OpenGL)
    }
}
