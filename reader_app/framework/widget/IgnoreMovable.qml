import QtQuick

// Wrap a control in this so that pressing it does not drag the window (a slider's knob). The page
// container looks up where a press began, whatever control inside takes the press.
Item {
    id: root
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }

    // Views made without the container (tests of a single widget) have none to tell. The
    // container forgets a control that is gone by itself.
    Component.onCompleted: if (typeof pageContainer !== "undefined") pageContainer.addIgnoredControl(root)
}
