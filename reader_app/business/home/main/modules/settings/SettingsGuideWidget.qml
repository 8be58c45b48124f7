import QtQuick
import "../../../../../base/image"

// Points at the settings page the first time it opens: the window dimmed but for the sidebar's
// band from 97 to 297, and the picture beside it. Only a tap on the picture closes it; every
// other press stays here.
Item {
    id: root
    objectName: "settingsGuide"

    property real sidebarWidth: 0
    property real windowHeight: height
    signal close()

    readonly property color dim: Qt.rgba(0, 0, 0, 0.6)
    readonly property real sidebarLeft: width - sidebarWidth

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle { x: 0; y: 0; width: root.sidebarLeft; height: root.height; color: root.dim }
    Rectangle { x: root.sidebarLeft; y: 0; width: root.sidebarWidth; height: 97; color: root.dim }
    Rectangle {
        x: root.sidebarLeft; y: 297
        width: root.sidebarWidth
        height: Math.max(0, root.height - 297)
        color: root.dim
    }

    EasyImage {
        objectName: "settingsGuideImage"
        x: root.sidebarLeft - 10 - width
        y: 197
        width: 214
        height: 143
        source: "assets/images/settings_guide.png"
        imageWidth: 214
        imageHeight: 143

        MouseArea { anchors.fill: parent; onClicked: root.close() }
    }
}
