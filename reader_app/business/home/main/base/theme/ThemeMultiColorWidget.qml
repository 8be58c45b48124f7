import QtQuick
import Quorvel.Theme

// A view in the current theme's main and secondary text colours: `colors` holds color3 and
// color4, in this order.
Item {
    readonly property var colors: AppTheme.themeColors ? [AppTheme.themeColors[AppThemeColors.AppThemeColor.color3],
                                              AppTheme.themeColors[AppThemeColors.AppThemeColor.color4]] : []

    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
}
