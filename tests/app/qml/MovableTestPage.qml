import QtQuick
import "../../../reader_app/framework/widget"

// A page whose content drags the window, with one control that must not.
Item {
    Rectangle {
        anchors.fill: parent
        color: "white"
    }

    IgnoreMovable {
        objectName: "ignoredControl"
        x: 400; y: 300
        width: 100; height: 100
        Rectangle { width: 100; height: 100; color: "gray" }
    }
}
