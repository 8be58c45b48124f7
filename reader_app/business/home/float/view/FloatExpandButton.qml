import QtQuick
import "../../../../base/image"

// Back to the main window.
Item {
    id: root
    objectName: "floatExpandButton"
    width: 24
    height: 24
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    property QtObject floatViewModel

    EasyImage {
        anchors.fill: parent
        source: "assets/images/icon_expand.png"
        imageWidth: 24
        imageHeight: 24
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.floatViewModel) root.floatViewModel.onExpandClick()
    }
}
