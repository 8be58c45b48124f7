import QtQuick

// Rounds the corners of what lies below by painting them in the background colour: a square
// network picture then looks cut to its rounded box.
Canvas {
    property color color: "#FFFFFF"
    property real radius: 8

    onColorChanged: requestPaint()
    onRadiusChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.fillStyle = color
        ctx.fillRule = Qt.OddEvenFill
        ctx.beginPath()
        ctx.rect(0, 0, width, height)
        ctx.roundedRect(0, 0, width, height, radius, radius)
        ctx.fill()
    }
}
