import QtQuick
import "../../base/widget"
import "../../base/image"

// The rating and feedback guide: thanks, then rate, complain or decline. The close icon only
// closes it; each button answers its choice ("1", "2", "3").
Item {
    id: root
    objectName: "feedbackGuideDialog"
    anchors.fill: parent

    property QtObject handle
    property QtObject viewModel

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    DialogViewport { card: box }

    Rectangle {
        id: box
        anchors.centerIn: parent
        width: 400
        height: 200
        radius: 8
        color: "#FFFFFF"

        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        EasyImage {
            objectName: "feedbackGuideClose"
            x: 16; y: 16
            imageWidth: 16
            imageHeight: 16
            source: closeArea.containsMouse ? "assets/images/feedback_close_hover.png"
                                            : "assets/images/feedback_close.png"
            MouseArea {
                id: closeArea
                anchors { fill: parent; margins: -6 }
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.handle.close()
            }
        }

        Column {
            y: 48
            width: parent.width
            spacing: 10
            Text {
                objectName: "feedbackGuideThanks"
                width: parent.width
                text: "感谢您一直以来的陪伴与支持！"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                color: "#333333"
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                text: "用得顺手的话，给我们一个好评鼓励一下吧。"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                color: "#666666"
                font.pixelSize: 14
            }
        }

        Row {
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 }
            spacing: 12
            Repeater {
                model: [{ name: "feedbackGuideRate", text: "好评鼓励", choice: "1" },
                        { name: "feedbackGuideComplain", text: "我要吐槽", choice: "2" },
                        { name: "feedbackGuideDecline", text: "不了，谢谢", choice: "3" }]
                Rectangle {
                    objectName: modelData.name
                    readonly property bool primary: index === 0
                    width: 104; height: 32; radius: 4
                    color: primary ? "#208EFF" : "#FFFFFF"
                    border.width: primary ? 0 : 1
                    border.color: "#DDDDDD"
                    Text {
                        anchors.centerIn: parent
                        text: modelData.text
                        textFormat: Text.PlainText
                        color: parent.primary ? "#FFFFFF" : "#666666"
                        font.pixelSize: 14
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.handle.answer(modelData.choice)
                    }
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.1)
        }
    }
}
