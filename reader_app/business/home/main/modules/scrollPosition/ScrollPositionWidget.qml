import QtQuick

// The way back: while speech is on, to the spoken paragraph once the user has scrolled it away;
// otherwise to the paragraph where reading last stood.
Item {
    id: root
    objectName: "scrollPositionWidget"

    readonly property QtObject pageState: typeof pageContainer !== "undefined" && pageContainer
        ? pageContainer.pageState : null
    property QtObject readerViewModel: pageState ? pageState.viewModel("ReaderViewModel") : null
    property QtObject speechViewModel: pageState ? pageState.viewModel("SpeechViewModel") : null

    // Playing or loading.
    readonly property bool speaking: !!(speechViewModel && speechViewModel.playing)
    readonly property bool shown: !!readerViewModel
        && (speaking ? readerViewModel.isSpeechVisible === false : readerViewModel.isLastReadVisible === false)

    width: 80
    height: 48
    visible: shown
    enabled: shown

    function back() {
        const target = readerViewModel
        const name = speaking ? "scrollToSpeechingParagraph" : "scrollToLastReadParagraph"
        if (target && typeof target[name] === "function")
            target[name]()
    }

    Rectangle {
        anchors.fill: parent
        radius: 24
        color: Qt.rgba(0, 0, 0, 0.4)
    }

    Column {
        anchors.centerIn: parent

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "回到"
            color: "white"
            font.pixelSize: 12
        }
        Text {
            objectName: "scrollPositionTarget"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.speaking ? "正在听" : "上次阅读"
            color: "white"
            font.pixelSize: 12
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    // Takes the click for itself: the page beneath turns on clicks of its own.
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.back()
    }
}
