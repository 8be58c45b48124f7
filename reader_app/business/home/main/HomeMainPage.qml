import QtQuick
import Quorvel.Theme
import "base/theme"
import "../../../base/widget"
import "titleBar"
import "welcome"
import "guide"
import "modules/chapter"
import "modules/rightSidebar"
import "modules/reader/view"
import "modules/scrollPosition"
import "modules/settings"
import "modules/speech/view"

// The main page's frame: the title bar on top; below it the reading area and the right sidebar
// side by side; over everything the layer for the guide, dialogs and toasts.
Item {
    id: page
    objectName: "homeMainPage"

    readonly property QtObject pageState: pageContainer.pageState
    readonly property int titleBarHeight: 52

    readonly property QtObject appearance: pageState ? pageState.viewModel("AppearanceViewModel") : null

    Component.onCompleted: {
        if (pageState)
            pageState.overlayLayer = overlayLayer
    }

    // A drag that no control inside the page takes moves the window.
    DragHandler {
        target: null
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
        onActiveChanged: {
            if (active)
                pageContainer.startWindowDrag()
        }
    }

    ThemeContainer {
        id: surface
        anchors.fill: parent
        listenColor: AppThemeColors.AppThemeColor.color1
    }

    TitleBarWidget {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: page.titleBarHeight
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }

        // The reader's background, fading from the previous one at each change.
        ColorAnimationWidget {
            id: readingArea
            objectName: "readingArea"
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: rightSidebar.left }

            function fade() {
                if (page.appearance)
                    play(page.appearance.lastBgColor, page.appearance.currentBgColor)
            }

            Component.onCompleted: fade()

            Connections {
                target: page.appearance
                function onChanged() { readingArea.fade() }
            }

            ReaderWidget {
                anchors.fill: parent
            }

            // Above the reader, so it sees a press before the reader's list takes it (a handler
            // of this area itself never would); it only watches, so the reader's own clicks
            // still work.
            Item {
                anchors.fill: parent
                PointHandler {
                    objectName: "readingAreaRelease"
                    onActiveChanged: {
                        if (!active && page.pageState)
                            page.pageState.onReadingAreaReleased()
                    }
                }
            }

            // Over the book while none is read or one is loading.
            WelcomeWidget {
                anchors.fill: parent
            }
        }

        // Beside the reading area, not in it: its content decides the area's implicit size.
        ScrollPositionWidget {
            anchors { right: readingArea.right; bottom: readingArea.bottom; rightMargin: 88; bottomMargin: 20 }
        }

        // Over the reader and the welcome page (without a book it leads to the import); beside
        // the reading area for the same reason as the button above.
        FloatSpeechWidget {
            anchors { right: readingArea.right; bottom: readingArea.bottom; rightMargin: 20; bottomMargin: 20 }
        }

        // Takes the width its panel asks for; none while it holds nothing.
        ThemeContainer {
            id: rightSidebar
            objectName: "rightSidebarSlot"
            anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
            width: sidebarWidget.implicitWidth
            listenColor: AppThemeColors.AppThemeColor.color2

            RightSidebarWidget {
                id: sidebarWidget
                height: rightSidebar.height
            }
        }
    }

    // Over everything the page shows, title bar included; dialogs still open above it.
    GuideWidget {
        anchors.fill: parent
        z: 50
        closeButton: titleBar.closeButton
    }

    // The first tap on the settings button points at the page it opened.
    SettingsGuideWidget {
        readonly property QtObject settings: page.pageState ? page.pageState.viewModel("SettingsViewModel") : null
        anchors.fill: parent
        z: 60
        visible: settings !== null && settings.guideShown
        sidebarWidth: settings ? settings.guideSidebarWidth : 0
        windowHeight: settings ? settings.guideWindowHeight : height
        onClose: if (settings) settings.closeGuide()
    }

    Item {
        id: overlayLayer
        objectName: "overlayLayer"
        anchors.fill: parent
        z: 100
    }
}
