import QtQuick
import Quorvel.Widgets
import "../../../../../base/widget"
import "../../../../../base/image"

// The dialog that adds and removes one book's filter texts.
Item {
    id: root
    objectName: "textFilterDialog"
    anchors.fill: parent

    property QtObject handle
    property QtObject viewModel
    property int currentTab: 0

    // Modal: a click outside does nothing.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    DialogViewport { card: panel }

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: 420
        height: 280
        radius: 8
        color: "#FFFFFF"
        clip: true

        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        Text {
            objectName: "textFilterClose"
            x: 16; y: 12
            width: 24; height: 24
            text: "\u00D7"
            color: "#666666"
            font.pixelSize: 22
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.handle.close()
            }
        }

        Text {
            objectName: "textFilterTitle"
            y: 14
            width: parent.width
            text: "广告过滤"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: "#333333"
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }

        Row {
            id: tabs
            y: 48
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 40
            Repeater {
                model: ["添加过滤", "过滤记录"]
                Item {
                    objectName: index === 0 ? "tabAdd" : "tabRecord"
                    width: 80
                    height: 32
                    Text {
                        anchors.centerIn: parent
                        text: modelData
                        textFormat: Text.PlainText
                        color: root.currentTab === index ? "#00B86F" : "#666666"
                        font.pixelSize: 14
                    }
                    CustomIndicator { visible: root.currentTab === index }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.currentTab = index
                    }
                }
            }
        }

        // The add page.
        Item {
            objectName: "addPage"
            visible: root.currentTab === 0
            anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom
                      margins: 24; topMargin: 16 }

            Rectangle {
                id: fieldBox
                width: parent.width
                height: 110
                radius: 6
                color: "#F2F2F2"
                SimpleTextField {
                    objectName: "filterField"
                    anchors { fill: parent; margins: 10 }
                    text: root.viewModel ? root.viewModel.presetText : ""
                    hintText: "输入过滤内容…（不少于2个字符）"
                    maxLines: 3
                    maxLength: 50
                    showCounter: true
                    focusOnOpen: true
                    returnCompletes: true
                    onChanged: text => root.viewModel.onInputChanged(text)
                    onEditingComplete: root.viewModel.saveFilterText()
                }
            }

            Item {
                anchors { left: parent.left; right: parent.right; top: fieldBox.bottom; topMargin: 12 }
                height: 36

                Rectangle {
                    id: mark
                    objectName: "regularMark"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16; height: 16; radius: 8
                    color: root.viewModel && root.viewModel.isRegular ? "#00B86F" : "#CCCCCC"
                    Text {
                        anchors.centerIn: parent
                        text: "\u2713"
                        color: "#FFFFFF"
                        font.pixelSize: 11
                    }
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        onClicked: root.viewModel.updateRegularStatus()
                    }
                }
                Text {
                    anchors { left: mark.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
                    text: "启用正则匹配"
                    textFormat: Text.PlainText
                    color: "#666666"
                    font.pixelSize: 13
                }
                DialogButton {
                    objectName: "filterConfirm"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    text: "确定"
                    onClicked: root.viewModel.saveFilterText()
                }
            }
        }

        // The record page.
        Item {
            objectName: "recordPage"
            visible: root.currentTab === 1
            anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom
                      margins: 24; topMargin: 12 }
            readonly property var contents: root.viewModel ? root.viewModel.filterContents : []

            Column {
                objectName: "recordEmpty"
                visible: parent.contents.length === 0
                anchors.centerIn: parent
                spacing: 8
                EasyImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "assets/images/text_filter_empty.png"
                    imageWidth: 80
                    imageHeight: 80
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "暂无记录"
                    textFormat: Text.PlainText
                    color: "#999999"
                    font.pixelSize: 13
                }
            }

            ListView {
                id: recordList
                objectName: "recordList"
                visible: parent.contents.length > 0
                anchors.fill: parent
                clip: true
                model: parent.contents
                delegate: Item {
                    objectName: "recordRow"
                    width: recordList.width
                    height: 40
                    Text {
                        objectName: "recordText"
                        anchors { left: parent.left; right: deleteIcon.left; rightMargin: 8
                                  verticalCenter: parent.verticalCenter }
                        text: modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: "#333333"
                        font.pixelSize: 14
                    }
                    EasyImage {
                        id: deleteIcon
                        objectName: "recordDelete"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        imageWidth: 16
                        imageHeight: 16
                        source: deleteArea.containsMouse ? "assets/images/text_filter_delete_hover.png"
                                                         : "assets/images/text_filter_delete.png"
                        MouseArea {
                            id: deleteArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.viewModel.deleteFilterText(index)
                        }
                    }
                    Rectangle {
                        visible: index < recordList.count - 1
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: "#EEEEEE"
                    }
                }
            }
        }

        // The panel's edge, over everything in it: a white panel on a light page needs one.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.1)
        }
    }
}
