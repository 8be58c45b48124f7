import QtQuick

// A white speech bubble: its text and, in the lower right corner, one green text button.
Rectangle {
    id: root

    property string text
    property string buttonText
    signal buttonClicked()

    color: "white"
    radius: 8
    height: column.implicitHeight + 24

    Column {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 2

        Text {
            width: parent.width
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 16
            lineHeight: 1.6
            color: "#666666"
        }
        Item {
            width: parent.width
            height: button.implicitHeight - 9
        }
    }

    Text {
        id: button
        objectName: "guideButton"
        anchors { right: parent.right; rightMargin: 4; bottom: parent.bottom; bottomMargin: 3 }
        padding: 6
        text: root.buttonText
        textFormat: Text.PlainText
        font.pixelSize: 16
        color: "#00B86F"

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.buttonClicked()
        }
    }
}
