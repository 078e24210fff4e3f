// Shows the current configuration's layouts. createContent() creates the item
// of every widget of every layout; the items of each layout go into one of six
// lists, by orientation (any, landscape, portrait) and by screensaver role,
// and exactly one list is visible at a time. A bar warns of connection
// problems that last three seconds.
import QtQuick
import QtQuick.Window
import MainActivitySingleton 1.0
import ItemStackingSingleton 1.0
import FontFamiliesSingleton 1.0
import "Common"

Rectangle {
    id: contentPage

    property var dynamicallyCreatedAnyOrientationItems: []
    property var dynamicallyCreatedLandscapeItems: []
    property var dynamicallyCreatedPortraitItems: []
    property var dynamicallyCreatedAnyOrientationScreensaverItems: []
    property var dynamicallyCreatedLandscapeScreensaverItems: []
    property var dynamicallyCreatedPortraitScreensaverItems: []
    // The creations still running, by widget id. The layouts of both
    // orientations carry widgets of the same ids, so an id can have several.
    property var widgetIdToIncubatorLookup: ({})

    function addPendingIncubator(widgetId, incubator) {
        var pending = widgetIdToIncubatorLookup[widgetId]
        if (pending === undefined)
            widgetIdToIncubatorLookup[widgetId] = [incubator]
        else
            pending.push(incubator)
    }

    function removePendingIncubator(widgetId, incubator) {
        var pending = widgetIdToIncubatorLookup[widgetId]
        if (pending === undefined)
            return
        var at = pending.indexOf(incubator)
        if (at >= 0)
            pending.splice(at, 1)
        if (pending.length === 0)
            delete widgetIdToIncubatorLookup[widgetId]
    }

    property bool landscape: parent ? parent.width >= parent.height : true
    property bool hasExplicitLandscapeLayout: false
    property bool hasExplicitPortraitLayout: false
    property bool hasExplicitLandscapeLayoutScreensaver: false
    property bool hasExplicitPortraitLayoutScreensaver: false
    property bool singleLayoutIsAnyOrientation: false
    property bool fixedAspectRatio: landscape ? landscapeFixedAspectRatio : portraitFixedAspectRatio
    property real aspectRatio: landscape ? landscapeAspectRatio : portraitAspectRatio
    property bool landscapeFixedAspectRatio: false
    property bool portraitFixedAspectRatio: false
    property real landscapeAspectRatio: 1.0
    property real portraitAspectRatio: 1.0
    property bool createdLandscape: false
    property bool createdPortrait: false
    property int itemsAddedToIncubation: 0
    property int itemsCompletedIncubation: 0
    property int percentIncubationCompleted: itemsAddedToIncubation > 0
                                             ? Math.floor(100 * itemsCompletedIncubation / itemsAddedToIncubation) : 0
    // Once every item is made and has drawn its pictures at its size (each
    // within a second of it), the heap the making used and let go is given back.
    onItemsCompletedIncubationChanged: {
        if (itemsAddedToIncubation > 0 && itemsCompletedIncubation === itemsAddedToIncubation)
            freedHeapTimer.restart()
    }
    Timer {
        id: freedHeapTimer
        interval: 1200
        onTriggered: ItemStacking.releaseFreedHeap()
    }
    property bool demoMode: false

    readonly property var currentConfig: _application.currentConfig
    readonly property var connectionInterface: currentConfig ? currentConfig.connectionInterface : null
    property bool showConnectionWarning: !demoMode && !!connectionInterface
                                         && (connectionInterface.lostCommsLowTTL || !connectionInterface.allUnitsReady)
    property bool showScreensaver: _application.showScreensaver

    // Which of the six lists is showing.
    property string visibleListName: ""
    // Bumped by every createContent and destroyContent, so that a creation
    // that finishes late knows it belongs to content that is gone.
    property int contentGeneration: 0

    signal showConnectingToUnitsPage()

    color: "white"

    onLandscapeChanged: updateLandscapePortraitVisibility()
    onShowScreensaverChanged: updateLandscapePortraitVisibility()

    Connections {
        target: _application
        function onForceCompletionSignal(widgetId) {
            contentPage.forceCompletion(widgetId)
        }
        // Sent right before the configuration's widgets are deleted: their
        // items go first, so that none of them runs its bindings again over a
        // widget that has gone.
        function onConfigUpdated() {
            contentPage.destroyContent()
        }
    }

    function listFor(screensaver, orientation) {
        if (screensaver) {
            if (orientation === 1)
                return dynamicallyCreatedPortraitScreensaverItems
            if (orientation === 2)
                return dynamicallyCreatedLandscapeScreensaverItems
            return dynamicallyCreatedAnyOrientationScreensaverItems
        }
        if (orientation === 1)
            return dynamicallyCreatedPortraitItems
        if (orientation === 2)
            return dynamicallyCreatedLandscapeItems
        return dynamicallyCreatedAnyOrientationItems
    }

    // Orientation 0 is any, 1 portrait, 2 landscape; any other value is
    // treated as any orientation.
    function orientationOf(layout) {
        var orientation = layout.orientation
        return orientation === 1 || orientation === 2 ? orientation : 0
    }

    function createContent() {
        destroyContent()
        createdLandscape = false
        createdPortrait = false
        hasExplicitLandscapeLayout = false
        hasExplicitPortraitLayout = false
        hasExplicitLandscapeLayoutScreensaver = false
        hasExplicitPortraitLayoutScreensaver = false
        itemsAddedToIncubation = 0
        itemsCompletedIncubation = 0

        var layouts = currentConfig ? currentConfig.layouts : null
        var layoutCount = layouts ? layouts.count : 0

        // The configuration's fonts are registered before the first item that
        // draws with them is made.
        if (currentConfig)
            FontFamilies.prepare(currentConfig)
        creationPass(layouts, layoutCount, false)

        if (!createdLandscape || layoutCount === 0)
            landscapeFixedAspectRatio = false
        if (!createdPortrait || layoutCount === 0)
            portraitFixedAspectRatio = false

        if (layoutCount === 1) {
            var only = layouts.get(0)
            singleLayoutIsAnyOrientation = only.orientation === 0 || _application.isDesktop
            if (singleLayoutIsAnyOrientation)
                MainActivity.lockOrientation(false, false)
            else
                MainActivity.lockOrientation(true, createdPortrait)
        } else {
            MainActivity.lockOrientation(false, false)
            singleLayoutIsAnyOrientation = false
        }
        if (singleLayoutIsAnyOrientation) {
            if (createdLandscape) {
                portraitFixedAspectRatio = landscapeFixedAspectRatio
                portraitAspectRatio = landscapeAspectRatio
            } else {
                landscapeFixedAspectRatio = portraitFixedAspectRatio
                landscapeAspectRatio = portraitAspectRatio
            }
        }

        creationPass(layouts, layoutCount, true)
        updateLandscapePortraitVisibility()
    }

    function creationPass(layouts, layoutCount, screensaver) {
        for (var i = 0; i < layoutCount; ++i) {
            var layout = layouts.get(i)
            if (!layout || (layout.isScreensaver === true) !== screensaver)
                continue
            var orientation = orientationOf(layout)
            if (orientation === 1) {
                if (screensaver)
                    hasExplicitPortraitLayoutScreensaver = true
                else
                    hasExplicitPortraitLayout = true
            } else if (orientation === 2) {
                if (screensaver)
                    hasExplicitLandscapeLayoutScreensaver = true
                else
                    hasExplicitLandscapeLayout = true
            }
            var items = listFor(screensaver, orientation)
            // The landscape values come only from layouts meant for landscape
            // or any orientation, also on a desktop.
            var forLandscape = orientation === 0 || orientation === 2
            if (!screensaver) {
                if (forLandscape) {
                    landscapeFixedAspectRatio = layout.fixedAspectRatio
                    landscapeAspectRatio = layout.aspectRatio
                } else {
                    portraitFixedAspectRatio = layout.fixedAspectRatio
                    portraitAspectRatio = layout.aspectRatio
                }
            }
            itemsAddedToIncubation += layout.getTotalNumWidgets()
            var widgets = layout.widgets
            var widgetCount = widgets ? widgets.count : 0
            var placed = new Array(widgetCount)
            for (var j = 0; j < widgetCount; ++j)
                createWidgetItem(widgets.get(j), contentPage, items, placed, j)
            if (!screensaver) {
                if (forLandscape)
                    createdLandscape = true
                else
                    createdPortrait = true
            }
        }
    }

    // Items of equal z stack in the order of their parent's children. A
    // created item joins its parent's children when its object is made, and
    // background creations make their objects last-started first, so that
    // order is not the configuration's. Each finished item therefore takes its
    // place among the finished items of its siblings: `placed` holds the items
    // of one parent's widgets by their index in the configuration (empty
    // where not finished yet) and, in `highest`, the largest index finished.
    // Items finishing in order or in reverse find their neighbour at once.
    function placeAmongSiblings(item, placed, index) {
        placed[index] = item
        var highest = placed.highest !== undefined ? placed.highest : -1
        if (index > highest)
            placed.highest = index
        for (var next = index + 1; next <= highest; ++next) {
            if (placed[next] && placed[next].parent === item.parent) {
                ItemStacking.stackBefore(item, placed[next])
                return
            }
        }
        for (var previous = index - 1; previous >= 0; --previous) {
            if (placed[previous] && placed[previous].parent === item.parent) {
                ItemStacking.stackAfter(item, placed[previous])
                return
            }
        }
    }

    // One component per QML file, made the first time a widget needs it and
    // kept: the items of every widget of that file are made from it.
    property var widgetComponents: ({})
    function componentFor(url) {
        var key = String(url)
        var component = widgetComponents[key]
        if (component === undefined || component.status !== Component.Ready) {
            component = Qt.createComponent(url)
            widgetComponents[key] = component
        }
        return component
    }

    function createWidgetItem(widget, parentItem, items, placed, index) {
        if (!widget)
            return
        var url = _application.getQmlUrlForType(widget.type)
        var component = componentFor(url)
        if (component.status !== Component.Ready) {
            console.log("Error creating component " + url + ": " + component.errorString())
            return
        }
        var generation = contentGeneration
        var incubator = component.incubateObject(parentItem, { cppWidget: widget, runner: true },
                                                 Qt.Asynchronous)
        if (!incubator) {
            console.log("Error creating object " + url)
            return
        }
        if (widget.isContainer === true || widget.isVisible)
            incubator.forceCompletion()
        if (incubator.status === Component.Ready) {
            finishItem(widget, incubator.object, items, placed, index, incubator)
            return
        }
        if (incubator.status === Component.Error) {
            console.log("Error creating object " + url)
            return
        }
        var widgetId = widget.widgetId
        addPendingIncubator(widgetId, incubator)
        widget.setForceCompletionOnVisible()
        incubator.onStatusChanged = function (status) {
            if (status === Component.Ready) {
                if (generation !== contentGeneration) {
                    incubator.object.destroy()
                    return
                }
                finishItem(widget, incubator.object, items, placed, index, incubator)
            } else if (status === Component.Error) {
                removePendingIncubator(widgetId, incubator)
                // A creation of content that has gone was given up on purpose.
                if (generation === contentGeneration)
                    console.log("Error creating object " + url)
            }
        }
    }

    function finishItem(widget, item, items, placed, index, incubator) {
        itemsCompletedIncubation += 1
        removePendingIncubator(widget.widgetId, incubator)
        placeAmongSiblings(item, placed, index)
        items.push(item)
        item.visible = listIsShown(items)
        if (widget.isContainer === true) {
            var children = widget.widgetChildren
            var count = children ? children.count : 0
            // Children in different places of the container (a tab container's
            // tabs) have different parents: each place orders its own.
            var placedAt = ({})
            for (var i = 0; i < count; ++i) {
                var child = children.get(i)
                var location = item.getContainer ? widget.getContainerLocation(child) : 0
                var holder = item.getContainer ? item.getContainer(location) : item
                var key = holder ? location : "container"
                var siblings = placedAt[key]
                if (siblings === undefined) {
                    siblings = []
                    placedAt[key] = siblings
                }
                siblings.length += 1
                createWidgetItem(child, holder ? holder : item, items, siblings, siblings.length - 1)
            }
        }
    }

    function forceCompletion(widgetId) {
        var pending = widgetIdToIncubatorLookup[widgetId]
        if (pending !== undefined) {
            delete widgetIdToIncubatorLookup[widgetId]
            for (var i = 0; i < pending.length; ++i)
                pending[i].forceCompletion()
        }
    }

    function destroyContent() {
        // Creations still running finish first (and are thrown away), so no
        // item is left half-made over a widget that is about to go.
        var pendingIds = Object.keys(widgetIdToIncubatorLookup)
        var pending = []
        for (var k = 0; k < pendingIds.length; ++k)
            pending = pending.concat(widgetIdToIncubatorLookup[pendingIds[k]])
        widgetIdToIncubatorLookup = ({})
        contentGeneration += 1
        for (var p = 0; p < pending.length; ++p)
            pending[p].forceCompletion()

        var lists = [dynamicallyCreatedAnyOrientationItems, dynamicallyCreatedLandscapeItems,
                     dynamicallyCreatedPortraitItems, dynamicallyCreatedAnyOrientationScreensaverItems,
                     dynamicallyCreatedLandscapeScreensaverItems, dynamicallyCreatedPortraitScreensaverItems]
        for (var l = 0; l < lists.length; ++l) {
            for (var i = 0; i < lists[l].length; ++i) {
                var item = lists[l][i]
                // At once: the items' widgets may go right after this.
                if (item)
                    ItemStacking.destroyNow(item)
            }
        }
        dynamicallyCreatedAnyOrientationItems = []
        dynamicallyCreatedLandscapeItems = []
        dynamicallyCreatedPortraitItems = []
        dynamicallyCreatedAnyOrientationScreensaverItems = []
        dynamicallyCreatedLandscapeScreensaverItems = []
        dynamicallyCreatedPortraitScreensaverItems = []
        visibleListName = ""
    }

    function chooseListName() {
        if (showScreensaver) {
            if (landscape)
                return hasExplicitLandscapeLayoutScreensaver ? "landscapeScreensaver" : "anyOrientationScreensaver"
            return hasExplicitPortraitLayoutScreensaver ? "portraitScreensaver" : "anyOrientationScreensaver"
        }
        // A lone layout serves both orientations, whichever it was made for.
        if (singleLayoutIsAnyOrientation) {
            if (hasExplicitLandscapeLayout)
                return "landscape"
            if (hasExplicitPortraitLayout)
                return "portrait"
            return "anyOrientation"
        }
        if (landscape)
            return hasExplicitLandscapeLayout ? "landscape" : "anyOrientation"
        return hasExplicitPortraitLayout ? "portrait" : "anyOrientation"
    }

    function listByName(name) {
        switch (name) {
        case "anyOrientation": return dynamicallyCreatedAnyOrientationItems
        case "landscape": return dynamicallyCreatedLandscapeItems
        case "portrait": return dynamicallyCreatedPortraitItems
        case "anyOrientationScreensaver": return dynamicallyCreatedAnyOrientationScreensaverItems
        case "landscapeScreensaver": return dynamicallyCreatedLandscapeScreensaverItems
        case "portraitScreensaver": return dynamicallyCreatedPortraitScreensaverItems
        }
        return []
    }

    function listIsShown(items) {
        return visibleListName !== "" && listByName(visibleListName) === items
    }

    function setListVisible(items, shown) {
        for (var i = 0; i < items.length; ++i) {
            if (items[i])
                items[i].visible = shown
        }
    }

    function updateLandscapePortraitVisibility() {
        visibleListName = chooseListName()
        var names = ["anyOrientation", "landscape", "portrait", "anyOrientationScreensaver",
                     "landscapeScreensaver", "portraitScreensaver"]
        for (var i = 0; i < names.length; ++i) {
            if (names[i] !== visibleListName)
                setListVisible(listByName(names[i]), false)
        }
        setListVisible(listByName(visibleListName), true)
    }

    Text {
        objectName: "noLayoutText"
        anchors.centerIn: parent
        visible: contentPage.currentConfig ? contentPage.currentConfig.numberOfNormalLayouts === 0 : false
        text: qsTr("No layout available")
        font.pointSize: 24
    }
    Text {
        objectName: "noOrientationLayoutText"
        anchors.centerIn: parent
        visible: (contentPage.currentConfig ? contentPage.currentConfig.numberOfNormalLayouts === 1 : false)
                 && !contentPage.singleLayoutIsAnyOrientation
                 && !(contentPage.landscape ? contentPage.createdLandscape : contentPage.createdPortrait)
        text: qsTr("No ") + (contentPage.landscape ? qsTr("landscape") : qsTr("portrait")) + qsTr(" layout available")
        font.pointSize: 24
    }

    // A condition must last three seconds before the bar shows; the bar goes
    // as soon as it clears.
    onShowConnectionWarningChanged: {
        if (showConnectionWarning) {
            if (!warningDelay.running)
                warningDelay.start()
        } else {
            warningDelay.stop()
            warningBar.visible = false
        }
    }
    Component.onCompleted: {
        if (showConnectionWarning)
            warningDelay.start()
    }
    Timer {
        id: warningDelay
        objectName: "connectionWarningDelay"
        interval: 3000
        repeat: false
        onTriggered: warningBar.visible = contentPage.showConnectionWarning
    }

    Rectangle {
        id: warningBar
        objectName: "connectionWarningBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 50
        z: 100
        visible: false
        color: Qt.rgba(0, 0.02, 0.03, 0.5)

        readonly property real mm: Screen.pixelDensity > 0 ? Screen.pixelDensity : 4

        ConnectingIcon {
            x: 30
            anchors.verticalCenter: parent.verticalCenter
            width: 10 * warningBar.mm
            height: width
            visible: warningBar.visible
        }
        Text {
            anchors.right: moreInfo.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Connection problem...")
            color: "white"
            font.pointSize: 16
        }
        OutlineButton {
            id: moreInfo
            objectName: "moreInfoButton"
            anchors.right: hideButton.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            height: warningBar.height / 2
            width: 4 * height
            pointSize: 16
            text: qsTr("More Info")
            onClicked: contentPage.showConnectingToUnitsPage()
        }
        OutlineButton {
            id: hideButton
            objectName: "hideWarningButton"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            height: warningBar.height / 2
            width: 3 * height
            pointSize: 16
            text: qsTr("Hide")
            onClicked: warningBar.visible = false
        }
    }

    // The look of a disabled widget's bounds: orange, taking every touch.
    property Component disabledWidgetOverlay: Component {
        Rectangle {
            property var cppWidget: null
            radius: width / 10
            color: "#99FFA500"
            visible: cppWidget ? cppWidget.disabled : false
            MouseArea {
                anchors.fill: parent
            }
        }
    }
}
