// Stand-in for the platform singleton "MainActivity": records its calls.
pragma Singleton
import QtQml

QtObject {
    property var calls: []
    function record(text) { calls.push(text) }
    property bool kioskModeAvailable: true
    property bool gestureNavigation: false
    property int forcedOrientation: -1
    function lockOrientation(lock, portrait) { record("lockOrientation:" + lock + "," + portrait) }
    function forceUnderlyingOrientation(mode) {
        record("forceUnderlyingOrientation:" + mode)
        forcedOrientation = mode
    }
    function setKioskMode(on) { record("setKioskMode:" + on) }
    function openHelp(x, y, width, height) { record("openHelp") }
    function closeHelp() { record("closeHelp") }
    function resizeHelp(x, y, width, height) { record("resizeHelp") }
}
