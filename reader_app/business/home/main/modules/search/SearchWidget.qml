import QtQuick
import Quorvel.Theme
import Quorvel.Widgets
import "../../base/theme"
import "../../../../../base/widget"
import "../../../../../base/image"

// Page 2 of the right sidebar: the search field over the result list.
ThemeContainer {
    id: root
    objectName: "searchWidget"
    listenColor: AppThemeColors.AppThemeColor.color2

    property QtObject viewModel
    // False while the sidebar shows another page or closes.
    property bool shown: true

    function themeColor(slot) {
        return AppTheme.themeColors ? AppTheme.themeColors[slot] : "#000000"
    }

    Connections {
        target: root.viewModel
        function onFieldCleared() {
            if (field.editor.text !== "")
                field.editor.text = ""
        }
    }

    Rectangle {
        id: bar
        objectName: "searchBar"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        height: 32
        radius: 6
        color: root.themeColor(AppThemeColors.AppThemeColor.color6)

        ThemeImageWidget {
            id: icon
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            imageName: "assets/images/themeImage/search_icon.png"
            themeStyles: [AppThemeStyles.AppThemeStyle.dark]
            width: 18
            height: 18

            EasyImage {
                anchors.fill: parent
                source: icon.assetName
                imageWidth: 18
                imageHeight: 18
            }
        }

        SimpleTextField {
            id: field
            objectName: "searchField"
            anchors { left: icon.right; leftMargin: 6; right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            hintText: "搜索本书内容"
            // The hint is faint; what the user types reads as text.
            hintColor: root.themeColor(AppThemeColors.AppThemeColor.color7)
            textColor: root.themeColor(AppThemeColors.AppThemeColor.color4)
            fontSize: 14
            shown: root.shown
            focusOnOpen: true
            onChanged: text => { if (root.viewModel) root.viewModel.onTextChanged(text) }
            onEditingComplete: { if (root.viewModel) root.viewModel.onEditingComplete() }
        }
    }

    Rectangle {
        id: separator
        anchors { left: parent.left; right: parent.right; top: bar.bottom; topMargin: 12 }
        height: 1
        color: root.themeColor(AppThemeColors.AppThemeColor.color5)
    }

    SearchResultWidget {
        anchors { left: parent.left; right: parent.right; top: separator.bottom; bottom: parent.bottom }
        viewModel: root.viewModel
    }
}
