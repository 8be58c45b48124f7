import QtQuick
import "../../../../base/image"

// Play/pause: the pause sign while speech plays, the play sign otherwise.
Item {
    id: root
    objectName: "floatSpeakStatus"
    width: 24
    height: 24

    property QtObject floatViewModel
    readonly property QtObject speechViewModel: pageContainer.pageState
        ? pageContainer.pageState.viewModel("SpeechViewModel") : null
    readonly property bool playing: speechViewModel !== null && speechViewModel.stateName === "playing"

    EasyImage {
        anchors.fill: parent
        source: root.playing ? "assets/images/float_pause.png" : "assets/images/float_play.png"
        imageWidth: 24
        imageHeight: 24
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.floatViewModel) root.floatViewModel.onSpeakStatusClick()
    }
}
