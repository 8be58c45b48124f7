import QtQuick
import Quorvel.Widgets

// A flip-book of asset images: forwards while `playing`, backwards otherwise. The pass length
// and frame count are those of the first build; a new set of frames needs a new view.
Item {
    id: root

    // Asset paths ("assets/..."), at least one.
    property var frames: []
    property real frameWidth: 0
    property real frameHeight: 0
    property bool playing: true
    property int interval: 30
    property bool loop: false

    // true when a forward pass ended, false when a backward one did.
    signal animationEnd(bool forward)

    readonly property int _count: Math.max(1, _firstCount)
    property int _firstCount: 0
    readonly property int frameIndex: WidgetSupport.frameAt(controller.position, _count)

    width: frameWidth
    height: frameHeight

    // A `playing` binding settles before the pass length is known; the first run waits for it.
    property bool _ready: false

    function _run() {
        if (!_ready)
            return
        if (playing)
            controller.forward()
        else
            controller.reverse()
    }

    onPlayingChanged: _run()
    Component.onCompleted: {
        _firstCount = frames.length
        controller.duration = _count * interval
        _ready = true
        _run()
    }
    Component.onDestruction: controller.dispose()

    CustomAnimationController {
        id: controller
        onStatusChanged: function(status) {
            if (status === CustomAnimationController.Status.completed) {
                root.animationEnd(true)
                if (root.loop) {
                    // Straight on from frame 0, without a rest there to report.
                    controller.runFrom(0, true)
                }
            } else if (status === CustomAnimationController.Status.dismissed) {
                root.animationEnd(false)
            }
        }
    }

    Image {
        objectName: "frameImage"
        anchors.fill: parent
        cache: true
        source: root.frames.length > 0
            ? Qt.resolvedUrl("../../" + root.frames[root.frameIndex % root.frames.length]) : ""
    }
}
