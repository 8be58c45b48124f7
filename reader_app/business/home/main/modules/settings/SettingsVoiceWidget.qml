import QtQuick
import Quorvel.Theme
import Quorvel.Widgets
import "../../base/theme"
import "../../../../../base/image"
import "../../../../../base/widget"

// The "语音" section: the speech controller's voices in two rows that scroll sideways, "全部"
// for the whole voice list, and the rate slider, which reports only when a drag ends or after
// a tap.
Column {
    id: root
    objectName: "settingsVoiceSection"

    property QtObject viewModel        // SettingsVoiceViewModel
    property QtObject speechViewModel  // SpeechViewModel

    readonly property string bookName: speechViewModel ? speechViewModel.bookName : ""
    readonly property color accent: "#00B86F"

    SettingsSectionHeader {
        width: root.width
        title: "语音"

        ThemeCommonWidget {
            id: allLabel
            objectName: "voiceAll"
            listenColor: AppThemeColors.AppThemeColor.color4
            height: 44
            width: allText.implicitWidth + 12
            readonly property color shown: allHover.hovered ? root.accent : color

            Text {
                id: allText
                anchors.verticalCenter: parent.verticalCenter
                text: "全部"
                color: allLabel.shown
                font.pixelSize: 12
            }
            // A right-pointing chevron.
            Item {
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: 6
                height: 10
                Rectangle { x: 0; y: 2; width: 7; height: 1.5; rotation: 45; color: allLabel.shown }
                Rectangle { x: 0; y: 6.5; width: 7; height: 1.5; rotation: -45; color: allLabel.shown }
            }
            HoverHandler { id: allHover; cursorShape: Qt.PointingHandCursor }
            MouseArea { anchors.fill: parent; onClicked: if (root.viewModel) root.viewModel.clickVoiceAll(root.bookName) }
        }
    }

    Item {
        width: root.width
        height: 160

        GridView {
            id: grid
            objectName: "voiceGrid"
            anchors.fill: parent
            flow: GridView.FlowTopToBottom
            cellWidth: 68
            cellHeight: 80
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.speechViewModel ? root.speechViewModel.speakerItems : []

            delegate: Item {
                required property int index
                required property var modelData
                objectName: "voiceItem" + index
                width: grid.cellWidth
                height: grid.cellHeight

                Rectangle {
                    objectName: "voiceCurrentRing"
                    anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 6 }
                    width: 52
                    height: 52
                    radius: 26
                    color: modelData.current ? root.accent : "transparent"

                    EasyImage {
                        objectName: "voiceImage"
                        anchors.centerIn: parent
                        width: 48
                        height: 48
                        visible: modelData.image !== ""
                        source: modelData.image
                        imageWidth: 48
                        imageHeight: 48
                        borderRadius: 24
                    }
                }

                ThemeCommonWidget {
                    id: nameColor
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom; bottomMargin: 4 }
                    height: 16
                    listenColor: AppThemeColors.AppThemeColor.color4
                    Text {
                        objectName: "voiceName"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: modelData.current ? root.accent : nameColor.color
                        font.pixelSize: 12
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        if (root.viewModel)
                            root.viewModel.clickVoice(modelData.id, root.bookName)
                        if (root.speechViewModel)
                            root.speechViewModel.selectSpeakerAt(index, root)
                    }
                }
            }
        }

        // The row runs on past the right edge.
        ThemeCommonWidget {
            id: fade
            anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
            width: 24
            listenColor: AppThemeColors.AppThemeColor.color2
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.rgba(fade.color.r, fade.color.g, fade.color.b, 0) }
                    GradientStop { position: 1; color: fade.color }
                }
            }
        }
    }

    Item {
        width: root.width
        height: 36

        ThemeCommonWidget {
            id: rateLabel
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            listenColor: AppThemeColors.AppThemeColor.color3
            Text {
                text: "语速"
                color: rateLabel.color
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }

        CustomSlider {
            objectName: "rateSlider"
            anchors { left: rateLabel.right; leftMargin: 12; right: parent.right; verticalCenter: parent.verticalCenter }
            value: root.viewModel ? root.viewModel.sliderValue : 0.5
            controller: root.viewModel ? root.viewModel.sliderController : null
            onChangeEnd: position => {
                if (root.viewModel)
                    root.viewModel.chooseSpeed(position, root.bookName,
                                               root.speechViewModel ? root.speechViewModel.speakerId : "")
            }
        }
    }
}
