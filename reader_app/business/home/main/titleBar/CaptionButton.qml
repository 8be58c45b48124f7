import QtQuick

// One of the window's caption buttons, drawn by the page since a frameless window has none.
// `glyph`: "minimise", "maximise", "restore" or "close".
Rectangle {
    id: root

    property string glyph
    property color glyphColor
    signal clicked()

    readonly property bool _closing: glyph === "close"
    readonly property color _ink: _closing && area.containsMouse ? "white" : glyphColor

    width: 46
    height: 52
    color: !area.containsMouse ? "transparent"
        : _closing ? (area.pressed ? "#F1707A" : "#E81123")
        : Qt.rgba(glyphColor.r, glyphColor.g, glyphColor.b, area.pressed ? 0.2 : 0.1)

    Item {
        anchors.centerIn: parent
        width: 10
        height: 10

        Rectangle {
            visible: root.glyph === "minimise"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: root._ink
        }
        Rectangle {
            visible: root.glyph === "maximise"
            anchors.fill: parent
            color: "transparent"
            border.color: root._ink
            border.width: 1
        }
        Item {
            visible: root.glyph === "restore"
            anchors.fill: parent
            Rectangle {
                x: 2; y: 0; width: 8; height: 8
                color: "transparent"
                border.color: root._ink
                border.width: 1
            }
            Rectangle {
                x: 0; y: 2; width: 8; height: 8
                color: root.color.a > 0 ? root.color : "transparent"
                border.color: root._ink
                border.width: 1
            }
        }
        Repeater {
            model: root._closing ? [45, -45] : []
            Rectangle {
                anchors.centerIn: parent
                width: 13
                height: 1
                rotation: modelData
                antialiasing: true
                color: root._ink
            }
        }
    }

    MouseArea {
        id: area
        objectName: "captionButton_" + root.glyph
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()
    }
}
