import QtQuick
import Quorvel.Theme
import "../../base/theme"
import "../../base/shortcut"

// Page 1 of the right sidebar: the settings sections, one under the other, scrolling.
ThemeContainer {
    id: root
    objectName: "settingsWidget"
    listenColor: AppThemeColors.AppThemeColor.color2

    property QtObject shortcutViewModel

    Flickable {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        contentHeight: sections.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: sections
            width: parent.width

            ShortcutWidget {
                objectName: "shortcutSection"
                width: sections.width
                viewModel: root.shortcutViewModel
            }
        }
    }
}
