import QtQuick

// "语速": opens and closes the speed panel; green while it is open.
Item {
    id: root
    objectName: "floatSpeedButton"
    width: label.implicitWidth + 8
    height: 48

    property QtObject floatViewModel
    readonly property bool selected: floatViewModel !== null && floatViewModel.menuAction === "speed"

    Text {
        id: label
        anchors.centerIn: parent
        text: "语速"
        textFormat: Text.PlainText
        color: root.selected ? "#00B86F" : "#999999"
        font.pixelSize: 13
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.floatViewModel) root.floatViewModel.toggleMenu("speed")
    }
}
