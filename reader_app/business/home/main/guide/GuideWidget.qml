import QtQuick
import Quorvel.Widgets
import "../../../../base/widget"
import "../../../../base/image"

// The first-run guide over the whole page: a dimmed overlay with the bubble of the current step.
// It fades in with step 1 and out after the last step, and only then counts as done. Escape
// ends it at any step, and the window's close button stays in reach: the guide never holds the
// user in the app.
Item {
    id: root
    objectName: "guide"

    // The title bar's close button, which presses over the guide still reach.
    property Item closeButton

    readonly property QtObject viewModel: pageContainer.pageState
        ? pageContainer.pageState.viewModel("GuideViewModel") : null
    readonly property bool shown: viewModel !== null && viewModel.showGuide
    readonly property int step: viewModel ? viewModel.step : 1

    visible: shown

    function overCloseButton(item, x, y) {
        if (!closeButton || !closeButton.visible)
            return false
        return closeButton.contains(closeButton.mapFromItem(item, x, y))
    }

    // Takes the keyboard when it shows, so Escape reaches it wherever the focus was.
    onVisibleChanged: if (visible) keys.forceActiveFocus()

    Item {
        id: keys
        objectName: "guideKeys"
        Keys.onEscapePressed: function(event) {
            if (root.viewModel && root.step !== 0)
                root.viewModel.updateStep(0)
            event.accepted = true
        }
    }

    Loader {
        anchors.fill: parent
        active: root.shown
        sourceComponent: overlay
    }

    Component {
        id: overlay

        CustomAnimation {
            id: fade
            from: 0
            to: 1
            duration: 250
            runningType: root.step !== 0 ? CustomAnimationRunningTypes.CustomAnimationRunningType.play
                                         : CustomAnimationRunningTypes.CustomAnimationRunningType.playReverse
            opacity: value
            onComplete: {
                if (root.step === 0 && root.viewModel)
                    root.viewModel.updateGuideShow(false)
            }

            // Takes every press but those on the close button, so nothing else underneath
            // reacts while the guide shows.
            MouseArea {
                id: blocker
                objectName: "guideBlocker"
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                onPressed: function(mouse) { mouse.accepted = !root.overCloseButton(blocker, mouse.x, mouse.y) }
                onWheel: function(wheel) { wheel.accepted = true }
            }

            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.1)
            }

            Item {
                anchors.fill: parent
                visible: root.step === 1

                EasyImage {
                    source: "assets/images/guide_use_line.png"
                    imageWidth: 30
                    imageHeight: 60
                    anchors { top: parent.top; topMargin: 52; right: parent.right; rightMargin: 57 }
                }
                GuideBubble {
                    objectName: "guideStep1"
                    width: 200
                    anchors { top: parent.top; topMargin: 98; right: parent.right; rightMargin: 75 }
                    text: "这里是mini模式、全文搜索、阅读设置、书籍目录功能"
                    buttonText: "下一个"
                    onButtonClicked: root.viewModel.updateStep(2)
                }
            }

            Item {
                anchors.fill: parent
                visible: root.step === 2

                EasyImage {
                    source: "assets/images/guide_read_line.png"
                    imageWidth: 30
                    imageHeight: 60
                    anchors { bottom: parent.bottom; bottomMargin: 55; right: parent.right; rightMargin: 45 }
                }
                GuideBubble {
                    objectName: "guideStep2"
                    width: 220
                    anchors { bottom: parent.bottom; bottomMargin: 90; right: parent.right; rightMargin: 65 }
                    text: "导入书籍后，点击这里，开始语音阅读"
                    buttonText: "开始听书"
                    onButtonClicked: root.viewModel.updateStep(0)
                }
            }
        }
    }
}
