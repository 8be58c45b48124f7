import QtQuick

// The main page's frame: the title bar on top; below it the reading area and the right sidebar
// side by side; over everything the layer for the guide, dialogs and toasts.
Item {
    id: page
    objectName: "homeMainPage"

    readonly property QtObject pageState: pageContainer.pageState
    readonly property int titleBarHeight: 52

    // Neutral colours until the themes arrive.
    readonly property color surfaceColor: "#ffffff"
    readonly property color titleBarColor: "#f5f5f5"
    readonly property color sidebarColor: "#fafafa"
    readonly property color dividerColor: "#e6e6e6"

    Component.onCompleted: {
        if (pageState)
            pageState.overlayLayer = overlayLayer
    }

    // A drag that no control inside the page takes moves the window.
    DragHandler {
        target: null
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
        onActiveChanged: {
            if (active)
                pageContainer.startWindowDrag()
        }
    }

    Rectangle {
        id: surface
        anchors.fill: parent
        color: page.surfaceColor
    }

    Rectangle {
        id: titleBar
        objectName: "titleBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: page.titleBarHeight
        color: page.titleBarColor

        MouseArea {
            id: moveArea
            objectName: "titleBarMoveArea"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            onPressed: pageContainer.startWindowDrag()
        }

        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: page.dividerColor
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }

        Rectangle {
            id: readingArea
            objectName: "readingArea"
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: rightSidebar.left }
            color: page.surfaceColor
        }

        // Takes the width its panel asks for; none while it holds nothing.
        Rectangle {
            id: rightSidebar
            objectName: "rightSidebarSlot"
            anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
            width: childrenRect.width
            color: page.sidebarColor
        }
    }

    Item {
        id: overlayLayer
        objectName: "overlayLayer"
        anchors.fill: parent
        z: 100
    }
}
