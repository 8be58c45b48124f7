import QtQuick

// The single-line edit dialog: a title, one field and the confirm and cancel buttons.
Item {
    id: root
    objectName: "editDialog"
    anchors.fill: parent

    property QtObject handle
    property string title
    property string initialText
    property string editedText
    property string confirmText: "确定"
    property string cancelText: "取消"
    property int maxLength: 0
    property string hintText

    // Modal: a click outside does nothing.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    DialogViewport { card: panel }

    DialogPanel {
        id: panel

        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: panel.titleColor
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }

        Item { width: 1; height: 20 }

        Rectangle {
            width: parent.width
            height: 48
            radius: 6
            color: "#F2F2F2"

            SimpleTextField {
                objectName: "editField"
                anchors { left: parent.left; right: parent.right; leftMargin: 12; rightMargin: 12
                          verticalCenter: parent.verticalCenter }
                text: root.initialText
                hintText: root.hintText
                maxLines: 1
                maxLength: root.maxLength
                textColor: "#333333"
                focusOnOpen: true
                onChanged: text => root.editedText = text
                onEditingComplete: root.handle.answer(root.editedText)
            }
        }

        Item { width: 1; height: 24 }

        Item {
            width: parent.width
            height: buttons.height
            Row {
                id: buttons
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 24
                DialogButton {
                    objectName: "editConfirm"
                    text: root.confirmText
                    onClicked: root.handle.answer(root.editedText)
                }
                DialogButton {
                    objectName: "editCancel"
                    primary: false
                    text: root.cancelText
                    onClicked: root.handle.close()
                }
            }
        }
    }
}
