import QtQuick
import "../../../../base/widget"
import "../../../../base/image"

// The speed panel: a vertical slider from 0.5 to 2.0; the rate changes when it is let go.
Item {
    id: root
    objectName: "floatSpeedPanel"
    width: 40
    height: 128

    property QtObject floatViewModel
    readonly property QtObject rateViewModel: pageContainer.pageState
        ? pageContainer.pageState.viewModel("SettingsVoiceViewModel") : null

    EasyImage {
        anchors.fill: parent
        source: "assets/images/speed_rate_bg.png"
        imageWidth: 40
        imageHeight: 128
    }

    CustomSlider {
        objectName: "floatRateSlider"
        x: 4
        y: 12
        width: 14
        height: 104
        // SliderDirections::vertical: QML cannot name enumeration values in lower case.
        direction: 1
        value: root.rateViewModel ? root.rateViewModel.sliderValue : 0.5
        controller: root.rateViewModel ? root.rateViewModel.sliderController : null
        onChangeEnd: position => {
            if (root.floatViewModel)
                root.floatViewModel.chooseSpeed(position)
        }
    }

    Column {
        x: 20
        y: 6
        Repeater {
            model: ["2.0", "1.0", "0.5"]
            Text {
                height: 116 / 3
                text: modelData
                textFormat: Text.PlainText
                verticalAlignment: index === 0 ? Text.AlignTop : index === 1 ? Text.AlignVCenter : Text.AlignBottom
                color: "#999999"
                font.pixelSize: 10
            }
        }
    }
}
