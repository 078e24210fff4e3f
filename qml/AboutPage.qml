// The about page: the program's name and full version, the rights-holder
// notice and the licence notices of the built-in fonts.
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import "Common"

Rectangle {
    id: page

    property color textColour: "#B3B3B3"
    property color buttonTextColour: "#FFFFFF"
    property real cornerRadius: 0
    property bool editor: false
    property bool desktop: Qt.platform.os !== "android" && Qt.platform.os !== "ios"

    // The built-in fonts (family, copyright, licence) and the full licence
    // text they share, read from the resources.
    property var fonts: []
    property string openFontLicence: ""

    readonly property real sizeScale: !editor && desktop ? height / 800 : 1
    readonly property real mm: Screen.pixelDensity > 0 ? Screen.pixelDensity : 4

    function escapeHtml(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
    function licenceHtml() {
        var html = ""
        for (var i = 0; i < fonts.length; ++i) {
            html += "<p><b>" + escapeHtml(fonts[i].family) + "</b><br>" + escapeHtml(fonts[i].copyright)
                    + "<br>" + escapeHtml(fonts[i].licence) + "</p>"
        }
        if (openFontLicence !== "")
            html += "<pre style=\"white-space: pre-wrap\">" + escapeHtml(openFontLicence) + "</pre>"
        return html
    }

    // The font list is a script resource; a component that imports it reads
    // it, so a missing list leaves the notices empty instead of the page.
    Component.onCompleted: {
        var component = Qt.createComponent("Common/FontLicenceList.qml")
        if (component.status !== Component.Ready) {
            console.log("Could not read the font licences: " + component.errorString())
            return
        }
        var list = component.createObject(page)
        page.fonts = list.fonts
        page.openFontLicence = list.openFontLicence
        list.destroy()
    }

    color: "#333333"

    PageBackground {
        anchors.fill: parent
        visible: !page.editor
    }

    Column {
        id: header
        width: parent.width

        Item { width: 1; height: title.height / 4 }
        Text {
            id: title
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("About")
            color: page.textColour
            font.pointSize: Math.max(1, 25 * page.sizeScale)
        }
        Item { width: 1; height: title.height / 4 }
        Text {
            objectName: "aboutVersion"
            width: parent.width
            text: (_application.norvaneBuild ? "Quillon Runner " : "Surfex App ") + _application.fullVersion
            color: page.textColour
            font.pointSize: Math.max(1, 25 * page.sizeScale)
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        Item { width: 1; height: title.height / 4 }
        Text {
            width: parent.width
            text: qsTr("Copyright \u00A9 Zenkor\nAll rights reserved.")
            color: page.textColour
            font.pointSize: Math.max(1, 15 * page.sizeScale)
            horizontalAlignment: Text.AlignHCenter
        }
        Item { width: 1; height: title.height / 4 }
    }

    Flickable {
        id: licenceView
        objectName: "aboutLicenceView"
        anchors.top: header.bottom
        anchors.bottom: closeButton.top
        anchors.bottomMargin: closeButton.height / 2
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 0.05 * page.width
        anchors.rightMargin: 0.05 * page.width
        clip: true
        maximumFlickVelocity: 5000
        contentWidth: width
        contentHeight: licenceText.height
        boundsBehavior: Flickable.StopAtBounds

        Text {
            id: licenceText
            width: licenceView.width
            textFormat: Text.RichText
            text: page.licenceHtml()
            color: page.textColour
            font.pointSize: Math.max(1, 12 * page.sizeScale)
            wrapMode: Text.WordWrap
        }

        ScrollBar.vertical: FadingScrollBar {
            width: 0.02 * Math.min(page.width, page.height)
            barColour: Qt.rgba(0.2, 0.27, 0.31, 0.5)
            moving: licenceView.moving
        }
    }

    OutlineButton {
        id: closeButton
        objectName: "aboutCloseButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: height / 2
        height: page.desktop ? 33 : Math.min(0.1 * page.height, 10 * page.mm)
        width: page.desktop ? 100 : 3 * height
        cornerRadius: page.cornerRadius
        textColour: page.buttonTextColour
        pointSize: page.editor ? 12 : 15
        text: qsTr("Close")
        onClicked: page.visible = false
    }
}
