import QtQuick
import Quorvel.Theme
import "../theme"
import "../../../../../base/image"

// The "阅读" section: the reset mark, the double-page switch, the colours, the four sliders and
// the font row. It keeps no state: everything is AppearanceViewModel's.
Column {
    id: root
    objectName: "settingsAppearanceSection"

    property QtObject viewModel
    // Where the colour dialog opens.
    property Item dialogLayer

    SettingsSectionHeader {
        width: root.width
        title: "阅读"

        Item {
            objectName: "appearanceReset"
            width: 20
            height: 44
            EasyImage {
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                source: resetHover.hovered ? "assets/images/settings_reset_icon_hover.png"
                                           : "assets/images/settings_reset_icon.png"
                imageWidth: 20
                imageHeight: 20
            }
            HoverHandler { id: resetHover; cursorShape: Qt.PointingHandCursor }
            MouseArea { anchors.fill: parent; onClicked: if (root.viewModel) root.viewModel.reset() }
        }
    }

    SettingsDoubleModeWidget { width: root.width; viewModel: root.viewModel }
    SettingsColorWidget { width: root.width; viewModel: root.viewModel; dialogLayer: root.dialogLayer }
    SettingsSizeWidget { width: root.width; viewModel: root.viewModel }

    Item {
        width: root.width
        height: 44

        ThemeCommonWidget {
            id: fontLabel
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            listenColor: AppThemeColors.AppThemeColor.color4
            Text { text: "字体"; color: fontLabel.color; font.pixelSize: 12 }
        }

        Rectangle {
            id: fontBox
            objectName: "fontBox"
            anchors { left: parent.left; leftMargin: 48; right: parent.right; verticalCenter: parent.verticalCenter }
            height: 28
            radius: 4
            color: "transparent"
            border.width: 1
            border.color: "#CCD4DB"

            Text {
                objectName: "currentFont"
                anchors { left: parent.left; leftMargin: 8; right: arrow.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
                text: root.viewModel ? root.viewModel.currentShowFont : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: fontLabel.color
                font.pixelSize: 12
            }
            // A small downward arrow.
            Item {
                id: arrow
                anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                width: 8
                height: 5
                Rectangle { x: -1; y: 1.5; width: 5.5; height: 1.5; rotation: 45; color: fontLabel.color }
                Rectangle { x: 3.5; y: 1.5; width: 5.5; height: 1.5; rotation: -45; color: fontLabel.color }
            }
            MouseArea { anchors.fill: parent; onClicked: if (root.viewModel) root.viewModel.showFontSelectWidget(true) }
        }
    }
}
