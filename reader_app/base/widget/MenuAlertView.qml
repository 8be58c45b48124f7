import QtQuick

// The open right-click menu: an entry per item, each followed by a thin divider. A press
// anywhere outside closes it.
Item {
    id: root
    objectName: "menuAlert"
    anchors.fill: parent
    z: 1000

    property QtObject handle
    property var items: []
    property point offset
    property color bgColor: "white"
    property color textColor: "black"
    property int textSize: 12

    MouseArea {
        objectName: "menuBarrier"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: root.handle.close()
    }

    Rectangle {
        id: menu
        objectName: "menuPanel"
        // Kept inside the window.
        x: Math.max(0, Math.min(root.offset.x, root.width - width))
        y: Math.max(0, Math.min(root.offset.y, root.height - height))
        width: Math.max(112, column.widest + 32)
        height: column.implicitHeight
        radius: 4
        color: root.bgColor

        Column {
            id: column
            width: parent.width
            property real widest: 0

            Repeater {
                model: root.items
                Column {
                    width: column.width
                    Item {
                        objectName: "menuItem" + index
                        width: parent.width
                        height: 32
                        Text {
                            id: label
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData
                            textFormat: Text.PlainText
                            color: root.textColor
                            font.pixelSize: root.textSize
                            Component.onCompleted: column.widest = Math.max(column.widest, implicitWidth)
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.handle.answer(index)
                        }
                    }
                    Item {
                        objectName: "menuDivider"
                        width: parent.width
                        height: 0.5
                        Rectangle {
                            x: 11
                            width: parent.width - 22
                            height: 0.5
                            color: Qt.rgba(0, 0, 0, 20 / 255)
                        }
                    }
                }
            }
        }
    }
}
