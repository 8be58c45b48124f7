import QtQuick
import Quorvel.Theme
import "../theme"
import "../../../../../base/image"

// The "快捷键" section of the settings panel: one row per shortcut with its key box. A tap on a
// box records the next key combination for that row.
Column {
    id: root

    // The application's ShortcutViewModel.
    property var viewModel

    readonly property var _rows: viewModel ? viewModel.rows : []

    width: 300
    spacing: 0

    ThemeCommonWidget {
        listenColor: AppThemeColors.AppThemeColor.color5
        width: root.width
        height: 1
        Rectangle { anchors.fill: parent; color: parent.color }
    }

    Item {
        width: root.width
        height: 44

        ThemeCommonWidget {
            anchors.verticalCenter: parent.verticalCenter
            listenColor: AppThemeColors.AppThemeColor.color3
            Text {
                text: "快捷键"
                color: parent.color
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }

        Item {
            objectName: "shortcutReset"
            width: 20
            height: 20
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter

            EasyImage {
                anchors.fill: parent
                source: resetArea.containsMouse ? "assets/images/settings_reset_icon_hover.png"
                                                : "assets/images/settings_reset_icon.png"
                imageWidth: 20
                imageHeight: 20
            }
            MouseArea {
                id: resetArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: if (root.viewModel) root.viewModel.reset()
            }
        }
    }

    // Every row is made at once: the table is short and the panel scrolls as a whole.
    Column {
        objectName: "shortcutList"
        width: root.width
        height: 36 * rowRepeater.count + 7

        Repeater {
            id: rowRepeater
            model: root._rows

            delegate: Item {
                id: row
                required property int index
                required property var modelData
                readonly property bool recording: modelData.recording

                width: root.width
                height: 36

                ThemeCommonWidget {
                    anchors.verticalCenter: parent.verticalCenter
                    listenColor: AppThemeColors.AppThemeColor.color4
                    Text {
                        text: row.modelData.name
                        color: parent.color
                        font.pixelSize: 12
                    }
                }

                Rectangle {
                    objectName: "keyBox" + row.index
                    readonly property string shownText: row.recording && !row.modelData.hasEdited
                                                        ? "请按键" : row.modelData.text
                    width: 88
                    height: 24
                    radius: 4
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    color: "transparent"
                    border.width: 0.5
                    border.color: row.recording ? "#FF00B86F" : "#FFCCD4DB"

                    ThemeCommonWidget {
                        anchors { fill: parent; leftMargin: 4; rightMargin: 4 }
                        listenColor: AppThemeColors.AppThemeColor.color4
                        // A long combination ("Shift+Control+K") shrinks to fit the box.
                        Text {
                            objectName: "keyText"
                            anchors.fill: parent
                            text: parent.parent.shownText
                            textFormat: Text.PlainText
                            color: parent.color
                            font.pixelSize: 12
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 8
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: if (root.viewModel) root.viewModel.startEditingSoon(row.index)
                    }
                }
            }
        }
    }
}
