// The licence agreement page: the logo, the agreement text, "Accept" (enabled
// once the text has been shown to its end) and "Decline", the version text and
// the privacy link.
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import "Common"
import "EULAText.js" as EulaText
import "EULATextNorvane.js" as EulaTextNorvane

Item {
    id: page

    property bool portrait: height > width
    property real cornerRadius: 0

    signal eulaAccepted()

    readonly property color textColour: Qt.rgba(0.8, 0.79, 0.79, 1)
    readonly property bool hideExtras: _application.kioskMode || _application.isProDVX
    property bool textReadToEnd: false

    // Enables "Accept" once the whole text has been on the screen: at once when
    // it fits without scrolling, otherwise when the view reaches its end.
    function checkReadToEnd() {
        if (textReadToEnd || agreementView.height <= 0 || agreementText.height <= 0)
            return
        if (agreementView.contentHeight <= agreementView.height + 1 || agreementView.atYEnd)
            textReadToEnd = true
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function (wheel) { wheel.accepted = true }
    }
    PageBackground {
        anchors.fill: parent
    }

    Image {
        id: logo
        anchors.horizontalCenter: parent.horizontalCenter
        y: 0.02 * page.height
        width: 0.4 * Math.min(page.width, page.height)
        height: implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
        fillMode: Image.PreserveAspectFit
        source: _application.norvaneBuild ? "qrc:/AppLogoNorvane" : "qrc:/AppLogoZK"
        sourceSize.width: Math.max(1, width * Screen.devicePixelRatio)
    }

    Text {
        id: title
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: logo.bottom
        anchors.topMargin: 0.01 * page.height
        text: qsTr("Licence Agreement")
        color: page.textColour
        font.pointSize: 18
    }

    Rectangle {
        id: textBox
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: title.bottom
        anchors.topMargin: 0.01 * page.height
        anchors.bottom: buttonBox.top
        anchors.bottomMargin: 0.01 * page.height
        width: 0.95 * page.width
        color: Qt.rgba(1, 1, 1, 0.08)

        Flickable {
            id: agreementView
            objectName: "eulaView"
            anchors.fill: parent
            anchors.margins: 0.02 * textBox.height
            clip: true
            maximumFlickVelocity: 5000
            contentWidth: width
            contentHeight: agreementText.height
            boundsBehavior: Flickable.StopAtBounds
            onAtYEndChanged: page.checkReadToEnd()
            onHeightChanged: page.checkReadToEnd()
            onContentHeightChanged: page.checkReadToEnd()

            Text {
                id: agreementText
                objectName: "eulaText"
                width: agreementView.width
                textFormat: Text.RichText
                wrapMode: Text.WordWrap
                color: page.textColour
                font.pointSize: 12
                text: (_application.norvaneBuild ? EulaTextNorvane.eulaString : EulaText.eulaString)
                      .replace(/\n/g, "<br>")
            }

            ScrollBar.vertical: FadingScrollBar {
                width: 0.02 * textBox.height
                barColour: Qt.rgba(0.8, 0.79, 0.79, 0.5)
                moving: agreementView.moving
            }
        }
    }

    Item {
        id: buttonBox
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: (page.portrait ? 0.5 : 0.25) * page.width
        height: 0.15 * page.height

        OutlineButton {
            id: acceptButton
            objectName: "eulaAcceptButton"
            anchors.right: parent.horizontalCenter
            anchors.rightMargin: 0.05 * width
            anchors.verticalCenter: parent.verticalCenter
            width: 0.4 * buttonBox.width
            height: 0.9 * buttonBox.height
            cornerRadius: page.cornerRadius
            pointSize: 16
            text: qsTr("Accept")
            enabled: page.textReadToEnd
            onClicked: page.eulaAccepted()
        }
        OutlineButton {
            objectName: "eulaDeclineButton"
            anchors.left: parent.horizontalCenter
            anchors.leftMargin: 0.05 * width
            anchors.verticalCenter: parent.verticalCenter
            width: 0.4 * buttonBox.width
            height: 0.9 * buttonBox.height
            cornerRadius: page.cornerRadius
            pointSize: 16
            text: qsTr("Decline")
            visible: !page.hideExtras
            onClicked: Qt.exit(0)
        }
    }

    Text {
        anchors.right: buttonBox.left
        anchors.verticalCenter: buttonBox.verticalCenter
        width: 0.4 * buttonBox.width
        height: buttonBox.height
        text: _application.versionString
        color: page.textColour
        font.pointSize: 18
        fontSizeMode: Text.HorizontalFit
        minimumPointSize: 5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    Text {
        id: privacy
        objectName: "eulaPrivacyLink"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 0.01 * page.width
        anchors.bottomMargin: 0.01 * page.height
        font.pixelSize: Math.max(1, 0.025 * Math.min(page.width, page.height))
        font.underline: true
        height: font.pixelSize * 1.2
        width: 3 * height
        visible: !page.hideExtras
        text: qsTr("Privacy")
        color: page.textColour
        opacity: privacyArea.pressed ? 0.2 : 1.0
        MouseArea {
            id: privacyArea
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: 2 * parent.width
            height: 3 * parent.height
            enabled: !page.hideExtras
            onClicked: Qt.openUrlExternally(_application.privacyURL)
        }
    }
}
