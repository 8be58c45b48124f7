import QtQuick
import Quorvel.Theme
import "../theme"
import "../../../../../base/image"

// "自动切换双页浏览": the check box, and the information mark while the text is too large for
// two pages.
Item {
    id: root
    objectName: "settingsDoubleMode"

    property QtObject viewModel

    height: 36

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        ThemeCommonWidget {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            listenColor: AppThemeColors.AppThemeColor.color4
            Text { text: "自动切换双页浏览"; color: label.color; font.pixelSize: 12 }
        }

        Rectangle {
            objectName: "doubleModeBox"
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 3
            color: "white"
            border.width: 1
            border.color: "#CCD4DB"

            EasyImage {
                objectName: "doubleModeCheck"
                anchors.fill: parent
                visible: root.viewModel !== null && root.viewModel.enableDoubleMode
                source: "assets/images/settings_double_mode.png"
                imageWidth: 16
                imageHeight: 16
            }
            MouseArea { anchors.fill: parent; onClicked: if (root.viewModel) root.viewModel.updateDoubleModeEnable() }
        }

        EasyImage {
            objectName: "doubleModeInfo"
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            visible: root.viewModel !== null && root.viewModel.estimateScaleRatio >= 4
            source: "assets/images/settings_double_mode_info.png"
            imageWidth: 16
            imageHeight: 16
            MouseArea { anchors.fill: parent; onClicked: if (root.viewModel) root.viewModel.showDoubleModeInfo() }
        }
    }
}
