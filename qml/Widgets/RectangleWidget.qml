// A rectangle filled with one colour or a two-colour gradient. A left-to-right
// gradient is a top-to-bottom one on a rectangle turned a quarter turn
// counter-clockwise, so its start lies on the left.
import QtQuick
import "qrc:/WidgetBase"

WidgetBase {
    id: root
    objectName: "rectangleWidget"
    defaultWidthFraction: 0.2
    defaultHeightFraction: 0.2

    readonly property bool topToBottom: cppWidget ? cppWidget.gradientTopToBottom : true
    readonly property bool useGradient: cppWidget ? cppWidget.useGradient : false
    readonly property color solidColour: cppWidget ? cppWidget.colour : "#000000"

    Rectangle {
        id: shape
        objectName: "rectangle"
        parent: root.contentPositioner
        anchors.centerIn: parent
        width: root.topToBottom ? parent.width : parent.height
        height: root.topToBottom ? parent.height : parent.width
        rotation: root.topToBottom ? 0 : -90
        radius: (root.cppWidget ? root.cppWidget.cornerRadius : 0) * parent.width
        border.color: root.cppWidget ? root.cppWidget.borderColour : "transparent"
        border.width: (root.cppWidget ? root.cppWidget.borderSize : 1) * root.fontScale
        gradient: Gradient {
            GradientStop {
                position: 0.0
                color: root.useGradient ? root.cppWidget.gradientColourStart : root.solidColour
            }
            GradientStop {
                position: 1.0
                color: root.useGradient ? root.cppWidget.gradientColourEnd : root.solidColour
            }
        }
    }
}
