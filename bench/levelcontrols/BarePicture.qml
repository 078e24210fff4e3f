// One picture from the image provider, for the floor of the fader frames.
import QtQuick

Image {
    property string picture: "default_gen_fader_0"
    source: "image://imageProvider/" + picture
    sourceSize: Qt.size(width, height)
    smooth: true
}
