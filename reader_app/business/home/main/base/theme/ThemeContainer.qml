import QtQuick
import Quorvel.Theme
import "../../../../../base/widget"

// Its content on one colour of the current theme; at each theme change the colour fades from
// the previous theme's to the new one's.
ColorAnimationWidget {
    id: root

    // An AppThemeColor slot.
    property int listenColor: AppThemeColors.AppThemeColor.color1

    function _fade() {
        // Once the previous palette has caught up both ends are equal and nothing visibly fades.
        if (AppTheme.themeColors)
            play(AppTheme.lastThemeColors[listenColor], AppTheme.themeColors[listenColor])
    }

    onListenColorChanged: _fade()
    Component.onCompleted: _fade()

    Connections {
        target: AppTheme
        function onChanged() { root._fade() }
    }
}
