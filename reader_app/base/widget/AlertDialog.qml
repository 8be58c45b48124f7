import QtQuick

// The shared alert: a modal panel over the window; the window behind is not darkened.
Item {
    id: root
    objectName: "alertDialog"
    anchors.fill: parent

    property QtObject handle
    property string title
    property string content
    property var buttons: []
    property bool barrierDismissible: false
    property string confirmText: "确认"
    property string cancelText: "取消"

    // Takes every press outside the panel; only a left click may dismiss, and only if allowed.
    MouseArea {
        objectName: "alertBarrier"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onClicked: mouse => {
            if (mouse.button === Qt.LeftButton && root.barrierDismissible && root.handle)
                root.handle.close()
        }
        onWheel: wheel => wheel.accepted = true
    }

    DialogViewport { card: panel }

    DialogPanel {
        id: panel
        objectName: "alertPanel"

        Text {
            objectName: "alertTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: panel.titleColor
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }

        Item { width: 1; height: 16 }

        Text {
            objectName: "alertContent"
            visible: root.content.length > 0
            width: parent.width
            text: root.content
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 5
            elide: Text.ElideRight
            color: panel.contentColor
            font.pixelSize: 14
        }

        Item { width: 1; height: root.content.length > 0 ? 24 : 8 }

        Item {
            width: parent.width
            height: buttonRow.height

            Row {
                id: buttonRow
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 24

                DialogButton {
                    objectName: "alertConfirm"
                    visible: !root.buttons || root.buttons.length === 0
                    text: root.confirmText
                    onClicked: root.handle.answer(0)
                }
                DialogButton {
                    objectName: "alertCancel"
                    visible: !root.buttons || root.buttons.length === 0
                    primary: false
                    text: root.cancelText
                    onClicked: root.handle.answer(1)
                }
                Repeater {
                    model: root.buttons
                    Loader { sourceComponent: modelData }
                }
            }
        }
    }
}
