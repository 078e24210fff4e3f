// The digital clock: a time row of fixed-width fields over a date line, or the
// date alone over the whole face. All sizes follow the face's size.
import QtQuick
import FontFamiliesSingleton 1.0

Item {
    id: face

    property string dateString: "00.00.0000"
    property string hourString: "00"
    property string minuteString: "00"
    property string secondString: "00"
    property string amPmString: "pm"
    property bool showSeconds: true
    property bool showAmPm: false
    property bool showDate: true
    property bool dateOnly: false
    property string fontURL: "qrc:/lato"
    property color colour: "black"
    property color backgroundColour: "white"
    property color borderColour: "black"
    property bool showBorder: true
    property real cornerRadius: 0

    readonly property real borderWidth: Math.max(Math.min(width, height) * 0.04, 1)
    property int fontSize: Math.min(width / 9, height / 2)
    // The widest of "M", "0" and "8": every time field is two of them wide.
    property real charWidth: Math.max(metricsM.advanceWidth, metrics0.advanceWidth,
                                      metrics8.advanceWidth)
    readonly property int drawnSize: Math.max(1, fontSize)

    QtObject {
        id: fontLoader
        readonly property string name: FontFamilies.of(face.fontURL)
    }
    TextMetrics {
        id: metricsM
        font.family: fontLoader.name
        font.pixelSize: face.drawnSize
        text: "M"
    }
    TextMetrics {
        id: metrics0
        font.family: fontLoader.name
        font.pixelSize: face.drawnSize
        text: "0"
    }
    TextMetrics {
        id: metrics8
        font.family: fontLoader.name
        font.pixelSize: face.drawnSize
        text: "8"
    }

    Rectangle {
        id: body
        objectName: "body"
        anchors.fill: parent
        color: face.backgroundColour
        border.width: face.borderWidth
        border.color: face.showBorder ? face.borderColour : "transparent"
        radius: face.cornerRadius * face.width
    }

    Item {
        id: timeRow
        objectName: "timeRow"
        x: face.borderWidth
        y: 0
        width: face.width - 2 * face.borderWidth
        height: face.showDate ? face.height * 0.65 : face.height
        visible: !face.dateOnly

        Text {
            id: minuteField
            objectName: "minuteField"
            width: 2 * face.charWidth
            height: timeRow.height
            x: face.showSeconds ? (timeRow.width - width) / 2 : minuteColon.x + minuteColon.width
            text: face.minuteString
            font.family: fontLoader.name
            font.pixelSize: face.drawnSize
            color: face.colour
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            id: minuteColon
            objectName: "minuteColon"
            height: timeRow.height
            x: face.showSeconds ? minuteField.x - width : (timeRow.width - width) / 2
            text: ":"
            font.family: fontLoader.name
            font.pixelSize: face.drawnSize
            color: face.colour
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            id: hourField
            objectName: "hourField"
            width: 2 * face.charWidth
            height: timeRow.height
            x: minuteColon.x - width
            text: face.hourString
            font.family: fontLoader.name
            font.pixelSize: face.drawnSize
            color: face.colour
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            id: secondColon
            objectName: "secondColon"
            height: timeRow.height
            x: minuteField.x + minuteField.width
            visible: face.showSeconds
            text: ":"
            font.family: fontLoader.name
            font.pixelSize: face.drawnSize
            color: face.colour
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            id: secondField
            objectName: "secondField"
            width: 2 * face.charWidth
            height: timeRow.height
            x: secondColon.x + secondColon.width
            visible: face.showSeconds
            text: face.secondString
            font.family: fontLoader.name
            font.pixelSize: face.drawnSize
            color: face.colour
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            id: amPmField
            objectName: "amPmField"
            width: 2 * face.charWidth * 0.6
            height: timeRow.height
            x: face.showSeconds ? secondField.x + secondField.width
                                : minuteField.x + minuteField.width
            visible: face.showAmPm
            text: face.amPmString
            font.family: fontLoader.name
            font.pixelSize: Math.max(1, face.fontSize * 0.6)
            color: face.colour
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Rectangle {
        id: separator
        objectName: "separator"
        visible: face.showBorder && face.showDate && !face.dateOnly
        color: face.borderColour
        height: Math.max(Math.min(face.width, face.height) * 0.02, 1)
        width: face.width * 0.75
        x: (face.width - width) / 2
        y: face.height * 0.65 - height / 2
    }

    Text {
        id: dateText
        objectName: "dateText"
        visible: face.showDate
        width: face.width - 4 * face.borderWidth
        x: (face.width - width) / 2
        y: face.dateOnly ? -face.borderWidth / 2 : face.height * 0.65 - face.borderWidth / 2
        height: face.dateOnly ? face.height : face.height * 0.35
        text: face.dateString
        color: face.colour
        font.family: fontLoader.name
        font.pixelSize: Math.max(9, face.dateOnly ? Math.min(face.width * 0.16, face.height * 0.45)
                                                  : Math.min(face.width * 0.075, face.height * 0.2))
        fontSizeMode: Text.Fit
        minimumPixelSize: 9
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
