import QtQuick
import Quorvel.Theme
import Quorvel.Widgets

// Opens the shared menu where its content is right-clicked, in the colours of the theme.
Item {
    id: root

    default property alias content: holder.data
    property var items: []

    // The chosen item's index and text.
    signal choose(int index, string text)

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function showMenu(point) {
        const dark = AppTheme && AppTheme.dark
        MenuAlert.showMenuAlert(root, root.items, point,
                                index => root.choose(index, root.items[index]),
                                dark ? Qt.rgba(0, 0, 0, 0.6) : Qt.rgba(0xF6 / 255, 0xF6 / 255, 0xF6 / 255, 0.8),
                                dark ? "#FFFFFF" : "#333333", 12)
    }

    PointHandler {
        acceptedButtons: Qt.RightButton
        onActiveChanged: {
            if (active && point.pressedButtons === Qt.RightButton)
                root.showMenu(point.scenePosition)
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
