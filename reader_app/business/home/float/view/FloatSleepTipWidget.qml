import QtQuick
import "../../../../base/image"

// The compact idle reminder; a tap closes it.
Item {
    id: root
    objectName: "floatSleepTip"
    width: 200
    height: 56

    property QtObject floatViewModel

    EasyImage {
        anchors.fill: parent
        source: "assets/images/sleep_tip_mini.png"
        imageWidth: 200
        imageHeight: 56
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.floatViewModel) root.floatViewModel.closeMenu()
    }
}
