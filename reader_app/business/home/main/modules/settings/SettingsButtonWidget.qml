import QtQuick
import "../../../../../base/image"

// The title-bar button of the settings page. Each tap toggles the page, asks for the guide and
// is tracked with the sidebar's state after the toggle.
Item {
    id: root
    objectName: "settingsButton"
    width: 24
    height: 24

    readonly property QtObject pageState: typeof pageContainer !== "undefined" ? pageContainer.pageState : null
    property QtObject viewModel: pageState ? pageState.viewModel("SettingsViewModel") : null
    property QtObject sidebarViewModel: pageState ? pageState.viewModel("RightSidebarViewModel") : null
    readonly property bool selected: sidebarViewModel !== null && sidebarViewModel.showIndex === 1

    EasyImage {
        objectName: "settingsButtonImage"
        anchors.fill: parent
        source: root.selected ? "assets/images/settings_sel.png" : "assets/images/settings_nor.png"
        imageWidth: 24
        imageHeight: 24
    }

    // Takes the press, so the title bar under it never starts a window drag.
    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (!root.viewModel)
                return
            root.viewModel.showOrHide()
            root.viewModel.showGuide()
            if (root.sidebarViewModel)
                root.sidebarViewModel.trackTitleButton(1)
        }
    }
}
