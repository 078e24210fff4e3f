// The view of both source selectors: a swipe box (one source at a time,
// confirmed with a button) or a combo box (chosen at once), as the widget's
// interface type says.
import QtQuick
import QtQuick.Controls
import "qrc:/WidgetBase"

WidgetBase {
    id: root
    objectName: "zkNetSourceSel"
    defaultWidthFraction: 0.4
    defaultHeightFraction: 0.1

    readonly property bool hasWidget: cppWidget !== null
    property bool isSwipeBox: hasWidget ? cppWidget.isSwipeBox : true
    property string imageBackgroundIdentifier: hasWidget ? cppWidget.imageBackgroundIdentifier
                                                         : "default_source_selector_background_0"
    property bool useCustomBackground: hasWidget ? cppWidget.useCustomBackground : false
    property string imageDelegateIdentifier: hasWidget ? cppWidget.imageDelegateIdentifier
                                                       : "default_source_selector_background_0"
    property bool useDelegateImage: hasWidget ? cppWidget.useDelegateImage : false
    property int arrowStyle: hasWidget ? cppWidget.arrowStyleComboIndex : 0
    property int okButtonStyle: hasWidget ? cppWidget.okButtonStyleComboIndex : 0
    property string imageBackgroundIdentifierPostFix: ""
    property string imageDelegateIdentifierPostFix: ""
    readonly property string fontURL: hasWidget && cppWidget.textFont ? cppWidget.textFont.fontURL
                                                                      : "qrc:/lato"

    Connections {
        target: root.cppWidget
        ignoreUnknownSignals: true
        function onImageBackgroundChanged() {
            root.imageBackgroundIdentifierPostFix += ":"
            console.log("SOURCE: " + root.imageBackgroundIdentifier
                        + root.imageBackgroundIdentifierPostFix)
        }
        function onImageDelegateChanged() {
            root.imageDelegateIdentifierPostFix += ":"
            console.log("SOURCE: " + root.imageDelegateIdentifier + root.imageDelegateIdentifierPostFix)
        }
    }

    Loader {
        id: swipeLoader
        objectName: "swipeBoxLoader"
        x: root.contentPositioner.x
        y: root.contentPositioner.y
        width: root.contentPositioner.width
        height: root.contentPositioner.height
        active: root.isSwipeBox
        sourceComponent: SourceSelectorSwipeBox {
            sourceInfoList: root.hasWidget ? root.cppWidget.sourceInfoList : null
            currentSourceIndex: root.hasWidget ? root.cppWidget.currentSourceIndex : -1
            fontURL: root.fontURL
            fontScale: root.fontScale
            useSourceColour: root.hasWidget ? root.cppWidget.useSourceColour : false
            backgroundColour: root.hasWidget ? root.cppWidget.backgroundColour : "lightgrey"
            textColour: root.hasWidget ? root.cppWidget.textColour : "#0f0f0f"
            borderColour: root.hasWidget ? root.cppWidget.borderColour : "black"
            cornerRadius: root.hasWidget ? root.cppWidget.cornerRadius : 0
            arrowStyle: root.arrowStyle
            okButtonStyle: root.okButtonStyle
            confirmationText: root.hasWidget ? root.cppWidget.confirmationText : "OK"
            imageBackgroundSource: "image://imageProvider/" + root.imageBackgroundIdentifier
                                   + root.imageBackgroundIdentifierPostFix
            useCustomBackground: root.useCustomBackground
            hasWidget: root.hasWidget
            parentWidget: root.cppWidget
            onOkClicked: function (index) {
                if (root.hasWidget)
                    root.cppWidget.currentSourceIndex = index
            }
        }
    }

    Loader {
        id: comboLoader
        objectName: "comboBoxLoader"
        x: root.contentPositioner.x
        y: root.contentPositioner.y
        width: root.contentPositioner.width
        height: root.contentPositioner.height
        active: !root.isSwipeBox
        sourceComponent: SourceSelectorComboBox {
            sourceInfoList: root.hasWidget ? root.cppWidget.sourceInfoList : null
            currentSourceIndex: root.hasWidget ? root.cppWidget.currentSourceIndex : -1
            fontURL: root.fontURL
            fontScale: root.fontScale
            useSourceColour: root.hasWidget ? root.cppWidget.useSourceColour : true
            arrowsAlignLeft: root.hasWidget ? root.cppWidget.arrowsAlignLeft : false
            backgroundColour: root.hasWidget ? root.cppWidget.backgroundColour : "#ffffff"
            delegateBgColour: root.hasWidget ? root.cppWidget.delegateBgColour : "#ffffff"
            borderColour: root.hasWidget ? root.cppWidget.borderColour : "black"
            textColour: root.hasWidget ? root.cppWidget.textColour : "#0f0f0f"
            cornerRadius: root.hasWidget ? root.cppWidget.cornerRadius : 0
            arrowStyle: root.arrowStyle
            imageBackgroundSource: "image://imageProvider/" + root.imageBackgroundIdentifier
                                   + root.imageBackgroundIdentifierPostFix
            useCustomBackground: root.useCustomBackground
            imageDelegateSource: "image://imageProvider/" + root.imageDelegateIdentifier
                                 + root.imageDelegateIdentifierPostFix
            useDelegateImage: root.useDelegateImage
            parentWidget: root.cppWidget
            onSourceSelected: function (index) {
                if (root.hasWidget)
                    root.cppWidget.currentSourceIndex = index
            }
        }
    }
}
