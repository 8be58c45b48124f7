import QtQuick
import Quorvel.Theme
import "../../base/theme"
import "../../base/shortcut"
import "../../base/appearance"
import "../../base/feedback"

// Page 1 of the right sidebar: the title with the account, then the voice, theme, shortcut,
// reading and feedback sections in one scrolling column, with the font list over all of it.
ThemeContainer {
    id: root
    objectName: "settingsWidget"
    listenColor: AppThemeColors.AppThemeColor.color2
    // Sized by the sidebar, never by its content.
    implicitWidth: 222

    readonly property QtObject pageState: typeof pageContainer !== "undefined" ? pageContainer.pageState : null
    property QtObject viewModel: pageState ? pageState.viewModel("SettingsViewModel") : null
    property QtObject voiceViewModel: pageState ? pageState.viewModel("SettingsVoiceViewModel") : null
    property QtObject speechViewModel: pageState ? pageState.viewModel("SpeechViewModel") : null
    property QtObject appearanceViewModel: pageState ? pageState.viewModel("AppearanceViewModel") : null
    property QtObject userInfoViewModel: pageState ? pageState.viewModel("UserInfoViewModel") : null
    property QtObject shortcutViewModel: pageState ? pageState.viewModel("ShortcutViewModel") : null
    property Item dialogLayer: pageState ? pageState.overlayLayer : null

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        contentHeight: sections.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // The open font list holds the page still.
        interactive: !(root.appearanceViewModel && root.appearanceViewModel.showFontSelect)

        Column {
            id: sections
            width: flick.width

            Item {
                id: topRow
                objectName: "settingsTopRow"
                width: sections.width
                height: 56

                ThemeCommonWidget {
                    id: titleColor
                    anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                    listenColor: AppThemeColors.AppThemeColor.color3
                    Text { text: "设置"; color: titleColor.color; font.pixelSize: 18; font.weight: Font.DemiBold }
                }

                ThemeCommonWidget {
                    id: accountColor
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    listenColor: AppThemeColors.AppThemeColor.color4
                    readonly property bool signedIn: root.userInfoViewModel !== null && root.userInfoViewModel.hasUserInfo

                    Row {
                        spacing: 8
                        Text {
                            objectName: "settingsPhone"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: accountColor.signedIn
                            text: accountColor.signedIn && root.viewModel ? root.viewModel.maskPhone(root.userInfoViewModel.phone) : ""
                            textFormat: Text.PlainText
                            color: accountColor.color
                            font.pixelSize: 12
                        }
                        Rectangle {
                            id: accountButton
                            objectName: accountColor.signedIn ? "settingsLogout" : "settingsLogin"
                            width: accountText.implicitWidth + 20
                            height: 22
                            radius: 4
                            color: "transparent"
                            border.width: 1
                            border.color: accountColor.color
                            Text {
                                id: accountText
                                anchors.centerIn: parent
                                text: accountColor.signedIn ? "登出" : "登录"
                                color: accountColor.color
                                font.pixelSize: 12
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: {
                                    if (!root.viewModel)
                                        return
                                    if (accountColor.signedIn)
                                        root.viewModel.logout()
                                    else
                                        root.viewModel.login(accountButton)
                                }
                            }
                        }
                    }
                }
            }

            SettingsVoiceWidget {
                width: sections.width
                viewModel: root.voiceViewModel
                speechViewModel: root.speechViewModel
            }
            SettingsThemeWidget {
                width: sections.width
                viewModel: root.viewModel
                bookName: root.speechViewModel ? root.speechViewModel.bookName : ""
            }
            ShortcutWidget {
                objectName: "shortcutSection"
                width: sections.width
                viewModel: root.shortcutViewModel
            }
            SettingsAppearanceWidget {
                width: sections.width
                viewModel: root.appearanceViewModel
                dialogLayer: root.dialogLayer
            }
            SettingsFeedbackWidget {
                width: sections.width
                viewModel: root.viewModel
            }
        }
    }

    // The scroll bar's thumb, in the panel's colour for the theme.
    Rectangle {
        objectName: "settingsScrollThumb"
        anchors.right: parent.right
        anchors.rightMargin: 2
        width: 4
        radius: 2
        visible: flick.visibleArea.heightRatio < 1
        y: flick.visibleArea.yPosition * flick.height
        height: flick.visibleArea.heightRatio * flick.height
        color: root.viewModel ? root.viewModel.scrollBarColor : "#66BCBCBC"
    }

    SettingsFontSelectWidget {
        anchors.fill: parent
        viewModel: root.appearanceViewModel
    }
}
