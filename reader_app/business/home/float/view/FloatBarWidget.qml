import QtQuick

// The bar, 220 by 48: back to the main window, the speed, the voice and play/pause on a white
// box, the voice's picture at its right end and a thin green outline. A tap outside the buttons
// closes an open menu.
Item {
    id: root
    objectName: "floatBar"
    width: 220
    height: 48

    property QtObject floatViewModel

    MouseArea {
        anchors.fill: parent
        onClicked: if (root.floatViewModel) root.floatViewModel.closeMenu()
    }

    // The white box, rounded on the left only: its right end lies under the picture.
    Rectangle {
        id: box
        width: 196
        height: 48
        radius: 24
        color: "#FFFFFF"
        Rectangle { x: box.width - 24; width: 24; height: box.height; color: box.color }

        Row {
            id: leading
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            FloatExpandButton { floatViewModel: root.floatViewModel }
            FloatSpeakSpeedButton { floatViewModel: root.floatViewModel }
        }

        FloatSpeakStatusWidget {
            id: status
            anchors { right: parent.right; rightMargin: 30; verticalCenter: parent.verticalCenter }
            floatViewModel: root.floatViewModel
        }

        FloatSpeakerButton {
            anchors { left: leading.right; right: status.left; leftMargin: 4; rightMargin: 4
                      verticalCenter: parent.verticalCenter }
            floatViewModel: root.floatViewModel
        }
    }

    FloatSpeakerAvatarWidget {
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
    }

    // Drawn over everything, taking no pointer events.
    Rectangle {
        objectName: "floatOutline"
        anchors.fill: parent
        radius: 24
        color: "transparent"
        border.width: 1
        border.color: "#00B86F"
        enabled: false
    }
}
