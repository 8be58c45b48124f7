import QtQuick
import "../../../../../base/image"

// The title-bar button of the chapter panel.
Item {
    id: root
    objectName: "chapterButton"
    width: 24
    height: 24

    readonly property QtObject pageState: typeof pageContainer !== "undefined" ? pageContainer.pageState : null
    property QtObject viewModel: pageState ? pageState.viewModel("ChapterViewModel") : null
    property QtObject sidebarViewModel: pageState ? pageState.viewModel("RightSidebarViewModel") : null
    readonly property bool selected: sidebarViewModel !== null && sidebarViewModel.showIndex === 0

    EasyImage {
        objectName: "chapterButtonImage"
        anchors.fill: parent
        source: root.selected ? "assets/images/chapter_sel.png" : "assets/images/chapter_nor.png"
        imageWidth: 24
        imageHeight: 24
    }

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: {
            if (root.viewModel)
                root.viewModel.showOrHide()
            if (root.sidebarViewModel)
                root.sidebarViewModel.trackTitleButton(0)
        }
    }
}
