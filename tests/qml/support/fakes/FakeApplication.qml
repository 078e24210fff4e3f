// Stand-in for the application object "_application": the properties, signals
// and invokables the user interface uses, with every call recorded in `calls`
// as "name" or "name:argument,argument".
import QtQml
import SurfexTest

QtObject {
    id: app

    property var calls: []
    function record(name, args) {
        var text = name
        if (args !== undefined && args.length > 0)
            text += ":" + Array.prototype.slice.call(args).join(",")
        calls.push(text)
    }
    function callsNamed(name) {
        return calls.filter(function (c) { return c === name || c.indexOf(name + ":") === 0 })
    }
    function clearCalls() { calls = [] }

    // Puts every setting back to a fresh start.
    function reset() {
        calls = []
        autoLogin = false
        rememberLoginDetails = false
        username = ""
        passwordStored = false
        kioskMode = false
        isProDVX = false
        eulaAccepted = true
        showQuitPinPad = false
        showScreensaverPinPad = false
        showScreensaver = false
        screensaverPIN = ""
        downloadProgress = 0
        downloadConfigFailureReason = ""
        unlockPassword = ""
        fontScale = 1.0
        qmlUrlForType = ({})
        currentConfig.configVersionIsNewer = false
        currentConfig.numberOfNormalLayouts = 0
        currentConfig.layouts.clear()
        currentConfig.connectionInterface.allUnitsReady = false
        currentConfig.connectionInterface.lostCommsLowTTL = false
        currentConfig.connectionInterface.units.clear()
        foundUnitsManager.units.clear()
        foundUnitsManager.selectedUnitIndex = 0
        foundUnitsManager.lastConnectionIpAddress = ""
        foundUnitsManager.selectedUnitUserList = []
        foundUnitsManager.selectedUnitUserHasPasswordList = []
        foundUnitsManager.userListIPAddressError = ""
        primaryUnit.connectionFailureReason = ""
    }

    property string downloadConfigFailureReason: ""
    property real downloadProgress: 0
    property string username: ""
    property bool passwordStored: false
    property bool rememberLoginDetails: false
    property bool autoLogin: false
    readonly property bool isDesktop: true
    property bool eulaAccepted: true
    readonly property string versionString: "V1.5.3"
    readonly property string version: "1.5.3"
    readonly property string fullVersion: "V1.5.3 - Rev. 94512"
    property bool kioskMode: false
    readonly property bool norvaneBuild: false
    readonly property string privacyURL: "https://example.com/privacy"
    property bool isProDVX: false
    readonly property string proDVXPIN: "9274"
    property bool showQuitPinPad: false
    property bool showScreensaverPinPad: false
    property bool showScreensaver: false
    property bool isConnected: false
    property string screensaverPIN: ""
    property real fontScale: 1.0

    // The unlock password that checkUnlockPassword accepts.
    property string unlockPassword: ""
    // Type key to QML file, for keys a test gives a file of its own.
    property var qmlUrlForType: ({})

    signal connectionAttemptSuccessful()
    signal connectionAttemptFailed()
    signal downloadConfigSuccessful()
    signal downloadConfigFailed()
    signal configUpdated()
    signal loadDemoConfigSuccessful()
    signal loadDemoConfigFailed()
    signal forceLogout()
    signal forceCompletionSignal(int widgetId)

    function getQmlUrlForType(type) {
        if (qmlUrlForType[type] !== undefined)
            return qmlUrlForType[type]
        return "../Widgets/UnknownWidget.qml"
    }
    function disconnectAndRemovePrimaryUnit() { record("disconnectAndRemovePrimaryUnit") }
    function enterDemoMode(enter) { record("enterDemoMode", [enter]) }
    function connectToPrimaryUnit(unit) { record("connectToPrimaryUnit", [unit]) }
    function downloadConfig() { record("downloadConfig") }
    function autoLoginToUnit() { record("autoLoginToUnit") }
    function autoReconnectToUnit() { record("autoReconnectToUnit") }
    function cancelAutoLogin() { record("cancelAutoLogin") }
    function setUnlockPassword(password) { record("setUnlockPassword", [password]) }
    function checkUnlockPassword(password) {
        record("checkUnlockPassword", [password])
        return password === unlockPassword
    }
    function setPassword(password) { record("setPassword", [password]) }
    function applicationWindowReady() { record("applicationWindowReady") }
    function exitScreensaver() { record("exitScreensaver") }
    function setRunnerContentAreaSize(width, height) {
        record("setRunnerContentAreaSize", [width, height])
    }

    property QtObject primaryUnit: QtObject {
        property bool connected: false
        property string connectionFailureReason: ""
    }

    property QtObject foundUnitsManager: QtObject {
        property var units: TestObjects.newList()
        property int selectedUnitIndex: 0
        property string lastConnectionIpAddress: ""
        property var selectedUnitUserList: []
        property var selectedUnitUserHasPasswordList: []
        readonly property bool selectedUnitIsIPAddress: selectedUnitIndex === 1
        property string userListIPAddressError: ""
        readonly property bool hasUserListIPAddressError: userListIPAddressError !== ""

        function getUnitName(index) {
            return index >= 0 && index < units.count ? units.get(index).name : ""
        }
        function pauseUserListQuery(pause) { app.record("pauseUserListQuery", [pause]) }
        function setUserChangedSelectedUnit() { app.record("setUserChangedSelectedUnit") }
        function setLastUnitNameAndIndex(index, name) {
            app.record("setLastUnitNameAndIndex", [index, name])
        }
        function setLastUnitNameFromIndex(index) { app.record("setLastUnitNameFromIndex", [index]) }
        function requestIPAddressUserList(address) {
            app.record("requestIPAddressUserList", [address])
        }
        function unitIPAddressChanged() { app.record("unitIPAddressChanged") }
    }

    property QtObject currentConfig: QtObject {
        property bool configVersionIsNewer: false
        property int numberOfNormalLayouts: 0
        property var layouts: TestObjects.newList()
        function setOnline() { app.record("setOnline") }

        property QtObject connectionInterface: QtObject {
            property var units: TestObjects.newList()
            property bool allUnitsReady: false
            property bool lostCommsLowTTL: false
            signal someUnitsReadyChanged()
            signal someUnitsAuthenticationFailed()
            function disconnectAllUnits() { app.record("disconnectAllUnits") }
        }
    }
}
