import QtQuick
import QtQuick.Layouts
import Quorvel.Theme
import Quorvel.Widgets
import "../../base/theme"
import "../../../../../base/widget"
import "../chapter"
import "../search"
import "../settings"

// The panel at the right edge of the main page. It opens and closes by growing and shrinking
// its width; the page it closes stays drawn meanwhile. All three pages stay alive, so their
// state survives closing and switching. Its left edge drags to resize it.
Item {
    id: root
    objectName: "rightSidebar"

    readonly property QtObject pageState: typeof pageContainer !== "undefined" ? pageContainer.pageState : null
    property QtObject viewModel: pageState ? pageState.viewModel("RightSidebarViewModel") : null
    property QtObject chapterViewModel: pageState ? pageState.viewModel("ChapterViewModel") : null
    property QtObject searchViewModel: pageState ? pageState.viewModel("SearchViewModel") : null

    readonly property int showIndex: viewModel ? viewModel.showIndex : -1
    readonly property int drawnIndex: showIndex >= 0 ? showIndex : (viewModel ? viewModel.lastShowIndex : 0)
    readonly property real panelWidth: viewModel ? viewModel.sideBarWidth : 222
    // 0 collapsed, 1 open.
    readonly property real openFactor: opening.value

    implicitWidth: panelWidth * openFactor
    clip: true

    // Switched from one page to another while open: nothing slides, the page is up at once.
    onShowIndexChanged: {
        if (showIndex >= 0 && viewModel && opening.controller.status === CustomAnimationController.Status.completed)
            viewModel.slideEnded()
    }

    CustomAnimation {
        id: opening
        duration: 250
        runningType: root.showIndex >= 0 ? CustomAnimationRunningTypes.CustomAnimationRunningType.play
                                         : CustomAnimationRunningTypes.CustomAnimationRunningType.playReverse
        // Ease-in-out opening, ease-out closing.
        curve: root.showIndex >= 0 ? 2 : 1
        onComplete: if (root.viewModel) root.viewModel.slideEnded()
    }

    ThemeContainer {
        id: body
        objectName: "rightSidebarBody"
        listenColor: AppThemeColors.AppThemeColor.color2
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: root.panelWidth

        // A tap that no control inside takes closes the settings page's font list.
        TapHandler {
            onTapped: if (root.viewModel) root.viewModel.hiddenFontSelectWidget()
        }

        StackLayout {
            id: pages
            objectName: "rightSidebarPages"
            anchors.fill: parent
            currentIndex: root.drawnIndex

            ChapterWidget {
                viewModel: root.chapterViewModel
            }
            SettingsWidget {}
            SearchWidget {
                viewModel: root.searchViewModel
                shown: root.showIndex === 2
            }
        }

        CustomMouseRegionWidget {
            id: resizeStrip
            objectName: "rightSidebarResizeStrip"
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: 12
            cursor: Qt.SizeHorCursor
            // Window coordinates: the strip itself moves while the width changes.
            onHorizontalDragDown: position => { if (root.viewModel) root.viewModel.dragStart(position.x) }
            onHorizontalDragUpdate: (position, delta) => { if (root.viewModel) root.viewModel.dragUpdate(position.x) }
            onHorizontalDragEnd: velocity => { if (root.viewModel) root.viewModel.dragEnd() }
        }
    }
}
