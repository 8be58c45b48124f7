import QtQuick
import Quorvel.Theme
import "../../../../../base/image"

// The "主题" section: the four themes as round swatches, the current one checked. A tap tracks
// the choice and applies the theme, also when it is the current one.
Column {
    id: root
    objectName: "settingsThemeSection"

    // SettingsViewModel, and the name of the open book for tracking.
    property QtObject viewModel
    property string bookName

    SettingsSectionHeader { width: root.width; title: "主题" }

    Row {
        id: swatches
        width: root.width
        readonly property int count: AppTheme.themeItemNames.length
        spacing: count > 1 ? (width - count * 44) / (count - 1) : 0

        Repeater {
            model: AppTheme.themeItemNames
            delegate: Item {
                required property int index
                required property string modelData
                objectName: "themeItem" + index
                width: 44
                height: 60

                Rectangle {
                    objectName: "themeSwatch"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 28
                    height: 28
                    radius: 14
                    color: AppTheme.themeItemColors[index]
                    border.width: 1
                    border.color: AppTheme.themeItemBorderColors[index]

                    EasyImage {
                        objectName: "themeSelected"
                        anchors.fill: parent
                        visible: AppTheme.appThemeStyle === index
                        source: "assets/images/settings_theme_select.png"
                        imageWidth: 28
                        imageHeight: 28
                    }
                }

                ThemeCommonWidget {
                    anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 8 }
                    listenColor: AppThemeColors.AppThemeColor.color4
                    Text {
                        text: modelData
                        color: parent.color
                        font.pixelSize: 12
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: if (root.viewModel) root.viewModel.chooseTheme(index, root.bookName)
                }
            }
        }
    }
}
