import QtQuick
import Quorvel.Widgets
import "../../framework/widget"

// The application's slider: a value from 0 to 1 on a thin track, horizontal or vertical (1 at
// the top). Pressing it never drags the window.
IgnoreMovable {
    id: root

    // The initial value; later changes of it do not move the thumb.
    property real value: 0
    // SliderDirections.horizontal. A literal: the enumeration's lookup gave undefined (and a
    // warning) for sliders made while a page was built anew with the settings panel open.
    property int direction: 0
    property CustomSliderController controller: null
    property Component thumb: CustomSliderBar {}
    readonly property real currentValue: _current
    readonly property bool vertical: SliderGeometry.isVertical(direction)
    readonly property real trackLength: vertical ? height : width

    property real _current: 0

    signal changed(real value)
    signal changeEnd(real value)

    implicitWidth: vertical ? 24 : 160
    implicitHeight: vertical ? 160 : 24

    function moveTo(value) { _current = Math.max(0, Math.min(1, value)) }

    function updateDx(point) {
        const position = SliderGeometry.clampPosition(root.vertical ? point.y : point.x, root.trackLength)
        _current = SliderGeometry.percentage(position, root.trackLength, root.direction)
        root.changed(_current)
    }

    Component.onCompleted: {
        _current = value
        if (controller)
            controller.attach(root)
    }

    Item {
        width: root.width
        height: root.height

        Rectangle {
            objectName: "sliderTrack"
            x: root.vertical ? (parent.width - width) / 2 : 0
            y: root.vertical ? 0 : (parent.height - height) / 2
            width: root.vertical ? 2 : parent.width
            height: root.vertical ? parent.height : 2
            radius: 2
            color: "#CCD4DB"

            Rectangle {
                objectName: "sliderFill"
                readonly property real filled: SliderGeometry.filledLength(root._current, root.trackLength)
                x: 0
                y: root.vertical ? parent.height - filled : 0
                width: root.vertical ? 2 : filled
                height: root.vertical ? filled : 2
                color: "#00B86F"
            }
        }

        Loader {
            objectName: "sliderThumb"
            sourceComponent: root.thumb
            x: root.vertical ? (parent.width - width) / 2
                             : SliderGeometry.thumbOffset(root._current, root.trackLength, width, root.direction)
            y: root.vertical ? SliderGeometry.thumbOffset(root._current, root.trackLength, height, root.direction)
                             : (parent.height - height) / 2
        }

        MouseArea {
            anchors.fill: parent
            preventStealing: true
            property bool _dragged: false
            onPressed: _dragged = false
            onPositionChanged: mouse => {
                if (!pressed)
                    return
                _dragged = true
                root.updateDx(Qt.point(mouse.x, mouse.y))
            }
            onReleased: mouse => {
                if (!_dragged)
                    root.updateDx(Qt.point(mouse.x, mouse.y))
                root.changeEnd(root._current)
            }
        }
    }
}
