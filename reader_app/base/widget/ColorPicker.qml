import QtQuick
import Quorvel.Widgets

// Picks a colour: the area for saturation and value, a round preview, the slider of the third
// component and the opacity slider. Every press and drag hands the new colour to `changed`.
// The state is kept in HSV, so the hue survives while saturation or value is 0.
Item {
    id: root

    property color startColor: "white"
    property int paletteType: PaletteTypes.PaletteType.hsvWithHue
    property real areaWidth: 300
    property real areaHeightRatio: 0.7
    property real areaCornerRadius: 6

    signal changed(color color)

    property var hsv: WidgetSupport.colorToHsv(startColor)
    readonly property color currentColor: WidgetSupport.hsvToColor(hsv)

    implicitWidth: areaWidth
    implicitHeight: column.implicitHeight

    // A new start colour replaces the state, as a new configuration does.
    onStartColorChanged: hsv = WidgetSupport.colorToHsv(startColor)

    function onColorChanging(next) {
        hsv = next
        changed(currentColor)
    }

    Column {
        id: column
        spacing: 10

        ColorPickerArea {
            objectName: "colorPickerArea"
            width: root.areaWidth
            height: root.areaWidth * root.areaHeightRatio
            cornerRadius: root.areaCornerRadius
            hsv: root.hsv
            onColorChanging: function(next) { root.onColorChanging(next) }
        }

        Row {
            spacing: 10

            ColorIndicator {
                anchors.verticalCenter: parent.verticalCenter
                size: 40
                color: root.currentColor
            }

            Column {
                ColorPickerSlider {
                    objectName: "colorPickerSlider"
                    width: root.areaWidth - 50
                    height: 40
                    trackType: WidgetSupport.sliderTrackType(root.paletteType)
                    hsv: root.hsv
                    onColorChanging: function(next) { root.onColorChanging(next) }
                }
                ColorPickerSlider {
                    objectName: "opacitySlider"
                    width: root.areaWidth - 50
                    height: 40
                    trackType: TrackTypes.TrackType.alpha
                    hsv: root.hsv
                    onColorChanging: function(next) { root.onColorChanging(next) }
                }
            }
        }
    }
}
