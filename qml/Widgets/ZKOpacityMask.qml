// Draws `source` masked by the alpha of `maskSource` over the whole item
// (colour times mask alpha times the item's opacity). Both items are captured
// into hidden textures and drawn only through the mask.
import QtQuick

Item {
    id: mask

    property Item source: null
    property Item maskSource: null

    ShaderEffectSource {
        id: capturedSource
        sourceItem: mask.source
        hideSource: true
        visible: false
    }
    ShaderEffectSource {
        id: capturedMask
        sourceItem: mask.maskSource
        hideSource: true
        visible: false
    }
    ShaderEffect {
        anchors.fill: parent
        property var source: capturedSource
        property var maskSource: capturedMask
        fragmentShader: "qrc:/Widgets/OpacityMask.frag.qsb"
    }
}
