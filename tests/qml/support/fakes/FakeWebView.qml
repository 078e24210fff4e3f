// Stand-in for the embedded web view item: an empty item.
import QtQuick

Item {
}
