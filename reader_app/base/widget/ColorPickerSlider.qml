import QtQuick
import Quorvel.Widgets

// A slider of one colour component; the track runs from 15 to the width less 15.
Item {
    id: root

    property int trackType: TrackTypes.TrackType.hue
    property var hsv
    signal colorChanging(var hsv)

    readonly property real _trackHeight: height / 5
    readonly property color _current: WidgetSupport.hsvToColor(hsv)
    readonly property bool _isHue: trackType === TrackTypes.TrackType.hue
    readonly property bool _isAlpha: trackType === TrackTypes.TrackType.alpha

    implicitHeight: 40

    // The current colour with one component at `share`, for the gradient stops.
    function _stop(share) {
        const h = root.hsv
        switch (root.trackType) {
        case TrackTypes.TrackType.saturation: return WidgetSupport.hsvColor(1, h.hue, share, 1)
        case TrackTypes.TrackType.value: return WidgetSupport.hsvColor(1, h.hue, 1, share)
        case TrackTypes.TrackType.saturationForHSL: return WidgetSupport.hslColor(1, h.hue, share, 0.5)
        case TrackTypes.TrackType.lightness: return WidgetSupport.hslColor(1, h.hue, 1, share)
        case TrackTypes.TrackType.red: return Qt.rgba(share, root._current.g, root._current.b, 1)
        case TrackTypes.TrackType.green: return Qt.rgba(root._current.r, share, root._current.b, 1)
        case TrackTypes.TrackType.blue: return Qt.rgba(root._current.r, root._current.g, share, 1)
        case TrackTypes.TrackType.alpha: return Qt.rgba(root._current.r, root._current.g, root._current.b, share)
        }
        return WidgetSupport.hsvColor(1, share * 360, 1, 1)
    }

    Item {
        id: track
        x: 15
        y: 0.4 * root.height
        width: Math.max(0, root.width - 30)
        height: root._trackHeight

        // Opacity shows against a checkerboard of squares half the track's height.
        Item {
            anchors.fill: parent
            visible: root._isAlpha
            readonly property real cell: height / 2

            Rectangle {
                width: parent.height
                height: parent.height
                radius: height / 2
                color: "#CCCCCC"
            }
            Rectangle {
                x: parent.width - width
                width: parent.height
                height: parent.height
                radius: height / 2
                color: "#CCCCCC"
            }
            Grid {
                x: parent.cell
                rows: 2
                flow: Grid.TopToBottom
                Repeater {
                    model: Math.max(0, Math.floor(track.width / track.height - 1) * 2 * 2)
                    Rectangle {
                        width: track.height / 2
                        height: track.height / 2
                        // Counted from the track's left end: row i, column j.
                        color: (index % 2 + Math.floor(index / 2) + 1) % 2 === 1 ? "white" : "#CCCCCC"
                    }
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            // Seven stops: the hue's own six sixths, and close enough for the straight ones.
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: root._stop(0) }
                GradientStop { position: 1 / 6; color: root._stop(1 / 6) }
                GradientStop { position: 2 / 6; color: root._stop(2 / 6) }
                GradientStop { position: 3 / 6; color: root._stop(3 / 6) }
                GradientStop { position: 4 / 6; color: root._stop(4 / 6) }
                GradientStop { position: 5 / 6; color: root._stop(5 / 6) }
                GradientStop { position: 1; color: root._stop(1) }
            }
        }
    }

    // The thumb: a white disc with a soft shadow on the track's middle line.
    Rectangle {
        objectName: "sliderThumb"
        readonly property real r: root.height / 4
        x: WidgetSupport.thumbPosition(root.trackType, root.hsv, root.width) - r
        y: track.y + track.height / 2 - r
        width: 2 * r
        height: 2 * r
        radius: r
        color: "white"
        border.color: "#1F000000"
        border.width: 1

        Rectangle {
            z: -1
            x: 0
            y: 1
            width: parent.width
            height: parent.height
            radius: parent.radius
            color: "#26000000"
        }
    }

    MouseArea {
        objectName: "sliderArea"
        anchors.fill: parent
        preventStealing: true
        function pick(mouse) {
            if (root.width > 0)
                root.colorChanging(WidgetSupport.sliderColor(root.trackType, root.hsv, mouse.x, root.width))
        }
        onPressed: function(mouse) { pick(mouse) }
        onPositionChanged: function(mouse) { pick(mouse) }
    }
}
