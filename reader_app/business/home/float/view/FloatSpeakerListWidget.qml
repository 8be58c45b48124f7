import QtQuick
import "../../../../base/image"

// The voice list: every voice of the speech controller, the current one marked, and "更多声音"
// last; at most five rows show, the rest scroll.
Item {
    id: root
    objectName: "floatSpeakerList"

    property QtObject floatViewModel
    readonly property QtObject speechViewModel: pageContainer.pageState
        ? pageContainer.pageState.viewModel("SpeechViewModel") : null
    readonly property var speakers: speechViewModel ? speechViewModel.speakerItems : []
    readonly property string currentName: speechViewModel ? speechViewModel.speakerName : ""
    readonly property int rows: speakers.length + 1

    width: 120
    height: Math.min(rows, 5) * 24 + 8

    EasyImage {
        anchors.fill: parent
        source: "assets/images/voice_choice_bg.png"
        imageWidth: root.width
        imageHeight: root.height
        fit: Image.Stretch
    }

    ListView {
        id: list
        objectName: "floatSpeakerListView"
        x: 0
        y: 5
        width: parent.width
        height: parent.height - 10
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.rows

        delegate: Item {
            id: row
            required property int index
            readonly property bool more: index === root.speakers.length
            readonly property var speaker: more ? null : root.speakers[index]
            readonly property bool current: !more && speaker.name === root.currentName && root.currentName !== ""
            objectName: more ? "floatMoreVoices" : "floatSpeakerRow"
            width: list.width
            height: 24

            Text {
                anchors { left: parent.left; leftMargin: 10; right: mark.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
                text: row.more ? "更多声音" : row.speaker.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: row.current ? "#00B86F" : row.more ? "#666666" : "#999999"
                font.pixelSize: 12
            }

            EasyImage {
                id: mark
                anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                width: row.more ? 8 : 12
                height: 12
                imageWidth: width
                imageHeight: 12
                visible: row.more || row.current
                source: row.more ? "assets/images/voice_more_arrow.png" : "assets/images/voice_check.png"
            }

            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 8; rightMargin: 8 }
                height: 1
                color: "#F0F2F5"
                visible: !row.more
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    if (!root.floatViewModel)
                        return
                    if (row.more)
                        root.floatViewModel.onMoreVoicesClick()
                    else
                        root.floatViewModel.onSpeakerClick(row.index)
                }
            }
        }
    }

    // Shows that the list goes on below; clicks pass through it.
    Rectangle {
        x: 0
        y: 103
        width: parent.width
        height: Math.max(0, parent.height - 103 - 4)
        visible: root.rows > 5
        enabled: false
        gradient: Gradient {
            GradientStop { position: 0; color: "#00FFFFFF" }
            GradientStop { position: 1; color: "#FFFFFFFF" }
        }
    }
}
