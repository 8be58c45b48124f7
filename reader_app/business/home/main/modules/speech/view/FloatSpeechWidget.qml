import QtQuick
import "../../../../../../base/widget"

// The round speech button over the reader: idle, loading or playing at a glance; a tap starts,
// pauses or resumes speech. Three layers: the start animation, the turning loading sign and the
// looping playing animation.
Item {
    id: root
    objectName: "floatSpeechWidget"

    readonly property QtObject pageState: typeof pageContainer !== "undefined" && pageContainer
        ? pageContainer.pageState : null
    property QtObject speechViewModel: pageState ? pageState.viewModel("SpeechViewModel") : null

    readonly property string stateName: speechViewModel ? speechViewModel.stateName : "stopped"
    readonly property bool active: stateName === "playing" || stateName === "loading"
    readonly property bool loading: stateName === "loading"
    readonly property bool playingShown: stateName === "playing"
        && !!(speechViewModel && speechViewModel.speechButtonCompleteState)

    width: 48
    height: 48

    FrameAnimationImage {
        id: startAnimation
        objectName: "speechStartAnimation"
        anchors.fill: parent
        frames: root.speechViewModel ? root.speechViewModel.buttonFrames : []
        frameWidth: 48
        frameHeight: 48
        interval: 30
        loop: false
        playing: root.active
        onAnimationEnd: function(forward) {
            if (root.speechViewModel)
                root.speechViewModel.speechButtonAnimationEnded(forward)
        }
    }

    Image {
        id: loadingSign
        objectName: "speechLoadingSign"
        anchors.fill: parent
        source: Qt.resolvedUrl("../../../../../../assets/images/speech_loading.png")
        visible: root.loading
        transformOrigin: Item.Center

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1500
            loops: Animation.Infinite
            running: loadingSign.visible
        }
    }

    // Made anew each time it shows, so the loop starts at its first frame.
    Loader {
        objectName: "speechPlayingLoader"
        anchors.fill: parent
        active: root.playingShown
        sourceComponent: FrameAnimationImage {
            objectName: "speechPlayingAnimation"
            frames: root.speechViewModel ? root.speechViewModel.playingFrames : []
            frameWidth: 48
            frameHeight: 48
            interval: 50
            loop: true
            playing: true
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    // Takes the click for itself: the page beneath turns on clicks of its own.
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: {
            if (root.speechViewModel)
                root.speechViewModel.onFloatButtonClick()
        }
    }
}
