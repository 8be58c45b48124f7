import QtQuick

// Wrap a control in this so that pressing it does not drag the window (a slider's knob).
Item {
    id: root
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }

    PointHandler {
        onActiveChanged: pageContainer.enableMovable(!active)
    }
}
