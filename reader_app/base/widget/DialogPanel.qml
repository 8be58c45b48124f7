import QtQuick
import Quorvel.Theme
import "../../business/home/main/base/theme"

// The centred panel of the alert and edit dialogs: 400 wide, rounded, a light shadow, on the
// theme's dialog colour; clicks on it stay on it.
CustomMouseRegionWidget {
    id: root

    default property alias body: column.data
    readonly property color titleColor: titleSlot.color
    readonly property color contentColor: contentSlot.color

    anchors.centerIn: parent
    width: 400
    height: column.implicitHeight + 56

    ThemeCommonWidget { id: backgroundSlot; listenColor: AppThemeColors.AppThemeColor.color1 }
    ThemeCommonWidget { id: titleSlot; listenColor: AppThemeColors.AppThemeColor.color3 }
    ThemeCommonWidget { id: contentSlot; listenColor: AppThemeColors.AppThemeColor.color4 }

    Rectangle {
        x: -2; y: 0
        width: root.width + 4
        height: root.height + 4
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.06)
    }

    Rectangle {
        width: root.width
        height: root.height
        radius: 8
        color: backgroundSlot.color
    }

    Column {
        id: column
        y: 28
        x: 24
        width: root.width - 48
        spacing: 0
    }
}
