import QtQuick
import QtQuick.Templates as T

// The application frame: the page shown (dragging the window when the page allows it) and,
// since the window has no system frame, its resize edges.
Item {
    id: root
    anchors.fill: parent

    T.Control {
        id: frame
        anchors.fill: parent
        padding: 0
        font.family: "OPPOSans"

        contentItem: Item {
            // Watches the pointer without taking it from the page's own controls.
            PointHandler {
                id: movableWatch
                onActiveChanged: {
                    if (active)
                        pageContainer.requireMovable.pointerDown(point.pressPosition)
                }
                onPointChanged: {
                    if (active)
                        pageContainer.requireMovable.pointerMove(point.position)
                }
            }

            Loader {
                id: pageLoader
                objectName: "pageLoader"
                anchors.fill: parent
                active: pageContainer.built
                source: pageContainer.pageView
            }
        }
    }

    component ResizeEdge: MouseArea {
        required property int edges
        enabled: pageContainer.resizable
        acceptedButtons: Qt.LeftButton
        onPressed: pageContainer.startWindowResize(edges)
    }

    readonly property int edgeWidth: 5

    ResizeEdge { edges: Qt.LeftEdge; cursorShape: Qt.SizeHorCursor
        x: 0; y: root.edgeWidth; width: root.edgeWidth; height: root.height - 2 * root.edgeWidth }
    ResizeEdge { edges: Qt.RightEdge; cursorShape: Qt.SizeHorCursor
        x: root.width - root.edgeWidth; y: root.edgeWidth; width: root.edgeWidth; height: root.height - 2 * root.edgeWidth }
    ResizeEdge { edges: Qt.TopEdge; cursorShape: Qt.SizeVerCursor
        x: root.edgeWidth; y: 0; width: root.width - 2 * root.edgeWidth; height: root.edgeWidth }
    ResizeEdge { edges: Qt.BottomEdge; cursorShape: Qt.SizeVerCursor
        x: root.edgeWidth; y: root.height - root.edgeWidth; width: root.width - 2 * root.edgeWidth; height: root.edgeWidth }
    ResizeEdge { edges: Qt.TopEdge | Qt.LeftEdge; cursorShape: Qt.SizeFDiagCursor
        x: 0; y: 0; width: root.edgeWidth; height: root.edgeWidth }
    ResizeEdge { edges: Qt.TopEdge | Qt.RightEdge; cursorShape: Qt.SizeBDiagCursor
        x: root.width - root.edgeWidth; y: 0; width: root.edgeWidth; height: root.edgeWidth }
    ResizeEdge { edges: Qt.BottomEdge | Qt.LeftEdge; cursorShape: Qt.SizeBDiagCursor
        x: 0; y: root.height - root.edgeWidth; width: root.edgeWidth; height: root.edgeWidth }
    ResizeEdge { edges: Qt.BottomEdge | Qt.RightEdge; cursorShape: Qt.SizeFDiagCursor
        x: root.width - root.edgeWidth; y: root.height - root.edgeWidth; width: root.edgeWidth; height: root.edgeWidth }
}
