import QtQuick
import Quorvel.Theme

// A theme-specific image: `assetName` is the variant of `imageName` for the current theme when
// that theme is one of `themeStyles`, else `imageName`; the content shows it (as
// `parent.assetName`).
Item {
    id: root

    // An asset path ending in ".png".
    property string imageName
    // AppThemeStyle values that have their own variant.
    property var themeStyles: []
    readonly property string assetName: AppTheme.themeColors
        ? AppTheme.themeImageName(imageName, themeStyles, AppTheme.appThemeStyle) : imageName

    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
}
