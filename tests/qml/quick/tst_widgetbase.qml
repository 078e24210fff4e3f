// The widget item base: its place from the widget's fractions, the content
// rectangle that keeps the pixel aspect, the disabled overlay, and the
// placeholder item.
import QtQuick
import QtTest
import "qrc:/WidgetBase"
import "qrc:/Widgets"
import "qrc:/fakes"

TestCase {
    id: testCase
    name: "WidgetBase"
    when: windowShown
    visible: true
    width: 400
    height: 300

    Component { id: widgetComponent; FakeWidget {} }
    Component {
        id: holderComponent
        Item {
            width: 200
            height: 100
            property alias base: base
            property alias touches: touchArea.touches
            WidgetBase {
                id: base
                MouseArea {
                    id: touchArea
                    property int touches: 0
                    anchors.fill: base.contentPositioner
                    onClicked: touches += 1
                }
            }
        }
    }
    Component {
        id: unknownComponent
        Item {
            width: 300
            height: 200
            property alias item: unknown
            UnknownWidget { id: unknown }
        }
    }

    function test_rects_data() {
        return [
            { tag: "aspect 1 in 200 by 100", fractions: [0, 0, 1, 1], aspect: 1.0,
              base: [0, 0, 200, 100], derived: [50, 0, 100, 100] },
            { tag: "aspect 0.25 in 200 by 100", fractions: [0, 0, 1, 1], aspect: 0.25,
              base: [0, 0, 200, 100], derived: [0, 25, 200, 50] },
            { tag: "no aspect", fractions: [0.25, 0.5, 0.5, 0.5], aspect: -1,
              base: [50, 50, 100, 50], derived: [0, 0, 100, 50] },
            { tag: "aspect 2 in a tall rectangle", fractions: [0.5, 0, 0.25, 1], aspect: 2.0,
              base: [100, 0, 50, 100], derived: [0, 0, 50, 100] },
            { tag: "aspect 4 limited by height", fractions: [0.5, 0, 0.25, 1], aspect: 4.0,
              base: [100, 0, 50, 100], derived: [12.5, 0, 25, 100] },
            { tag: "zero aspect keeps the whole rectangle", fractions: [0, 0, 1, 1], aspect: 0,
              base: [0, 0, 200, 100], derived: [0, 0, 200, 100] }
        ]
    }
    function test_rects(data) {
        var holder = createTemporaryObject(holderComponent, testCase)
        var widget = widgetComponent.createObject(holder, {
            xFraction: data.fractions[0], yFraction: data.fractions[1],
            widthFraction: data.fractions[2], heightFraction: data.fractions[3], pixelAspect: data.aspect
        })
        holder.base.cppWidget = widget
        var b = holder.base.baseBoundsRect
        compare([b.x, b.y, b.width, b.height], data.base)
        compare([holder.base.x, holder.base.y, holder.base.width, holder.base.height], data.base)
        var d = holder.base.derivedRect
        compare([d.x, d.y, d.width, d.height], data.derived)
        var c = holder.base.contentPositioner
        compare([c.x, c.y, c.width, c.height], data.derived)
    }

    function test_followsWidgetAndParentChanges() {
        var holder = createTemporaryObject(holderComponent, testCase)
        var widget = widgetComponent.createObject(holder, { widthFraction: 0.5, heightFraction: 0.5, z: 3 })
        holder.base.cppWidget = widget
        compare(holder.base.width, 100)
        compare(holder.base.z, 3)
        widget.xFraction = 0.5
        compare(holder.base.x, 100)
        holder.width = 400
        compare(holder.base.x, 200)
        compare(holder.base.width, 200)
        compare(holder.base.widgetType, "text")
    }

    function test_withoutWidgetUsesDefaults() {
        var holder = createTemporaryObject(holderComponent, testCase)
        holder.base.defaultWidthFraction = 0.25
        holder.base.defaultHeightFraction = 0.5
        var b = holder.base.baseBoundsRect
        compare([b.x, b.y, b.width, b.height], [50, 50, 50, 50])
        compare(holder.base.derivedRect, holder.base.baseBoundsRect)
        var c = holder.base.contentPositioner
        compare([c.x, c.y, c.width, c.height], [0, 0, 50, 50])
        compare(holder.base.widgetType, "")
        compare(holder.base.z, 0)
    }

    function test_disabledOverlay_data() {
        return [
            { tag: "enabled", disabled: false, visible: true, overlay: false },
            { tag: "disabled", disabled: true, visible: true, overlay: true },
            { tag: "disabled on a hidden tab", disabled: true, visible: false, overlay: false }
        ]
    }
    function test_disabledOverlay(data) {
        var holder = createTemporaryObject(holderComponent, testCase)
        var widget = widgetComponent.createObject(holder, {
            widthFraction: 1, heightFraction: 1, disabled: data.disabled, isVisible: data.visible
        })
        holder.base.cppWidget = widget
        var overlay = findChild(holder.base, "disabledOverlay")
        compare(overlay.active, data.overlay)
        mouseClick(holder.base)
        compare(holder.touches, data.overlay ? 0 : 1)
        if (!data.visible) {
            // Showing the tab shows the overlay.
            widget.isVisible = true
            verify(overlay.active)
        }
    }

    function test_unknownWidgetMark_data() {
        return [
            { tag: "wide", fractions: [1, 0.5], size: 30 },
            { tag: "tall", fractions: [0.1, 1], size: 9 }
        ]
    }
    function test_unknownWidgetMark(data) {
        var holder = createTemporaryObject(unknownComponent, testCase)
        holder.item.cppWidget = widgetComponent.createObject(holder, {
            widthFraction: data.fractions[0], heightFraction: data.fractions[1]
        })
        var mark = findChild(holder.item, "unknownWidgetMark")
        compare(mark.text, "?")
        compare(mark.font.pixelSize, data.size)
        compare(String(mark.color), "#ff0000")
        var face = findChild(holder.item, "unknownWidgetFace")
        compare(face.radius, 0.1 * face.width)
    }
}
