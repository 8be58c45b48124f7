import QtQuick

// The toast on screen: white text on a rounded box of black at 60 %, fading out at its end. In
// the mini window, whose only room is its bar, it covers the bar, its text made smaller to fit,
// on the grey that box makes over the bar's white, drawn whole: the bar's words and buttons would
// show through the box and mingle with the text.
Item {
    id: root
    objectName: "toastView"
    anchors.fill: parent
    z: 2000

    property QtObject queue
    readonly property bool compact: width < kCompactBelow
    readonly property int kCompactBelow: 400
    readonly property int kBarHeight: 48

    Rectangle {
        id: box
        objectName: "toastBox"
        visible: root.queue && root.queue.showing
        opacity: root.queue && root.queue.fading ? 0 : 1
        Behavior on opacity {
            NumberAnimation { duration: root.queue ? root.queue.fadeDuration : 350 }
        }
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.compact ? parent.height - height
           : !root.queue || root.queue.gravity === 1 ? (parent.height - height) / 2
           : root.queue.gravity === 0 ? 80 : parent.height - height - 80
        width: root.compact ? parent.width : Math.min(label.implicitWidth + 40, parent.width - 80)
        height: root.compact ? Math.min(root.kBarHeight, parent.height) : label.implicitHeight + 20
        radius: root.compact ? height / 2 : 8
        color: root.compact ? "#666666" : Qt.rgba(0, 0, 0, 0.6)

        Text {
            id: label
            objectName: "toastText"
            anchors.centerIn: parent
            width: root.compact ? box.width - box.radius : Math.min(implicitWidth, root.width - 120)
            height: root.compact ? box.height - 4 : implicitHeight
            text: root.queue ? root.queue.message : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: root.compact ? Text.Fit : Text.FixedSize
            minimumPixelSize: 9
            elide: root.compact ? Text.ElideRight : Text.ElideNone
            color: "white"
            font.pixelSize: root.compact ? 13 : 14
        }
    }
}
