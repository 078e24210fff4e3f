// The analogue clock: a round dial with four hour marks, an optional date,
// hour, minute and second hands that spring to their angles, and a centre cap,
// in the largest square of the item.
import QtQuick
import FontFamiliesSingleton 1.0

Item {
    id: face

    property string fontURL: "qrc:/lato"
    property string hourString: "0"
    property string minuteString: "0"
    property string secondString: "0"
    property bool hideSeconds: false
    property string dateString: "00.00.0000"
    property bool showDate: true
    property color colour: "black"
    property color backgroundColour: "white"
    property color borderColour: "black"
    property bool showBorder: true

    readonly property real dialSize: Math.min(width, height)
    // Degrees clockwise from twelve o'clock; the hour angle of the 24-hour
    // value lands on the right place because the hands turn modulo 360.
    readonly property real hourAngle: Number(hourString) * 30 + Number(minuteString) * 0.5
    readonly property real minuteAngle: Number(minuteString) * 6
    readonly property real secondAngle: Number(secondString) * 6
    readonly property color handColour: Qt.darker(colour, 1.25)

    layer.enabled: true
    layer.samples: 4

    QtObject {
        id: fontLoader
        readonly property string name: FontFamilies.of(face.fontURL)
    }

    component Hand: Rectangle {
        id: hand
        property real length: 1
        property real angle: 0
        width: 1
        height: length
        x: dial.width / 2 - width / 2
        y: dial.height / 2 - length
        antialiasing: true
        transform: Rotation {
            origin.x: hand.width / 2
            origin.y: hand.length
            angle: hand.angle
            Behavior on angle {
                SpringAnimation {
                    spring: 30
                    damping: 0.5
                    modulus: 360
                }
            }
        }
    }

    Item {
        id: dial
        objectName: "dial"
        width: face.dialSize
        height: face.dialSize
        anchors.centerIn: parent

        Rectangle {
            objectName: "dialFace"
            anchors.fill: parent
            radius: width / 2
            color: face.backgroundColour
            border.width: face.showBorder ? Math.max(face.dialSize * 0.025, 1) : 0
            border.color: face.borderColour
        }

        Text {
            objectName: "dateText"
            visible: face.showDate
            width: face.dialSize * 0.75
            height: face.dialSize * 0.35
            x: (face.dialSize - width) / 2
            y: face.dialSize * 0.55
            text: face.dateString
            color: face.colour
            font.family: fontLoader.name
            font.pixelSize: Math.max(9, face.dialSize * 0.1)
            fontSizeMode: Text.Fit
            minimumPixelSize: 9
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        // Marks at 12, 3, 6 and 9.
        readonly property real markLong: Math.max(face.dialSize * 0.1, 1)
        readonly property real markShort: Math.max(face.dialSize * 0.02, 1)
        Rectangle {
            color: face.colour
            width: dial.markShort
            height: dial.markLong
            x: (dial.width - width) / 2
            y: face.dialSize * 0.05
        }
        Rectangle {
            color: face.colour
            width: dial.markLong
            height: dial.markShort
            x: face.dialSize * 0.95 - width
            y: (dial.height - height) / 2
        }
        Rectangle {
            color: face.colour
            width: dial.markShort
            height: dial.markLong
            x: (dial.width - width) / 2
            y: face.dialSize * 0.95 - height
        }
        Rectangle {
            color: face.colour
            width: dial.markLong
            height: dial.markShort
            x: face.dialSize * 0.05
            y: (dial.height - height) / 2
        }

        Hand {
            objectName: "hourHand"
            length: Math.max(face.dialSize * 0.2, 1)
            width: Math.max(face.dialSize * 0.02, 1)
            color: face.handColour
            angle: face.hourAngle
        }
        Hand {
            objectName: "minuteHand"
            length: Math.max(face.dialSize * 0.325, 1)
            width: Math.max(face.dialSize * 0.0175, 1)
            color: face.handColour
            angle: face.minuteAngle
        }
        Hand {
            objectName: "secondHand"
            length: Math.max(face.dialSize * 0.35, 1)
            width: Math.max(face.dialSize * 0.0125, 1)
            color: face.colour
            angle: face.secondAngle
            visible: !face.hideSeconds
        }

        Rectangle {
            objectName: "centreCap"
            width: Math.max(face.dialSize * 0.05, 1)
            height: width
            radius: width / 2
            color: face.colour
            anchors.centerIn: parent
        }
    }
}
