import QtQuick

// A round preview of a colour over a checkerboard, so that transparency shows.
Item {
    id: root

    property color color: "white"
    property real size: 40
    // What lies around the preview; it hides the checkerboard's square corners.
    property color backgroundColor: "white"

    width: size
    height: size

    Grid {
        anchors.fill: parent
        columns: 10
        Repeater {
            model: 100
            Rectangle {
                width: root.size / 10
                height: root.size / 10
                color: (Math.floor(index / 10) + index % 10) % 2 === 1 ? "white" : "#CCCCCC"
            }
        }
    }

    // A ring wide enough to cover the corners of the square beyond the circle.
    Rectangle {
        readonly property real band: root.size * 0.25
        anchors.centerIn: parent
        width: root.size + 2 * band
        height: width
        radius: width / 2
        color: "transparent"
        border.width: band
        border.color: root.backgroundColor
    }

    Rectangle {
        objectName: "indicatorDisc"
        anchors.fill: parent
        radius: width / 2
        color: root.color
        border.width: 1
        border.color: "#DDDDDD"
    }
}
