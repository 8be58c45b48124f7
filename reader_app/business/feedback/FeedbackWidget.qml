import QtQuick

// The feedback dialog: modal over the main page (a click beside it does nothing), its white box
// centred with 40 pixels of room at the sides and 24 above and below.
Item {
    id: root
    objectName: "feedbackDialog"
    anchors.fill: parent

    property QtObject handle
    property QtObject viewModel

    MouseArea {
        objectName: "feedbackBarrier"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Item {
        anchors { fill: parent; leftMargin: 40; rightMargin: 40; topMargin: 24; bottomMargin: 24 }

        FeedbackContentWidget {
            anchors.centerIn: parent
            handle: root.handle
            viewModel: root.viewModel
        }
    }
}
