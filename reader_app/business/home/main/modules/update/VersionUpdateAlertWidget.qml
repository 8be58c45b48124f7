import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Widgets
import "../../../../../base/widget"
import "../../../../../base/image"

// The offer of a newer version: its number, its release note, and two buttons. Modal: the
// transparent barrier takes every click outside the card and closes nothing.
Item {
    id: root
    objectName: "versionUpdateAlert"
    anchors.fill: parent

    required property QtObject viewModel

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: function(wheel) { wheel.accepted = true }
    }

    DialogViewport { card: card }

    Rectangle {
        id: card
        width: 400
        height: column.implicitHeight + 24
        anchors.centerIn: parent
        radius: 12
        color: "#ffffff"
        clip: true

        Column {
            id: column
            width: parent.width
            spacing: 16

            EasyImage {
                id: banner
                objectName: "updateBanner"
                width: parent.width
                height: 135
                source: "assets/images/update_alert_bg.png"
                imageWidth: parent.width
                imageHeight: 135

                Item {
                    width: 46
                    height: 24
                    y: 19
                    anchors.right: parent.right
                    anchors.rightMargin: 84

                    Text {
                        objectName: "versionLabel"
                        anchors.centerIn: parent
                        text: root.viewModel ? root.viewModel.version : ""
                        color: "#ffffff"
                        font.pixelSize: 11
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }

            // What is typed here is not used; while it has the focus the shortcuts are off.
            SimpleTextField {
                objectName: "releaseNote"
                x: 24
                width: parent.width - 48
                text: root.viewModel ? root.viewModel.releaseNote : ""
                maxLines: 6
                fontSize: 14
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 20

                Button {
                    objectName: "ignoreButton"
                    width: 150
                    height: 40
                    contentItem: Text {
                        text: "忽略此版本"
                        color: "#ffffff"
                        font.pointSize: 17
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle { radius: 20; color: "#B8B8B8" }
                    onClicked: root.viewModel.onIgnoreClick()
                }

                Button {
                    objectName: "updateButton"
                    width: 150
                    height: 40
                    contentItem: Text {
                        text: "前往更新"
                        color: "#ffffff"
                        font.pointSize: 17
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle { radius: 20; color: "#00B86F" }
                    onClicked: root.viewModel.onUpdateClick()
                }
            }
        }
    }
}
