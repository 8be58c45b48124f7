import QtQuick
import Quorvel.Theme
import "../theme"

// The "意见反馈" section: one bordered button that opens the feedback dialog.
Column {
    id: root
    objectName: "settingsFeedbackSection"

    property QtObject viewModel

    SettingsSectionHeader { width: root.width; title: "意见反馈" }

    ThemeCommonWidget {
        id: label
        listenColor: AppThemeColors.AppThemeColor.color4
        width: button.width
        height: button.height + 16

        Rectangle {
            id: button
            objectName: "feedbackButton"
            width: text.implicitWidth + 24
            height: 24
            radius: 4
            color: "transparent"
            border.width: 1
            border.color: label.color

            Text {
                id: text
                anchors.centerIn: parent
                text: "反馈"
                color: label.color
                font.pixelSize: 12
            }
            MouseArea { anchors.fill: parent; onClicked: if (root.viewModel) root.viewModel.feedback(button) }
        }
    }
}
