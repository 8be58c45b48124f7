import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Widgets
import "../../../base/widget"
import "../../../base/image"
import "../../userCenter/banner"

// The voice list: a modal white card with the voices by row, their demos and the first-time
// guide over it. Its close icon is the only way out.
Item {
    id: root
    objectName: "voiceListDialog"
    anchors.fill: parent

    property QtObject handle
    property QtObject viewModel   // VoiceListDialogViewModel

    readonly property color accent: "#00B86F"
    readonly property var rows: viewModel ? viewModel.categoryItems : []
    readonly property string selectedId: viewModel && viewModel.hasSelectedVoice ? viewModel.selectedVoiceId : ""
    readonly property bool hasSelection: viewModel ? viewModel.hasSelectedVoice : false
    readonly property string playingId: viewModel ? viewModel.playingDemoVoiceId : ""
    readonly property bool playing: viewModel ? viewModel.isPlayingDemo : false

    function isSelected(id) { return hasSelection && id === selectedId }
    function isPlaying(id) { return playing && id === playingId }

    // The barrier: transparent, and a click on it does nothing.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    DialogViewport { card: card }

    Item {
        id: card
        objectName: "voiceListCard"
        anchors.centerIn: parent
        width: 632
        height: 500

        Rectangle {
            x: -2; y: 0
            width: card.width + 4
            height: card.height + 4
            radius: 10
            color: Qt.rgba(0, 0, 0, 0.08)
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "#FFFFFF"
        }
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        // The grey strip, rounded at the top only.
        Rectangle {
            width: parent.width
            height: 32
            radius: 8
            color: "#F2F3F5"
            Rectangle { y: 16; width: parent.width; height: 16; color: parent.color }
        }

        EasyImage {
            objectName: "voiceListClose"
            x: 8; y: 8
            width: 16; height: 16
            source: "assets/images/voice_list_close.png"
            imageWidth: 16
            imageHeight: 16
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                cursorShape: Qt.PointingHandCursor
                onClicked: root.handle.close()
            }
        }

        Flickable {
            id: column
            objectName: "voiceListColumn"
            y: 56
            width: parent.width
            // Short of the rounded bottom corners, which nothing may cover.
            height: parent.height - y - 8
            contentWidth: width
            contentHeight: rowsColumn.height + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: rowsColumn
                width: column.width

                // The banner row of the user centre.
                Item {
                    objectName: "voiceListBannerSlot"
                    width: parent.width
                    height: banners.height
                    BannerWidget {
                        id: banners
                        x: 20
                        width: parent.width - 40
                    }
                }

                Repeater {
                    model: root.rows
                    delegate: Column {
                        id: rowView
                        required property int index
                        required property var modelData
                        readonly property bool mine: modelData.isMine
                        objectName: "voiceRow" + index
                        width: rowsColumn.width
                        visible: modelData.voices.length > 0
                        topPadding: 10

                        Text {
                            objectName: "voiceRowTitle"
                            x: 20
                            height: 20
                            text: rowView.modelData.title
                            textFormat: Text.PlainText
                            color: "#323A41"
                            font.pixelSize: 15
                            font.bold: true
                            verticalAlignment: Text.AlignVCenter
                        }
                        Item { width: 1; height: 8 }

                        Item {
                            width: rowView.width
                            height: line.height

                            ListView {
                                id: line
                                objectName: "voiceLine" + rowView.index
                                readonly property real firstX: originX - leftMargin
                                readonly property real lastX: originX + contentWidth + rightMargin - width
                                width: parent.width
                                height: rowView.mine ? 56 : 124
                                orientation: ListView.Horizontal
                                spacing: 16
                                leftMargin: 20
                                rightMargin: 20
                                clip: true
                                boundsBehavior: Flickable.StopAtBounds
                                model: rowView.modelData.voices
                                delegate: Loader {
                                    required property int index
                                    required property var modelData
                                    readonly property int row: rowView.index
                                    sourceComponent: rowView.mine ? compactItem : cardItem
                                }
                                // Under the row, in the gap before the next one: there is more to see.
                                ScrollBar.horizontal: ScrollBar {
                                    id: bar
                                    objectName: "voiceLineBar"
                                    parent: line.parent
                                    x: 20
                                    y: line.height + 1
                                    width: line.width - 40
                                    padding: 1
                                    visible: line.lastX > line.firstX
                                    policy: ScrollBar.AlwaysOn
                                    contentItem: Rectangle {
                                        implicitHeight: 6
                                        radius: 3
                                        color: bar.pressed || bar.hovered ? "#9AA3AA" : "#C9CED3"
                                    }
                                }
                            }

                            // A wheel moves the row sideways, an ordinary vertical one too, one card a
                            // notch; at the row's ends it scrolls the list.
                            MouseArea {
                                objectName: "voiceLineWheel"
                                anchors.fill: line
                                acceptedButtons: Qt.NoButton
                                onWheel: wheel => {
                                    const to = ScrollGeometry.wheelScrolled(true, line.contentX, line.firstX, line.lastX,
                                                                            wheel.angleDelta, wheel.pixelDelta,
                                                                            136 + line.spacing)
                                    wheel.accepted = to !== line.contentX
                                    line.contentX = to
                                }
                            }
                        }
                    }
                }
            }
        }

        // The bottom edge fades out; clicks pass through.
        Rectangle {
            x: 0
            width: parent.width
            y: parent.height - 8 - height
            height: 40
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
                GradientStop { position: 1; color: "#FFFFFF" }
            }
        }

        VoiceListGuide {
            objectName: "voiceListGuide"
            anchors.fill: parent
            visible: root.viewModel ? root.viewModel.guideVisible : false
            onListen: root.viewModel.guideListen()
            onClose: root.viewModel.guideClose()
        }
    }

    // The check mark of the selected voice, in the top-right corner of its item.
    component CheckMark: EasyImage {
        objectName: "voiceCheck"
        anchors { right: parent.right; top: parent.top }
        width: 12; height: 12
        source: "assets/images/voice_check.png"
        imageWidth: 12
        imageHeight: 12
    }

    Component {
        id: compactItem
        Rectangle {
            readonly property var voice: parent ? parent.modelData : ({})
            readonly property int row: parent ? parent.row : 0
            readonly property int voiceIndex: parent ? parent.index : 0
            readonly property bool selected: root.isSelected(voice.id)
            objectName: "voiceCompact"
            width: 136
            height: 56
            radius: 8
            color: "#F5F6F7"
            border.width: selected ? 1 : 0
            border.color: root.accent

            EasyImage {
                objectName: "voiceImage"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 48; height: 48
                source: voice.image
                imageWidth: 48
                imageHeight: 48
                borderRadius: 24
                fit: Image.PreserveAspectCrop
                RoundCornerMask { anchors.fill: parent; radius: 24; color: "#F5F6F7" }
            }
            Text {
                objectName: "voiceName"
                x: 64
                width: parent.width - x - 8
                anchors.verticalCenter: parent.verticalCenter
                text: voice.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "#323A41"
                font.pixelSize: 13
            }
            CheckMark { visible: selected }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.viewModel.selectVoiceAt(row, voiceIndex, root)
            }
        }
    }

    Component {
        id: cardItem
        Item {
            id: cardView
            readonly property var voice: parent ? parent.modelData : ({})
            readonly property int row: parent ? parent.row : 0
            readonly property int voiceIndex: parent ? parent.index : 0
            readonly property bool selected: root.isSelected(voice.id)
            readonly property bool demoPlaying: root.isPlaying(voice.id)
            objectName: "voiceCard"
            width: 136
            height: 124

            Item {
                id: picture
                objectName: "voicePicture"
                width: 136
                height: 80

                EasyImage {
                    objectName: "voiceImage"
                    anchors.fill: parent
                    source: cardView.voice.image
                    imageWidth: 136
                    imageHeight: 80
                    borderRadius: 8
                    fit: Image.PreserveAspectCrop
                    RoundCornerMask { anchors.fill: parent; radius: 8 }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: "transparent"
                    border.width: cardView.selected ? 1 : 0
                    border.color: root.accent
                }

                HoverHandler { id: hover }

                Rectangle {
                    objectName: "voiceHoverLayer"
                    anchors.fill: parent
                    radius: 8
                    color: Qt.rgba(0, 0, 0, 0.5)
                    visible: hover.hovered

                    Rectangle {
                        objectName: "voiceDemoButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 10
                        width: 72; height: 26
                        radius: 13
                        color: Qt.rgba(1, 1, 1, 0.22)
                        border.width: 1
                        border.color: Qt.rgba(1, 1, 1, 0.6)
                        Text {
                            anchors.centerIn: parent
                            visible: !cardView.demoPlaying
                            text: "试听"
                            textFormat: Text.PlainText
                            color: "#FFFFFF"
                            font.pixelSize: 12
                        }
                        Loader {
                            anchors.centerIn: parent
                            active: cardView.demoPlaying
                            sourceComponent: VoicePlayingDemoAnimationWidget {}
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.viewModel.playDemoAt(cardView.row, cardView.voiceIndex)
                        }
                    }
                    Rectangle {
                        objectName: "voiceUseButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 44
                        width: 72; height: 26
                        radius: 13
                        color: root.accent
                        Text {
                            anchors.centerIn: parent
                            text: "立即使用"
                            textFormat: Text.PlainText
                            color: "#FFFFFF"
                            font.pixelSize: 12
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.viewModel.selectVoiceAt(cardView.row, cardView.voiceIndex, root)
                        }
                    }
                }
                CheckMark { visible: cardView.selected }
            }

            Text {
                objectName: "voiceName"
                y: 88
                width: parent.width
                text: cardView.voice.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "#323A41"
                font.pixelSize: 14
            }
            Text {
                objectName: "voiceDesc"
                y: 108
                width: parent.width
                text: cardView.voice.desc
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "#9AA3AA"
                font.pixelSize: 12
            }
        }
    }
}
