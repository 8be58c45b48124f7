import QtQuick
import Quorvel.Widgets

// The saturation/value area for the current hue; a press or drag picks a colour at once.
Item {
    id: root

    property var hsv
    property int paletteType: PaletteTypes.PaletteType.hsvWithHue
    property real cornerRadius: 0
    signal colorChanging(var hsv)

    readonly property color _hueColor: WidgetSupport.hsvColor(1, hsv.hue, 1, 1)
    readonly property color _current: WidgetSupport.hsvToColor(hsv)

    // White to the hue across, then black fading in downwards: the same as the hue row
    // multiplied by the white-to-black column.
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: root._hueColor
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "white" }
            GradientStop { position: 1; color: "#00FFFFFF" }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        gradient: Gradient {
            GradientStop { position: 0; color: "#00000000" }
            GradientStop { position: 1; color: "black" }
        }
    }

    Rectangle {
        objectName: "areaMark"
        readonly property real ring: 0.04 * root.height
        x: root.width * root.hsv.saturation - ring
        y: root.height * (1 - root.hsv.value) - ring
        width: 2 * ring
        height: 2 * ring
        radius: ring
        color: "transparent"
        border.width: 1.5
        border.color: WidgetSupport.useWhiteForeground(root._current) ? "white" : "black"
    }

    MouseArea {
        objectName: "colorArea"
        anchors.fill: parent
        preventStealing: true
        function pick(mouse) {
            root.colorChanging(WidgetSupport.areaColor(root.paletteType, root.hsv, mouse.x, mouse.y,
                                                       root.width, root.height))
        }
        onPressed: function(mouse) { pick(mouse) }
        onPositionChanged: function(mouse) { pick(mouse) }
    }
}
