import QtQuick
import "view"

// The mini window: transparent but for the bar at the window's bottom-right corner and the menu
// open above it. The window grows upwards for a menu, so every layer keeps its distance to the
// bottom-right corner.
Item {
    id: page
    objectName: "homeFloatPage"

    readonly property QtObject pageState: pageContainer.pageState
    readonly property QtObject floatViewModel: pageState ? pageState.viewModel("FloatViewModel") : null
    readonly property string menuAction: floatViewModel ? floatViewModel.menuAction : "none"

    Component.onCompleted: {
        if (pageState)
            pageState.overlayLayer = page
    }

    // Hidden for the moments around each size change, so no half-sized frame shows.
    Item {
        objectName: "floatContent"
        anchors.fill: parent
        visible: !(page.floatViewModel && page.floatViewModel.contentHidden)

        FloatBarWidget {
            anchors { right: parent.right; bottom: parent.bottom }
            floatViewModel: page.floatViewModel
        }

        FloatSpeakRateWidget {
            anchors { right: parent.right; bottom: parent.bottom; rightMargin: 140; bottomMargin: 35 }
            visible: page.menuAction === "speed"
            floatViewModel: page.floatViewModel
        }

        FloatSpeakerListWidget {
            anchors { right: parent.right; bottom: parent.bottom; rightMargin: 55; bottomMargin: 35 }
            visible: page.menuAction === "speaker"
            floatViewModel: page.floatViewModel
        }

        FloatSleepTipWidget {
            anchors { right: parent.right; bottom: parent.bottom; bottomMargin: 56 }
            visible: page.menuAction === "sleep"
            floatViewModel: page.floatViewModel
        }
    }
}
