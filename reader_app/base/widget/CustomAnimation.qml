import QtQuick
import Quorvel.Widgets

// Runs `value` from `from` to `to` (numbers or colours) as `runningType` says; the content binds
// to `value`. Any change of the parameters applies the running type again from the current
// position, so `playFromStart` starts over and `play` goes on.
Item {
    id: root

    property var from: 0
    property var to: 1
    // A CustomAnimationRunningType value.
    property int runningType: CustomAnimationRunningTypes.CustomAnimationRunningType.play
    // 0 linear, 1 ease-out, 2 ease-in-out.
    property int curve: 0
    // Taken when the animation first runs.
    property int duration: 250
    default property alias content: holder.data

    readonly property real position: controller.position
    readonly property var value: _interpolate(WidgetSupport.curveValue(curve, controller.position))
    readonly property alias controller: controller

    // The toolkit's status (CustomAnimationController.Status) at every change.
    signal animationStatus(int status)
    // At rest at either end of a single run.
    signal complete()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function _interpolate(t) {
        if (typeof root.from === "number")
            return root.from + (root.to - root.from) * t
        const a = Qt.color(root.from), b = Qt.color(root.to)
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                       a.a + (b.a - a.a) * t)
    }
    function _apply() {
        if (_ready)
            controller.apply(runningType)
    }
    property bool _ready: false

    onFromChanged: _apply()
    onToChanged: _apply()
    onCurveChanged: _apply()
    onRunningTypeChanged: _apply()
    Component.onCompleted: { _ready = true; _apply() }
    Component.onDestruction: controller.dispose()

    CustomAnimationController {
        id: controller
        duration: root.duration
        onStatusChanged: function(status) {
            root.animationStatus(status)
            if (status === CustomAnimationController.Status.completed || status === CustomAnimationController.Status.dismissed)
                root.complete()
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
