import QtQuick
import QtTest

TestCase {
    id: root

    name: "ObjectListModelView"
    width: 300
    height: 600
    visible: true
    when: windowShown

    property int made: 0
    property int alive: 0
    readonly property int shownCount: fixture.model.count

    ListView {
        id: list

        width: 150
        height: 600
        model: fixture.model
        delegate: Text {
            id: row

            required property int index
            required property QtObject qtObject
            required property string name
            required property int value
            // A removed row's delegate may outlive its item for a moment.
            readonly property string direct: qtObject ? qtObject.name : ""

            width: 150
            height: 20
            text: name + ":" + value

            Component.onCompleted: { ++root.made; ++root.alive }
            Component.onDestruction: --root.alive
        }
    }

    Column {
        x: 150

        Repeater {
            id: repeater

            model: fixture.model
            delegate: Text {
                height: 20
                text: (model.qtObject ? model.qtObject.name : "") + "/" + model.name
            }
        }
    }

    function rows() {
        list.forceLayout()
        var delegates = []
        for (var i = 0; i < list.count; ++i)
            delegates.push(list.itemAtIndex(i))
        return delegates
    }

    function names() {
        var result = []
        for (var i = 0; i < fixture.model.count; ++i)
            result.push(fixture.model.get(i).name)
        return result.join(",")
    }

    function init() {
        failOnWarning(/.*/)
        fixture.refill(4)
        list.forceLayout()
        tryCompare(root, "alive", 4)
        root.made = 0
    }

    function test_showsTheRows() {
        var delegates = rows()
        compare(delegates.length, 4)
        compare(root.shownCount, 4)
        compare(repeater.count, 4)
        for (var i = 0; i < 4; ++i) {
            compare(delegates[i].qtObject, fixture.model.get(i))
            compare(delegates[i].text, "tile" + i + ":0")
            compare(repeater.itemAt(i).text, "tile" + i + "/tile" + i)
        }
    }

    function test_appendKeepsTheDelegates_data() {
        return [
            { tag: "append from script", how: "script" },
            { tag: "prepend from script", how: "prepend" },
            { tag: "insert from script", how: "insert" },
            { tag: "batch from the owner", how: "batch" }
        ]
    }

    function test_appendKeepsTheDelegates(data) {
        var before = rows()
        var repeated = [repeater.itemAt(0), repeater.itemAt(1), repeater.itemAt(2),
                        repeater.itemAt(3)]
        var at = 0
        var added = 1
        if (data.how === "script") {
            fixture.model.append(fixture.makeTile("new"))
            at = 4
        } else if (data.how === "prepend") {
            fixture.model.prepend(fixture.makeTile("new"))
        } else if (data.how === "insert") {
            fixture.model.insert(2, fixture.makeTile("new"))
            at = 2
        } else {
            fixture.appendTiles(2, "more")
            at = 4
            added = 2
        }
        var after = rows()
        compare(after.length, 4 + added)
        compare(root.shownCount, 4 + added)
        compare(repeater.count, 4 + added)
        compare(fixture.resets, 0)
        // Only the new rows got delegates; every old row kept its own.
        compare(root.made, added)
        for (var i = 0; i < 4; ++i) {
            var row = i < at ? i : i + added
            verify(after[row] === before[i], "delegate of row " + i + " was replaced")
            verify(repeater.itemAt(row) === repeated[i], "repeated item " + i + " was replaced")
        }
        compare(after[at].qtObject, fixture.model.get(at))
    }

    function test_moveCarriesTheDelegate_data() {
        return [
            { tag: "down", idx: 0, pos: 3, order: "tile1,tile2,tile0,tile3" },
            { tag: "to the end", idx: 1, pos: 4, order: "tile0,tile2,tile3,tile1" },
            { tag: "up", idx: 3, pos: 0, order: "tile3,tile0,tile1,tile2" },
            { tag: "onto the next row", idx: 1, pos: 2, order: "tile0,tile1,tile2,tile3" }
        ]
    }

    function test_moveCarriesTheDelegate(data) {
        var before = rows()
        fixture.model.move(data.idx, data.pos)
        compare(names(), data.order)
        var after = rows()
        compare(root.made, 0)
        compare(fixture.resets, 0)
        for (var i = 0; i < 4; ++i) {
            compare(after[i].qtObject, fixture.model.get(i))
            compare(after[i].index, i)
            compare(after[i].text, fixture.model.get(i).name + ":0")
            verify(before.indexOf(after[i]) >= 0, "row " + i + " got a new delegate")
            compare(repeater.itemAt(i).text, fixture.model.get(i).name + "/"
                    + fixture.model.get(i).name)
        }
    }

    function test_removeDropsOnlyThatDelegate() {
        var before = rows()
        var second = fixture.model.get(1)
        fixture.model.remove(second)
        var after = rows()
        compare(after.length, 3)
        compare(root.shownCount, 3)
        compare(repeater.count, 3)
        verify(after[0] === before[0])
        verify(after[1] === before[2])
        verify(after[2] === before[3])
        tryCompare(root, "alive", 3)

        fixture.model.remove(0)
        compare(names(), "tile2,tile3")
        verify(rows()[0] === before[2])
        fixture.model.remove(7)
        compare(root.shownCount, 2)

        fixture.model.clear()
        compare(root.shownCount, 0)
        compare(repeater.count, 0)
        tryCompare(root, "alive", 0)
        compare(fixture.resets, 0)
    }

    function test_propertyChangesReachTheView() {
        var delegates = rows()
        // From the owner's side, through the item's notify signal.
        fixture.rename(2, "renamed")
        compare(delegates[2].name, "renamed")
        compare(delegates[2].direct, "renamed")
        compare(delegates[2].text, "renamed:0")
        compare(repeater.itemAt(2).text, "renamed/renamed")
        fixture.setValue(1, 42)
        compare(delegates[1].text, "tile1:42")
        // From script, on the item itself.
        fixture.model.get(3).value = 7
        compare(delegates[3].value, 7)
        delegates[0].qtObject.name = "direct"
        compare(delegates[0].text, "direct:0")
        compare(repeater.itemAt(0).text, "direct/direct")
        // Rows nobody changed kept their text; no delegate was replaced.
        compare(delegates[1].name, "tile1")
        compare(root.made, 0)
        compare(fixture.resets, 0)
    }

    function test_changeAfterMoveReachesTheMovedRow() {
        fixture.model.move(0, 4)
        var delegates = rows()
        fixture.rename(3, "last")
        compare(delegates[3].text, "last:0")
        compare(delegates[0].text, "tile1:0")
    }
}
