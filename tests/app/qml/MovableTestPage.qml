import QtQuick
import "../../../reader_app/framework/widget"

// A page whose content drags the window, with a button that takes its presses, as the mini
// window's controls do, and a control that must not drag it, which takes its presses too.
Item {
    Rectangle {
        anchors.fill: parent
        color: "white"
    }

    MouseArea {
        objectName: "button"
        property int clicks: 0
        x: 100; y: 400
        width: 100; height: 100
        onClicked: clicks += 1
    }

    IgnoreMovable {
        objectName: "ignoredControl"
        x: 400; y: 300
        width: 100; height: 100
        Rectangle { width: 100; height: 100; color: "gray" }
        MouseArea { width: 100; height: 100 }
    }
}
