import QtQuick
import "../../base/widget"

// The feedback dialog: modal over the main page (a click beside it does nothing), its white box
// centred.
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

    DialogViewport { card: content }

    FeedbackContentWidget {
        id: content
        anchors.centerIn: parent
        handle: root.handle
        viewModel: root.viewModel
    }
}
