import QtQuick
import "../../../../../base/image"

// The title-bar button of the search panel.
Item {
    id: root
    objectName: "searchButton"
    width: 24
    height: 24

    readonly property QtObject pageState: typeof pageContainer !== "undefined" ? pageContainer.pageState : null
    property QtObject viewModel: pageState ? pageState.viewModel("SearchViewModel") : null
    property QtObject sidebarViewModel: pageState ? pageState.viewModel("RightSidebarViewModel") : null
    readonly property bool selected: sidebarViewModel !== null && sidebarViewModel.showIndex === 2

    EasyImage {
        objectName: "searchButtonImage"
        anchors.fill: parent
        source: root.selected ? "assets/images/search_sel.png" : "assets/images/search_nor.png"
        imageWidth: 24
        imageHeight: 24
    }

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: if (root.viewModel) root.viewModel.onSearchButtonClicked()
    }
}
