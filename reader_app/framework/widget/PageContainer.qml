import QtQuick
import QtQuick.Templates as T

// The application frame: the page shown and, since the window has no system frame, its resize
// edges. Dragging the window by the content of a movable page is the container's own: it sees
// the window's presses before any view does.
Item {
    id: root
    anchors.fill: parent

    T.Control {
        id: frame
        anchors.fill: parent
        padding: 0
        font.family: "OPPOSans"

        contentItem: Item {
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
