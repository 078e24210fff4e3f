// The background of the runner's full-window pages: a vertical gradient from
// nearly black at the top to a dark blue-grey at the bottom.
import QtQuick

Rectangle {
    gradient: Gradient {
        GradientStop { position: 0.0; color: Qt.rgba(0, 0.02, 0.03, 1) }
        GradientStop { position: 1.0; color: Qt.rgba(0.07, 0.13, 0.15, 1) }
    }
}
