import QtQuick
import Quorvel.Theme
import "../theme"
import "../../../../../base/widget"

// The colour row: a swatch for the text and one for the background, the one being edited
// edged in green. A tap on a swatch opens the colour dialog for that colour; every colour
// picked there applies at once and is kept when the dialog closes.
Item {
    id: root
    objectName: "settingsColors"

    property QtObject viewModel
    property Item dialogLayer

    readonly property int colorType: viewModel ? viewModel.colorType : 0
    property Item _dialog: null

    height: 36

    function open(type) {
        if (!viewModel)
            return
        viewModel.updateColorType(type)
        if (_dialog || !dialogLayer)
            return
        _dialog = dialogComponent.createObject(dialogLayer)
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Repeater {
            model: [
                { label: "文字颜色", type: 0 },
                { label: "背景颜色", type: 1 }
            ]
            delegate: Row {
                required property var modelData
                spacing: 8

                ThemeCommonWidget {
                    id: label
                    anchors.verticalCenter: parent.verticalCenter
                    listenColor: AppThemeColors.AppThemeColor.color4
                    Text { text: modelData.label; color: label.color; font.pixelSize: 12 }
                }
                Rectangle {
                    objectName: modelData.type === 0 ? "textColorSwatch" : "bgColorSwatch"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    radius: 4
                    color: root.viewModel ? (modelData.type === 0 ? root.viewModel.currentTextColor
                                                                  : root.viewModel.currentBgColor) : "white"
                    border.width: root.colorType === modelData.type ? 2 : 1
                    border.color: root.colorType === modelData.type ? "#00B86F" : "#CCD4DB"
                    MouseArea { anchors.fill: parent; onClicked: root.open(modelData.type) }
                }
                Item { width: 8; height: 1 }
            }
        }
    }

    Component {
        id: dialogComponent

        // Over a transparent backdrop that a tap outside does not close.
        Item {
            id: dialog
            objectName: "colorDialog"
            anchors.fill: parent
            z: 200

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onWheel: wheel => wheel.accepted = true
            }

            DialogViewport { card: colorPanel }

            Rectangle {
                id: colorPanel
                objectName: "colorDialogPanel"
                anchors.centerIn: parent
                width: picker.width + 48
                height: titleRow.height + picker.height + 56
                radius: 8
                color: root.viewModel ? root.viewModel.dialogColor : "white"
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.08)

                MouseArea { anchors.fill: parent }

                Item {
                    id: titleRow
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
                    height: 24

                    ThemeCommonWidget {
                        id: titleColor
                        anchors.verticalCenter: parent.verticalCenter
                        listenColor: AppThemeColors.AppThemeColor.color4
                        Text {
                            objectName: "colorDialogTitle"
                            text: root.colorType === 0 ? "字体颜色" : "背景颜色"
                            color: titleColor.color
                            font.pixelSize: 16
                        }
                    }

                    // The close mark.
                    Item {
                        objectName: "colorDialogClose"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        width: 20
                        height: 20
                        Rectangle { anchors.centerIn: parent; width: 14; height: 1.5; rotation: 45; color: titleColor.color }
                        Rectangle { anchors.centerIn: parent; width: 14; height: 1.5; rotation: -45; color: titleColor.color }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                root._dialog = null
                                dialog.destroy()
                            }
                        }
                    }
                }

                ColorPicker {
                    id: picker
                    objectName: "colorDialogPicker"
                    anchors { top: titleRow.bottom; topMargin: 16; horizontalCenter: parent.horizontalCenter }
                    areaWidth: 260
                    // Taken once: the colours it reports must not come back as a new start.
                    Component.onCompleted: {
                        if (root.viewModel)
                            startColor = root.colorType === 0 ? root.viewModel.currentTextColor
                                                              : root.viewModel.currentBgColor
                    }
                    onChanged: color => {
                        if (!root.viewModel)
                            return
                        if (root.colorType === 0)
                            root.viewModel.updateTextColor(color)
                        else
                            root.viewModel.updateBgColor(color)
                    }
                }
            }
        }
    }
}
