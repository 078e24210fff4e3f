// The clock: two one-second timers (at most one runs) read the local time,
// format it with the widget's time and date patterns and feed the digital face
// (which also serves the date-only face) or the analogue face.
import QtQuick
import "qrc:/WidgetBase"

WidgetBase {
    id: root
    objectName: "dateTimeWidget"
    defaultWidthFraction: 0.25
    defaultHeightFraction: 0.1

    readonly property string faceFormat: cppWidget ? cppWidget.faceFormat : "digital"
    readonly property string timeFormatString: cppWidget ? cppWidget.timeFormat : "hh:mm:ss"
    readonly property string dateFormatString: cppWidget && cppWidget.dateFormat !== "hidden"
                                               ? cppWidget.dateFormat : "dd.MM.yyyy"
    readonly property bool showDate: cppWidget ? cppWidget.dateFormat !== "hidden" : true
    readonly property string fontURL: cppWidget && cppWidget.font ? cppWidget.font.fontURL
                                                                  : "qrc:/lato"
    property string bothDateString: "00.00.0000"
    property string digiHourString: "00"
    property string digiMinuteString: "00"
    property string digiSecondString: "00"
    property string digiAmPmString: "pm"
    property bool digiShowSeconds: true
    property bool digiShowAmPm: false
    property string analogueHourString: "0"
    property string analogueMinuteString: "0"
    property string analogueSecondString: "0"

    function format(now, pattern) {
        return now.toLocaleString(Qt.locale(), pattern)
    }

    function updateTimeFormatFlags() {
        digiShowSeconds = timeFormatString === "hh:mm:ss" || timeFormatString === "h:mm:ss:a"
        digiShowAmPm = timeFormatString === "h:mm:a" || timeFormatString === "h:mm:ss:a"
    }

    // One tick of the digital face at the given time.
    function updateDigital(now) {
        var parts = format(now, timeFormatString).split(":")
        bothDateString = format(now, dateFormatString)
        digiHourString = parts[0]
        digiMinuteString = parts.length > 1 ? parts[1] : ""
        if (digiShowSeconds && parts.length > 2 && parts[2] !== "")
            digiSecondString = parts[2]
        if (digiShowAmPm) {
            if (digiShowSeconds && parts.length > 3 && parts[3] !== "")
                digiAmPmString = parts[3]
            else if (parts.length > 2 && parts[2] !== "")
                digiAmPmString = parts[2]
        }
    }

    // One tick of the analogue face at the given time.
    function updateAnalogue(now) {
        analogueHourString = format(now, "h")
        analogueMinuteString = format(now, "m")
        analogueSecondString = format(now, "s")
        bothDateString = format(now, dateFormatString)
    }

    onTimeFormatStringChanged: updateTimeFormatFlags()
    Component.onCompleted: updateTimeFormatFlags()

    Timer {
        id: digitalTimer
        objectName: "digitalTimer"
        interval: 1000
        repeat: true
        running: root.cppWidget !== null && root.faceFormat !== "analogue"
        onTriggered: root.updateDigital(new Date())
    }

    Timer {
        id: analogueTimer
        objectName: "analogueTimer"
        interval: 1000
        repeat: true
        running: root.cppWidget !== null && root.faceFormat === "analogue"
        onTriggered: root.updateAnalogue(new Date())
    }

    Loader {
        id: digitalLoader
        objectName: "digitalFaceLoader"
        parent: root.contentPositioner
        anchors.fill: parent
        active: root.faceFormat !== "analogue"
        sourceComponent: DigitalClockFace {
            objectName: "digitalFace"
            hourString: root.digiHourString
            minuteString: root.digiMinuteString
            secondString: root.digiSecondString
            amPmString: root.digiAmPmString
            showSeconds: root.digiShowSeconds
            showAmPm: root.digiShowAmPm
            dateString: root.bothDateString
            showDate: root.showDate
            dateOnly: root.faceFormat === "date"
            fontURL: root.fontURL
            colour: root.cppWidget ? root.cppWidget.colour : "black"
            backgroundColour: root.cppWidget ? root.cppWidget.backgroundColour : "white"
            borderColour: root.cppWidget ? root.cppWidget.borderColour : "black"
            showBorder: root.cppWidget ? root.cppWidget.showBorder : true
            cornerRadius: root.cppWidget ? root.cppWidget.cornerRadius : 0
        }
    }

    Loader {
        id: analogueLoader
        objectName: "analogueFaceLoader"
        anchors.fill: parent
        active: root.faceFormat === "analogue"
        sourceComponent: AnalogueClockFace {
            objectName: "analogueFace"
            hourString: root.analogueHourString
            minuteString: root.analogueMinuteString
            secondString: root.analogueSecondString
            hideSeconds: root.timeFormatString === "hh:mm"
            dateString: root.bothDateString
            showDate: root.showDate
            fontURL: root.fontURL
            colour: root.cppWidget ? root.cppWidget.colour : "black"
            backgroundColour: root.cppWidget ? root.cppWidget.backgroundColour : "white"
            borderColour: root.cppWidget ? root.cppWidget.borderColour : "black"
            showBorder: root.cppWidget ? root.cppWidget.showBorder : true
        }
    }
}
