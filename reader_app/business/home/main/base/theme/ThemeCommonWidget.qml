import QtQuick
import Quorvel.Theme

// A view in one colour of the current theme: its content binds to `color` (as `parent.color`),
// which follows every theme change.
Item {
    id: root

    // An AppThemeColor slot.
    property int listenColor: AppThemeColors.AppThemeColor.color1
    readonly property color color: AppTheme.themeColors ? AppTheme.themeColors[listenColor] : "transparent"

    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
}
