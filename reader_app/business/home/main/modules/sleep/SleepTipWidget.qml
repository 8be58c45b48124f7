import QtQuick
import "../../../../../base/widget"
import "../../../../../base/image"

// The idle reminder in the main window: a picture, the question and two answers over the window
// darkened to 60 %. A click outside answers nothing; each button answers through the handle,
// which closes this dialog and only this one.
Item {
    id: root
    objectName: "sleepTipDialog"
    anchors.fill: parent

    property QtObject handle
    property QtObject viewModel

    Rectangle {
        objectName: "sleepTipBarrier"
        anchors.fill: parent
        color: "#000000"
        opacity: 0.6
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    DialogViewport { card: tip }

    Column {
        id: tip
        anchors.centerIn: parent
        spacing: 16

        EasyImage {
            objectName: "sleepTipImage"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 260
            height: 184
            imageWidth: 260
            imageHeight: 184
            source: "assets/images/sleep_tip.png"
        }

        Text {
            objectName: "sleepTipText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "听累了？休息一下吧~"
            textFormat: Text.PlainText
            color: "#FFFFFF"
            font.pixelSize: 18
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20

            Rectangle {
                objectName: "sleepTipRest"
                width: 100
                height: 40
                radius: 20
                color: "transparent"
                border.width: 1
                border.color: "#FFFFFF"
                Text {
                    anchors.centerIn: parent
                    text: "休息一下"
                    textFormat: Text.PlainText
                    color: "#FFFFFF"
                    font.pixelSize: 14
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (root.handle) root.handle.answer(0)
                }
            }

            Rectangle {
                objectName: "sleepTipContinue"
                width: 100
                height: 40
                radius: 20
                color: "#00B86F"
                Text {
                    anchors.centerIn: parent
                    text: "继续听"
                    textFormat: Text.PlainText
                    color: "#FFFFFF"
                    font.pixelSize: 14
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (root.handle) root.handle.answer(1)
                }
            }
        }
    }
}
