// The content page: which of its six item lists shows for the window's
// orientation and the screensaver, the aspect values it takes from the
// layouts, background creation of hidden widgets, containers, and the
// three-second connection-warning bar.
import QtQuick
import QtTest
import "qrc:/"
import "qrc:/fakes"

TestCase {
    id: testCase
    name: "ContentPage"
    when: windowShown
    visible: true
    width: 800
    height: 800

    property var page: null
    property var host: null
    property int nextWidgetId: 1

    Component {
        id: hostComponent
        Item {
            property alias page: contentPage
            ContentPage {
                id: contentPage
                anchors.fill: parent
            }
        }
    }
    Component { id: layoutComponent; FakeLayout {} }
    Component { id: widgetComponent; FakeWidget {} }
    Component { id: containerComponent; FakeContainerWidget {} }

    function init() {
        _application.reset()
        nextWidgetId = 1
    }
    function cleanup() {
        if (page)
            page.destroyContent()
        page = null
        host = null
    }

    function makePage(width, height) {
        host = createTemporaryObject(hostComponent, testCase, { width: width, height: height })
        page = host.page
        return page
    }

    // A layout with `count` widgets, added to the configuration.
    function addLayout(orientation, screensaver, count, fixed, ratio, visible) {
        var layout = layoutComponent.createObject(testCase, {
            orientation: orientation, isScreensaver: screensaver,
            fixedAspectRatio: fixed === true, aspectRatio: ratio !== undefined ? ratio : 1.0
        })
        for (var i = 0; i < count; ++i) {
            layout.widgets.append(widgetComponent.createObject(testCase, {
                widgetId: nextWidgetId++, isVisible: visible !== false,
                xFraction: 0.1 * i, widthFraction: 0.1, heightFraction: 0.1
            }))
        }
        _application.currentConfig.layouts.append(layout)
        if (!screensaver)
            _application.currentConfig.numberOfNormalLayouts += 1
        return layout
    }

    function shownItems() {
        var shown = page.listByName(page.visibleListName)
        var others = 0
        var names = ["anyOrientation", "landscape", "portrait", "anyOrientationScreensaver",
                     "landscapeScreensaver", "portraitScreensaver"]
        for (var i = 0; i < names.length; ++i) {
            var list = page.listByName(names[i])
            for (var j = 0; j < list.length; ++j) {
                if (list[j].visible && list !== shown)
                    others += 1
            }
        }
        compare(others, 0, "items of hidden lists are visible")
        return shown.filter(function (item) { return item.visible }).length
    }

    // Layouts are given as [orientation, screensaver, widget count].
    function test_listChoice_data() {
        return [
            { tag: "landscape and portrait, landscape window", layouts: [[2, false, 2], [1, false, 3]],
              width: 800, height: 600, screensaver: false, list: "landscape", shown: 2 },
            { tag: "landscape and portrait, portrait window", layouts: [[2, false, 2], [1, false, 3]],
              width: 600, height: 800, screensaver: false, list: "portrait", shown: 3 },
            { tag: "square window counts as landscape", layouts: [[2, false, 2], [1, false, 3]],
              width: 700, height: 700, screensaver: false, list: "landscape", shown: 2 },
            { tag: "any orientation only, portrait window", layouts: [[0, false, 4]],
              width: 600, height: 800, screensaver: false, list: "anyOrientation", shown: 4 },
            { tag: "landscape only, portrait window: the lone layout serves both", layouts: [[2, false, 2]],
              width: 600, height: 800, screensaver: false, list: "landscape", shown: 2 },
            { tag: "portrait only, landscape window: the lone layout serves both", layouts: [[1, false, 3]],
              width: 800, height: 600, screensaver: false, list: "portrait", shown: 3 },
            { tag: "screensaver landscape", layouts: [[0, false, 2], [2, true, 1]],
              width: 800, height: 600, screensaver: true, list: "landscapeScreensaver", shown: 1 },
            { tag: "screensaver portrait falls back to any", layouts: [[0, false, 2], [0, true, 5], [2, true, 1]],
              width: 600, height: 800, screensaver: true, list: "anyOrientationScreensaver", shown: 5 },
            { tag: "screensaver without a screensaver layout hides everything", layouts: [[0, false, 2]],
              width: 800, height: 600, screensaver: true, list: "anyOrientationScreensaver", shown: 0 },
            { tag: "screensaver portrait", layouts: [[0, false, 2], [1, true, 3]],
              width: 600, height: 800, screensaver: true, list: "portraitScreensaver", shown: 3 }
        ]
    }
    function test_listChoice(data) {
        for (var i = 0; i < data.layouts.length; ++i)
            addLayout(data.layouts[i][0], data.layouts[i][1], data.layouts[i][2])
        _application.showScreensaver = data.screensaver
        makePage(data.width, data.height)
        page.createContent()
        compare(page.visibleListName, data.list)
        compare(shownItems(), data.shown)
    }

    function test_rotationAndScreensaverSwapTheList() {
        addLayout(2, false, 2)
        addLayout(1, false, 3)
        addLayout(0, true, 1)
        makePage(800, 600)
        page.createContent()
        compare(page.visibleListName, "landscape")
        host.width = 600
        host.height = 800
        compare(page.visibleListName, "portrait")
        compare(shownItems(), 3)
        _application.showScreensaver = true
        compare(page.visibleListName, "anyOrientationScreensaver")
        compare(shownItems(), 1)
        _application.showScreensaver = false
        compare(shownItems(), 3)
    }

    // Layouts as [orientation, fixed, ratio]; on a desktop the landscape
    // values come only from layouts of orientation 0 or 2.
    function test_aspectValues_data() {
        return [
            { tag: "landscape then portrait", layouts: [[2, true, 1.5], [1, true, 0.5]],
              landscapeFixed: true, landscapeRatio: 1.5, portraitFixed: true, portraitRatio: 0.5, single: false },
            { tag: "portrait then landscape", layouts: [[1, true, 0.5], [2, false, 1.5]],
              landscapeFixed: false, landscapeRatio: 1.5, portraitFixed: true, portraitRatio: 0.5, single: false },
            { tag: "later landscape layout wins", layouts: [[2, true, 1.5], [0, true, 2.0]],
              landscapeFixed: true, landscapeRatio: 2.0, portraitFixed: false, portraitRatio: 1.0, single: false },
            { tag: "single portrait layout serves both", layouts: [[1, true, 0.75]],
              landscapeFixed: true, landscapeRatio: 0.75, portraitFixed: true, portraitRatio: 0.75, single: true },
            { tag: "single landscape layout serves both", layouts: [[2, true, 1.25]],
              landscapeFixed: true, landscapeRatio: 1.25, portraitFixed: true, portraitRatio: 1.25, single: true },
            { tag: "no layouts", layouts: [],
              landscapeFixed: false, landscapeRatio: 1.0, portraitFixed: false, portraitRatio: 1.0, single: false }
        ]
    }
    function test_aspectValues(data) {
        for (var i = 0; i < data.layouts.length; ++i)
            addLayout(data.layouts[i][0], false, 1, data.layouts[i][1], data.layouts[i][2])
        makePage(800, 600)
        page.createContent()
        compare(page.landscapeFixedAspectRatio, data.landscapeFixed)
        compare(page.landscapeAspectRatio, data.landscapeRatio)
        compare(page.portraitFixedAspectRatio, data.portraitFixed)
        compare(page.portraitAspectRatio, data.portraitRatio)
        compare(page.singleLayoutIsAnyOrientation, data.single)
        compare(page.fixedAspectRatio, data.landscapeFixed)
    }

    function test_noLayoutTexts() {
        makePage(800, 600)
        page.createContent()
        verify(findChild(page, "noLayoutText").visible)
        verify(!findChild(page, "noOrientationLayoutText").visible)
        addLayout(2, false, 1)
        page.createContent()
        verify(!findChild(page, "noLayoutText").visible)
        verify(!findChild(page, "noOrientationLayoutText").visible)
    }

    function test_itemsArePlacedFromTheirFractions() {
        var layout = addLayout(0, false, 3)
        makePage(800, 600)
        page.createContent()
        var items = page.dynamicallyCreatedAnyOrientationItems
        compare(items.length, 3)
        compare(items[2].parent, page)
        compare(items[2].x, 0.2 * 800)
        compare(items[2].width, 0.1 * 800)
        compare(items[2].height, 0.1 * 600)
        verify(items[2].runner)
        compare(items[2].cppWidget, layout.widgets.get(2))
    }

    function test_hiddenWidgetCompletesInTheBackgroundOrWhenShown() {
        var layout = addLayout(0, false, 2, false, 1.0, false)
        makePage(800, 600)
        page.createContent()
        compare(page.itemsAddedToIncubation, 2)
        var first = layout.widgets.get(0)
        var second = layout.widgets.get(1)
        compare(first.forceCompletionRequests, 1)
        compare(second.forceCompletionRequests, 1)
        var before = page.itemsCompletedIncubation
        verify(before < 2)
        if (page.widgetIdToIncubatorLookup[first.widgetId] !== undefined) {
            _application.forceCompletionSignal(first.widgetId)
            compare(page.itemsCompletedIncubation, before + 1)
            verify(page.widgetIdToIncubatorLookup[first.widgetId] === undefined)
        }
        tryCompare(page, "itemsCompletedIncubation", 2)
        compare(page.percentIncubationCompleted, 100)
        compare(page.dynamicallyCreatedAnyOrientationItems.length, 2)
    }

    // Items of equal z stack by their parent's child order, which must be the
    // configuration's however their creations finish: hidden widgets are
    // made in the background, shown ones at once. Patterns give each widget's
    // visibility, "v" shown and "h" hidden.
    function test_itemsStackInTheConfigurationsOrder_data() {
        return [
            { tag: "all hidden", pattern: "hhhhhhhhhhhh" },
            { tag: "background first, controls shown", pattern: "hvvvvvvvvvvv" },
            { tag: "background shown, controls hidden", pattern: "vhhhhhhhhhhh" },
            { tag: "alternating", pattern: "hvhvhvhvhvhv" }
        ]
    }
    function test_itemsStackInTheConfigurationsOrder(data) {
        var layout = layoutComponent.createObject(testCase, { orientation: 0 })
        for (var i = 0; i < data.pattern.length; ++i) {
            layout.widgets.append(widgetComponent.createObject(testCase, {
                widgetId: nextWidgetId++, isVisible: data.pattern[i] === "v",
                widthFraction: 0.5, heightFraction: 0.5
            }))
        }
        layout.totalNumWidgets = data.pattern.length
        _application.currentConfig.layouts.append(layout)
        _application.currentConfig.numberOfNormalLayouts = 1
        makePage(800, 600)
        page.createContent()
        tryCompare(page, "itemsCompletedIncubation", data.pattern.length)
        var order = []
        for (var c = 0; c < page.children.length; ++c) {
            if (page.children[c].objectName === "widgetBase")
                order.push(page.children[c].cppWidget.widgetId)
        }
        var expected = []
        for (var w = 0; w < layout.widgets.count; ++w)
            expected.push(layout.widgets.get(w).widgetId)
        compare(order.join(","), expected.join(","))
    }

    // The layouts of both orientations carry widgets of the same ids, and all
    // of them are made at once: a widget that is shown completes every item
    // of its id, and going finishes every creation still running.
    function test_sameIdsInBothOrientations() {
        addLayout(2, false, 6, false, 1.0, false)
        nextWidgetId = 1
        addLayout(1, false, 6, false, 1.0, false)
        makePage(800, 600)
        page.createContent()
        compare(page.itemsAddedToIncubation, 12)
        var before = page.itemsCompletedIncubation
        if (before <= 10) {
            var id = -1
            var ids = Object.keys(page.widgetIdToIncubatorLookup)
            for (var i = 0; i < ids.length && id < 0; ++i) {
                if (page.widgetIdToIncubatorLookup[ids[i]].length === 2)
                    id = Number(ids[i])
            }
            verify(id > 0, "no id has a creation running in both orientations")
            _application.forceCompletionSignal(id)
            compare(page.itemsCompletedIncubation, before + 2)
            verify(page.widgetIdToIncubatorLookup[id] === undefined)
        }
        var tracked = 0
        var pendingIds = Object.keys(page.widgetIdToIncubatorLookup)
        for (var p = 0; p < pendingIds.length; ++p)
            tracked += page.widgetIdToIncubatorLookup[pendingIds[p]].length
        compare(tracked, page.itemsAddedToIncubation - page.itemsCompletedIncubation)
        tryCompare(page, "itemsCompletedIncubation", 12)
        compare(Object.keys(page.widgetIdToIncubatorLookup).length, 0)
    }

    function test_destroyWhileCreatingLeavesNothing() {
        addLayout(0, false, 20, false, 1.0, false)
        makePage(800, 600)
        page.createContent()
        verify(Object.keys(page.widgetIdToIncubatorLookup).length > 0)
        page.destroyContent()
        compare(Object.keys(page.widgetIdToIncubatorLookup).length, 0)
        wait(50)
        compare(page.dynamicallyCreatedAnyOrientationItems.length, 0)
        tryVerify(function () {
            for (var i = 0; i < page.children.length; ++i) {
                if (page.children[i].objectName === "widgetBase")
                    return false
            }
            return true
        })
    }

    function test_containerChildrenGoToTheirHolders() {
        _application.qmlUrlForType = { "tab_container": "qrc:/fakes/FakeContainer.qml" }
        var layout = layoutComponent.createObject(testCase, { orientation: 0 })
        var container = containerComponent.createObject(testCase, { widgetId: 1, widthFraction: 1, heightFraction: 1 })
        var onFirst = widgetComponent.createObject(testCase, { widgetId: 2 })
        var onSecond = widgetComponent.createObject(testCase, { widgetId: 3, isVisible: false })
        container.widgetChildren.append(onFirst)
        container.widgetChildren.append(onSecond)
        container.locations = { 2: 0, 3: 1 }
        layout.widgets.append(container)
        layout.totalNumWidgets = 3
        _application.currentConfig.layouts.append(layout)
        _application.currentConfig.numberOfNormalLayouts = 1
        makePage(800, 600)
        page.createContent()
        tryCompare(page, "itemsCompletedIncubation", 3)
        var items = page.dynamicallyCreatedAnyOrientationItems
        compare(items.length, 3)
        compare(items[0].objectName, "fakeContainerItem")
        var byWidget = function (widget) {
            return items.filter(function (item) { return item.cppWidget === widget })[0]
        }
        compare(byWidget(onFirst).parent.objectName, "holder0")
        compare(byWidget(onSecond).parent.objectName, "holder1")
    }

    // A container's children in two places, the second one's all hidden:
    // each holder's items stack in their widgets' order.
    function test_containerChildrenStackInTheirOrder() {
        _application.qmlUrlForType = { "tab_container": "qrc:/fakes/FakeContainer.qml" }
        var layout = layoutComponent.createObject(testCase, { orientation: 0 })
        var container = containerComponent.createObject(testCase, { widgetId: 1, widthFraction: 1, heightFraction: 1 })
        var locations = {}
        for (var i = 0; i < 12; ++i) {
            var id = 2 + i
            var second = i % 3 !== 0
            container.widgetChildren.append(widgetComponent.createObject(testCase, {
                widgetId: id, isVisible: !second, widthFraction: 0.5, heightFraction: 0.5
            }))
            locations[id] = second ? 1 : 0
        }
        container.locations = locations
        layout.widgets.append(container)
        layout.totalNumWidgets = 13
        _application.currentConfig.layouts.append(layout)
        _application.currentConfig.numberOfNormalLayouts = 1
        makePage(800, 600)
        page.createContent()
        tryCompare(page, "itemsCompletedIncubation", 13)
        var containerItem = page.dynamicallyCreatedAnyOrientationItems[0]
        var holders = [containerItem.getContainer(0), containerItem.getContainer(1)]
        for (var h = 0; h < 2; ++h) {
            var order = []
            for (var c = 0; c < holders[h].children.length; ++c)
                order.push(holders[h].children[c].cppWidget.widgetId)
            var expected = []
            for (var w = 0; w < container.widgetChildren.count; ++w) {
                var widgetId = container.widgetChildren.get(w).widgetId
                if (locations[widgetId] === h)
                    expected.push(widgetId)
            }
            compare(order.join(","), expected.join(","), "holder " + h)
        }
    }

    function test_missingFileCreatesNothing() {
        _application.qmlUrlForType = { "text": "qrc:/Widgets/NoSuchWidget.qml" }
        addLayout(0, false, 2)
        makePage(800, 600)
        page.createContent()
        compare(page.dynamicallyCreatedAnyOrientationItems.length, 0)
        compare(page.itemsCompletedIncubation, 0)
    }

    function test_warningBar_data() {
        return [
            { tag: "units not ready", demo: false, ready: false, lowTTL: false, warn: true },
            { tag: "keep-alive low", demo: false, ready: true, lowTTL: true, warn: true },
            { tag: "all ready", demo: false, ready: true, lowTTL: false, warn: false },
            { tag: "demo mode never warns", demo: true, ready: false, lowTTL: true, warn: false }
        ]
    }
    function test_warningBar(data) {
        var connection = _application.currentConfig.connectionInterface
        connection.allUnitsReady = true
        makePage(800, 600)
        page.demoMode = data.demo
        var bar = findChild(page, "connectionWarningBar")
        var delay = findChild(page, "connectionWarningDelay")
        compare(delay.interval, 3000)
        connection.allUnitsReady = data.ready
        connection.lostCommsLowTTL = data.lowTTL
        compare(page.showConnectionWarning, data.warn)
        compare(delay.running, data.warn)
        verify(!bar.visible)
        if (data.warn) {
            // The condition lasted the three seconds.
            delay.triggered()
            verify(bar.visible)
        }
    }

    function test_warningBarClearedBeforeTheDelay() {
        var connection = _application.currentConfig.connectionInterface
        connection.allUnitsReady = true
        makePage(800, 600)
        var bar = findChild(page, "connectionWarningBar")
        var delay = findChild(page, "connectionWarningDelay")
        connection.allUnitsReady = false
        verify(delay.running)
        connection.allUnitsReady = true
        verify(!delay.running)
        verify(!bar.visible)
    }

    function test_warningBarHidesAtOnceAndOnHide() {
        var connection = _application.currentConfig.connectionInterface
        connection.allUnitsReady = false
        makePage(800, 600)
        var bar = findChild(page, "connectionWarningBar")
        var delay = findChild(page, "connectionWarningDelay")
        verify(delay.running)
        delay.triggered()
        verify(bar.visible)
        mouseClick(findChild(page, "hideWarningButton"))
        verify(!bar.visible)
        var spy = createTemporaryObject(spyComponent, testCase, { target: page })
        delay.triggered()
        verify(bar.visible)
        mouseClick(findChild(page, "moreInfoButton"))
        compare(spy.count, 1)
        connection.allUnitsReady = true
        verify(!bar.visible)
    }
    Component {
        id: spyComponent
        SignalSpy { signalName: "showConnectingToUnitsPage" }
    }
}
