// The built-in fonts with their rights notices, and the licence text they
// share, as the font resources list them.
import QtQml
import "../FontLicences/FontList.js" as FontList

QtObject {
    readonly property var fonts: FontList.fontList
    readonly property string openFontLicence: FontList.openFontLicence !== undefined ? FontList.openFontLicence : ""
}
