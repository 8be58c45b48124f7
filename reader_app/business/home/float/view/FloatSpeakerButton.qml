import QtQuick

// The current voice's name: opens and closes the voice list; green while it is open.
Item {
    id: root
    objectName: "floatSpeakerButton"
    height: 48

    property QtObject floatViewModel
    readonly property QtObject speechViewModel: pageContainer.pageState
        ? pageContainer.pageState.viewModel("SpeechViewModel") : null
    readonly property bool selected: floatViewModel !== null && floatViewModel.menuAction === "speaker"

    Text {
        objectName: "floatSpeakerName"
        anchors.fill: parent
        text: root.speechViewModel ? root.speechViewModel.speakerName : ""
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        color: root.selected ? "#00B86F" : "#999999"
        font.pixelSize: 13
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.floatViewModel) root.floatViewModel.toggleMenu("speaker")
    }
}
