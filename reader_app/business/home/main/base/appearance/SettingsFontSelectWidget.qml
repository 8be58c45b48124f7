import QtQuick
import Quorvel.Theme
import Quorvel.Widgets
import "../theme"
import "../../../../../base/widget"

// The font list laid over the settings page. While open, a press anywhere else on the page only
// closes it. The list grows from the page's bottom edge, five rows at most, each font shown in
// itself.
Item {
    id: root
    objectName: "settingsFontSelect"

    property QtObject viewModel

    readonly property bool open: viewModel !== null && viewModel.showFontSelect
    readonly property var fonts: viewModel ? viewModel.fontShowList : []
    readonly property real fullHeight: 36 * Math.min(5, fonts.length)

    visible: open || growing.value > 0

    CustomAnimation {
        id: growing
        duration: 250
        runningType: root.open ? CustomAnimationRunningTypes.CustomAnimationRunningType.play
                               : CustomAnimationRunningTypes.CustomAnimationRunningType.playReverse
        // Ease-in-out opening, ease-out closing.
        curve: root.open ? 2 : 1
    }

    MouseArea {
        objectName: "fontSelectBarrier"
        anchors.fill: parent
        enabled: root.open
        acceptedButtons: Qt.AllButtons
        onPressed: if (root.viewModel) root.viewModel.showFontSelectWidget(false)
        onWheel: wheel => wheel.accepted = true
    }

    ThemeContainer {
        objectName: "fontSelectList"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: root.fullHeight * growing.value
        listenColor: AppThemeColors.AppThemeColor.color1
        clip: true

        MouseArea { anchors.fill: parent }

        ListView {
            id: list
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: root.fullHeight
            boundsBehavior: Flickable.StopAtBounds
            interactive: root.fonts.length > 5
            model: root.fonts

            delegate: Item {
                required property int index
                required property string modelData
                objectName: "fontRow" + index
                width: list.width
                height: 36

                Text {
                    anchors { left: parent.left; leftMargin: 12; right: parent.right; verticalCenter: parent.verticalCenter }
                    text: modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: modelData
                    font.pixelSize: 12
                    color: root.viewModel && modelData === root.viewModel.currentShowFont ? "#00B86F" : "#69757E"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        if (!root.viewModel)
                            return
                        root.viewModel.showFontSelectWidget(false)
                        root.viewModel.updateCurrentFont(modelData)
                    }
                }
            }
        }
    }
}
