import QtQuick
import "../../../base/image"

// The first-time guide over the voice list: the card dimmed but for a window on the first card,
// a few pictures, and two ways out (listen, close). Nothing below it can be clicked.
Item {
    id: root

    signal listen()
    signal close()

    readonly property color accent: "#00B86F"
    // The window on the first card of the first card row, as the list lays it out.
    readonly property rect window: Qt.rect(20, height - 88 - 80, 136, 80)

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Canvas {
        id: dim
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const w = root.window
            ctx.fillStyle = Qt.rgba(0, 0, 0, 0.6)
            ctx.fillRule = Qt.OddEvenFill
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, 8, 8)
            ctx.roundedRect(w.x, w.y, w.width, w.height, 8, 8)
            ctx.fill()
        }
    }

    Rectangle {
        objectName: "voiceGuideWindow"
        x: root.window.x
        y: root.window.y
        width: root.window.width
        height: root.window.height
        radius: 8
        color: "transparent"
        border.width: 2
        border.color: root.accent
    }

    EasyImage {
        objectName: "voiceGuideClose"
        x: root.width - 15 - 17
        y: 15
        width: 17; height: 17
        source: "assets/images/voice_guide_close.png"
        imageWidth: 17
        imageHeight: 17
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            cursorShape: Qt.PointingHandCursor
            onClicked: root.close()
        }
    }
    EasyImage {
        x: 135
        y: root.height - 206 - 22
        width: 233; height: 22
        source: "assets/images/voice_guide_text.png"
        imageWidth: 233
        imageHeight: 22
    }
    EasyImage {
        x: 90
        y: root.height - 174 - 36
        width: 37; height: 36
        source: "assets/images/voice_guide_line.png"
        imageWidth: 37
        imageHeight: 36
    }
    EasyImage {
        objectName: "voiceGuideListen"
        x: 43
        y: root.height - 109 - 38
        width: 90; height: 38
        source: "assets/images/voice_guide_listen.png"
        imageWidth: 90
        imageHeight: 38
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.listen()
        }
    }
    EasyImage {
        x: 186
        y: 174
        width: 260; height: 36
        source: "assets/images/voice_guide_slogan.png"
        imageWidth: 260
        imageHeight: 36
    }
}
