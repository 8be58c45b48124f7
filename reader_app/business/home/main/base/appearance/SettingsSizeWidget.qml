import QtQuick
import Quorvel.Theme
import "../theme"
import "../../../../../base/widget"

// The four sliders: font size, letter spacing, line spacing and margin. Each reports every
// position while dragged and after a tap; its controller moves it when the value changes
// elsewhere.
Column {
    id: root
    objectName: "settingsSizes"

    property QtObject viewModel

    Repeater {
        model: root.viewModel ? root.viewModel.settingTitles : []
        delegate: Item {
            required property int index
            required property string modelData
            width: root.width
            height: 36

            ThemeCommonWidget {
                id: label
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                listenColor: AppThemeColors.AppThemeColor.color4
                Text { text: modelData; color: label.color; font.pixelSize: 12 }
            }

            CustomSlider {
                objectName: "sizeSlider" + index
                anchors { left: parent.left; leftMargin: 48; right: parent.right; verticalCenter: parent.verticalCenter }
                value: root.viewModel ? root.viewModel.sliderPositions[index] : 0
                controller: root.viewModel ? root.viewModel.sliderControllers[index] : null
                onChanged: position => { if (root.viewModel) root.viewModel.updateSetting(index, position) }
            }
        }
    }
}
