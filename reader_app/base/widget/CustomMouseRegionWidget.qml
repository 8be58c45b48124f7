import QtQuick

// Mouse behaviour around its content: a tap, a right click, horizontal drags and a cursor.
// Left presses on it are its own (they go to nothing below); right presses are only watched
// and pass on unchanged.
Item {
    id: root

    default property alias content: holder.data
    // The cursor over the content; left undefined, the views below decide.
    property var cursor: undefined
    // Whether a handler for the right click is attached (nothing is measured or logged otherwise).
    property bool rightMouseTapEnabled: false

    signal tap()
    // The point counts its vertical coordinate from the bottom edge of the window.
    signal rightMouseTap(point offset)
    signal horizontalDragDown(point position)
    signal horizontalDragUpdate(point position, real delta)
    signal horizontalDragEnd(real velocity)

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function _onRightMouseTap(position) {
        if (!rightMouseTapEnabled || !Window.window)
            return
        const offset = Qt.point(position.x, Window.window.height - position.y)
        console.log("[MouseRegion] right mouse offset : Offset(" + offset.x.toFixed(1) + ", "
                    + offset.y.toFixed(1) + ")")
        rightMouseTap(offset)
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        gesturePolicy: TapHandler.WithinBounds
        onTapped: root.tap()
    }

    DragHandler {
        id: horizontalDrag
        target: null
        yAxis.enabled: false
        property real _lastX: 0
        onActiveChanged: {
            if (active) {
                _lastX = centroid.scenePosition.x
                root.horizontalDragDown(centroid.scenePosition)
            } else {
                root.horizontalDragEnd(centroid.velocity.x)
            }
        }
        onCentroidChanged: {
            if (!active)
                return
            const x = centroid.scenePosition.x
            root.horizontalDragUpdate(centroid.scenePosition, x - _lastX)
            _lastX = x
        }
    }

    PointHandler {
        acceptedButtons: Qt.RightButton
        onActiveChanged: {
            if (active && point.pressedButtons === Qt.RightButton)
                root._onRightMouseTap(point.scenePosition)
        }
    }

    HoverHandler {
        enabled: root.cursor !== undefined
        cursorShape: root.cursor === undefined ? Qt.ArrowCursor : root.cursor
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
