import QtQuick
import "../../base/widget"
import "../../base/image"

// The feedback form: the required issue, a suggestion and a contact, then "取消" and "提交".
Rectangle {
    id: root
    objectName: "feedbackContent"

    property QtObject handle
    property QtObject viewModel
    readonly property int selectedIndex: viewModel ? viewModel.selectedIndex : -1
    readonly property bool canSubmit: selectedIndex >= 0
    readonly property int labelWidth: 72
    readonly property int sideMargin: 24
    readonly property int fieldWidth: width - 2 * sideMargin - labelWidth
    readonly property color accent: "#208EFF"

    width: 520
    height: 430
    radius: 8
    color: "#FFFFFF"
    clip: true

    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

    EasyImage {
        objectName: "feedbackClose"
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

    Text {
        objectName: "feedbackTitle"
        y: 14
        width: parent.width
        text: "意见反馈"
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        color: "#333333"
        font.pixelSize: 18
        font.weight: Font.DemiBold
    }

    // The required issue: a red mark before the label, the five choices in two columns.
    Row {
        id: issueLabel
        x: root.sideMargin
        y: 60
        Text {
            objectName: "feedbackRequiredMark"
            text: "*"
            textFormat: Text.PlainText
            color: "#F5222D"
            font.pixelSize: 14
        }
        Text {
            text: "投诉原因"
            textFormat: Text.PlainText
            color: "#333333"
            font.pixelSize: 14
        }
    }

    Grid {
        id: issues
        objectName: "feedbackIssues"
        x: root.sideMargin + root.labelWidth
        y: issueLabel.y - 4
        columns: 2
        rowSpacing: 0
        // Filled row by row, so the left column holds 0, 2, 4 and the right one 1 and 3.
        Repeater {
            model: root.viewModel ? root.viewModel.issueTitles : []
            Item {
                id: choice
                objectName: "feedbackIssue"
                readonly property int issueIndex: index
                readonly property bool selected: root.selectedIndex === index
                width: root.fieldWidth / 2
                height: 26
                Rectangle {
                    id: ring
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16; height: 16; radius: 8
                    color: "#FFFFFF"
                    border.width: choice.selected ? 5 : 1
                    border.color: choice.selected ? root.accent : "#C4C8CF"
                }
                Text {
                    anchors { left: ring.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
                    text: modelData
                    textFormat: Text.PlainText
                    color: choice.selected ? "#333333" : "#666666"
                    font.pixelSize: 13
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.viewModel.selectAtItemValue(index)
                }
            }
        }
    }

    Text {
        id: suggestLabel
        x: root.sideMargin
        y: issues.y + 3 * 26 + 10
        text: "意见建议"
        textFormat: Text.PlainText
        color: "#333333"
        font.pixelSize: 14
    }

    Rectangle {
        id: suggestBox
        x: root.sideMargin + root.labelWidth
        y: suggestLabel.y - 2
        width: root.fieldWidth
        height: suggest.implicitHeight + 16
        radius: 4
        color: "#FFFFFF"
        border.width: 1
        border.color: suggest.editor.activeFocus ? root.accent : "#E0E3E8"
        SimpleTextField {
            id: suggest
            objectName: "feedbackSuggest"
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
            hintText: "请用5-250字详细描述您遇到的问题"
            maxLines: 8
            maxLength: 250
            showCounter: true
            fontSize: 12
            cursorColor: root.accent
            onChanged: text => root.viewModel.setSuggestText(text)
        }
    }

    Text {
        id: contactLabel
        x: root.sideMargin
        y: suggestBox.y + suggestBox.height + 12
        text: "联系方式"
        textFormat: Text.PlainText
        color: "#333333"
        font.pixelSize: 14
    }

    Rectangle {
        id: contactBox
        x: root.sideMargin + root.labelWidth
        y: contactLabel.y - 6
        width: root.fieldWidth
        height: 30
        radius: 4
        color: "#FFFFFF"
        border.width: 1
        border.color: contact.editor.activeFocus ? root.accent : "#E0E3E8"
        SimpleTextField {
            id: contact
            objectName: "feedbackContact"
            anchors { left: parent.left; right: contactCounter.left; rightMargin: 8
                      verticalCenter: parent.verticalCenter; leftMargin: 8 }
            hintText: "QQ/邮箱/电话"
            maxLength: 24
            fontSize: 12
            cursorColor: root.accent
            onChanged: text => root.viewModel.setContactText(text)
        }
        Text {
            id: contactCounter
            objectName: "feedbackContactCounter"
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: contact.characterCount + "/24"
            color: "#999999"
            font.pixelSize: 12
        }
    }

    Text {
        objectName: "feedbackContactNote"
        x: contactBox.x
        y: contactBox.y + contactBox.height + 4
        width: root.fieldWidth
        text: "为了更好的处理您的反馈与意见，请填写联系方式。"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "#999999"
        font.pixelSize: 12
    }

    Row {
        anchors { right: parent.right; bottom: parent.bottom; rightMargin: root.sideMargin; bottomMargin: 14 }
        spacing: 12

        Rectangle {
            objectName: "feedbackCancel"
            width: 80; height: 30; radius: 4
            color: "#FFFFFF"
            border.width: 1
            border.color: "#DDDDDD"
            Text {
                anchors.centerIn: parent
                text: "取消"
                textFormat: Text.PlainText
                color: "#666666"
                font.pixelSize: 14
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.handle.close()
            }
        }

        Rectangle {
            objectName: "feedbackSubmit"
            readonly property bool enabledLook: root.canSubmit
            width: 80; height: 30; radius: 4
            color: root.canSubmit ? "#208EFF" : "#F6F6F6"
            Text {
                anchors.centerIn: parent
                text: "提交"
                textFormat: Text.PlainText
                color: root.canSubmit ? "#FFFFFF" : "#999999"
                font.pixelSize: 14
            }
            MouseArea {
                anchors.fill: parent
                enabled: root.canSubmit
                cursorShape: root.canSubmit ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: root.viewModel.submit()
            }
        }
    }

    // The box's edge, over everything in it: a white box on a light page needs one.
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.1)
    }
}
