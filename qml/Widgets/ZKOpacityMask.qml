// Draws `source` only where `maskSource` is opaque: each pixel of the source
// times the mask's alpha times the item's opacity, over the whole item.
//
// The source is captured into a hidden texture and is not drawn in its own
// place. The mask is handed to the shader as it is, so it stays drawn: it must
// be an item that provides a texture itself (an Image, a ShaderEffectSource or
// an item with a layer), which it does even while it is not visible. The user
// gives the item its geometry (as a rule it fills the mask item), its
// visibility and, where the mask item is transformed, the same transform.
import QtQuick

Item {
    id: mask

    property alias source: capturedSource.sourceItem
    property alias maskSource: effect.maskSource

    ShaderEffectSource {
        id: capturedSource
        hideSource: true
        visible: false
    }
    ShaderEffect {
        id: effect
        anchors.fill: parent
        property var source: capturedSource
        property var maskSource: null
        fragmentShader: "qrc:/Widgets/OpacityMask.frag.qsb"
    }
}
