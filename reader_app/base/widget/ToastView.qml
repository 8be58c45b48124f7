import QtQuick

// The toast on screen: white text on a rounded box of black at 60 %, fading out at its end.
Item {
    id: root
    objectName: "toastView"
    anchors.fill: parent
    z: 2000

    property QtObject queue

    Rectangle {
        id: box
        objectName: "toastBox"
        visible: root.queue && root.queue.showing
        opacity: root.queue && root.queue.fading ? 0 : 1
        Behavior on opacity {
            NumberAnimation { duration: root.queue ? root.queue.fadeDuration : 350 }
        }
        anchors.horizontalCenter: parent.horizontalCenter
        y: !root.queue || root.queue.gravity === 1 ? (parent.height - height) / 2
           : root.queue.gravity === 0 ? 80 : parent.height - height - 80
        width: Math.min(label.implicitWidth + 40, parent.width - 80)
        height: label.implicitHeight + 20
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.6)

        Text {
            id: label
            objectName: "toastText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 120)
            text: root.queue ? root.queue.message : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "white"
            font.pixelSize: 14
        }
    }
}
