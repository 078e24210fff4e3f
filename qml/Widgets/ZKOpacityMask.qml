// Draws `source` only where `maskSource` is opaque: each pixel of the source
// times the mask's alpha times the item's opacity, over the whole item.
//
// The source is captured into a hidden texture and is not drawn in its own
// place. The mask is handed to the shader as it is, so it stays drawn: it must
// be an item that provides a texture itself (an Image, a ShaderEffectSource or
// an item with a layer), which it does even while it is not visible. The user
// gives the item its geometry (as a rule it fills the mask item), its
// visibility and, where the mask item is transformed, the same transform.
//
// A source that is hidden already and draws one flat colour over a band of its
// height (a meter's cover, MeterClipItem without rounded corners, or a plain
// Rectangle without children) is not captured: its colour and band go to the
// shader, which draws the same pixels without a render pass of their own.
import QtQuick

Item {
    id: mask

    property Item source: null
    property Item maskSource: null

    // The band of a meter's cover, from its top down to its bottom, in the
    // cover's pixels.
    readonly property bool coverSource: source !== null && source.clipHeight !== undefined
                                        && source.invertY !== undefined
    readonly property bool flatSource: source !== null && !source.visible && source.opacity === 1
                                       && source.children.length === 0 && source.radius === 0
                                       && source.color !== undefined
                                       && (coverSource || !sourceHasGradient)
    // Read when the source is set (a gradient says nothing when it changes).
    property bool sourceHasGradient: false
    function readGradient() {
        sourceHasGradient = source !== null && source.gradient !== undefined
                && source.gradient !== null
    }
    onSourceChanged: readGradient()
    Component.onCompleted: readGradient()
    readonly property real sourceHeight: source ? source.height : 0
    readonly property real bandTop: !coverSource ? 0
                                    : source.invertY ? sourceHeight - source.clipHeight : 0
    readonly property real bandBottom: !coverSource ? sourceHeight
                                       : source.invertY ? sourceHeight : source.clipHeight

    ShaderEffect {
        id: flat
        anchors.fill: parent
        visible: mask.flatSource
        property var maskSource: mask.maskSource
        property color colour: mask.flatSource ? mask.source.color : "transparent"
        // The rows of a capture of the source and the band in them.
        readonly property real rows: Math.max(1, Math.ceil(mask.sourceHeight))
        readonly property real rowsPerPixel: mask.sourceHeight > 0 ? rows / mask.sourceHeight : 0
        property real bandTop: mask.bandTop * rowsPerPixel
        property real bandBottom: mask.bandBottom * rowsPerPixel
        fragmentShader: "qrc:/Widgets/OpacityMaskFlat.frag.qsb"
    }

    Loader {
        anchors.fill: parent
        active: mask.source !== null && !mask.flatSource
        sourceComponent: Item {
            ShaderEffectSource {
                id: capturedSource
                sourceItem: mask.source
                hideSource: true
                visible: false
            }
            ShaderEffect {
                anchors.fill: parent
                property var source: capturedSource
                property var maskSource: mask.maskSource
                fragmentShader: "qrc:/Widgets/OpacityMask.frag.qsb"
            }
        }
    }
}
