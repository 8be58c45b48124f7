import QtQuick
import "../../../../base/image"

// The current voice's picture in a green disc.
Rectangle {
    id: root
    objectName: "floatSpeakerAvatar"
    width: 48
    height: 48
    radius: 24
    color: "#00B86F"

    readonly property QtObject speechViewModel: pageContainer.pageState
        ? pageContainer.pageState.viewModel("SpeechViewModel") : null

    EasyImage {
        anchors.centerIn: parent
        width: 44
        height: 44
        imageWidth: 44
        imageHeight: 44
        borderRadius: 22
        source: root.speechViewModel ? root.speechViewModel.speakerImage : ""
    }
}
