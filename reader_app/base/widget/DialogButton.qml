import QtQuick

// The two buttons of the dialogs: the primary one filled with the accent green, the secondary
// one white with a light grey border.
Rectangle {
    id: root

    property string text
    property bool primary: true
    signal clicked()

    width: 100
    height: 36
    radius: 4
    color: primary ? "#00B86F" : "#FFFFFF"
    border.width: primary ? 0 : 1
    border.color: "#DDDDDD"

    Text {
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        color: root.primary ? "#FFFFFF" : "#666666"
        font.pixelSize: 14
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
