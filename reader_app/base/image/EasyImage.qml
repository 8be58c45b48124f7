import QtQuick
import Quorvel.Widgets

// The one image view: a network image (http or https, reduced by the image service and kept in
// the disk cache), an asset under "assets/", or a grey box for anything else.
Item {
    id: root

    property string source
    // 0 leaves a dimension to the image for assets, and to the layout for network images.
    property real imageWidth: 0
    property real imageHeight: 0
    // An Image.FillMode; network images cover their box unless told otherwise.
    property var fit: undefined
    property real borderRadius: 0

    readonly property var _image: EasyImageSupport.classify(source)
    readonly property string kind: _image.kind
    readonly property color placeholderColor: "#EEEEEE"

    onBorderRadiusChanged: if (rounded.item) rounded.item.requestPaint()

    implicitWidth: kind === "asset" && imageWidth === 0 ? image.implicitWidth : imageWidth
    implicitHeight: kind === "asset" && imageHeight === 0 ? image.implicitHeight : imageHeight

    Rectangle {
        id: greyBox
        anchors.fill: parent
        visible: root.kind === "empty" || root.kind === "other"
        color: "#CCCCCC"
        radius: root.kind === "empty" ? 0 : root.borderRadius
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        visible: !greyBox.visible
        radius: root.borderRadius
        clip: true
        color: root.kind === "network" || image.status === Image.Error ? root.placeholderColor : "transparent"

        Image {
            id: image
            objectName: "easyImage"
            anchors.fill: parent
            // A rounded box shows the picture through `rounded`: `clip` cuts only to the
            // rectangle, whatever the frame's radius.
            visible: status === Image.Ready && !(rounded.item && rounded.item.visible)
            asynchronous: root.kind === "network"
            cache: true
            smooth: true
            mipmap: true
            fillMode: root.fit !== undefined ? root.fit
                : root.kind === "network" ? Image.PreserveAspectCrop : Image.PreserveAspectFit
            source: root.kind === "network" ? root._image.url
                : root.kind === "asset" ? Qt.resolvedUrl("../../" + root._image.url) : ""
            onStatusChanged: if (rounded.item) rounded.item.requestPaint()
            onSourceChanged: if (rounded.item) rounded.item.requestPaint()
        }

        // Only rounded boxes pay for a canvas.
        Loader {
            id: rounded
            anchors.fill: parent
            active: root.borderRadius > 0
            sourceComponent: roundedPicture
        }
    }

    Component {
        id: roundedPicture

        Canvas {
            objectName: "easyImageRounded"
            visible: image.status === Image.Ready
            onVisibleChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onImageLoaded: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                if (!visible || width <= 0 || height <= 0)
                    return
                const url = image.source.toString()
                if (!isImageLoaded(url)) {
                    // A picture still in Qt's pixmap cache (another view's, or this place's
                    // before the list was rebuilt) loads at once and sends no imageLoaded.
                    loadImage(url)
                    if (!isImageLoaded(url))
                        return
                }
                const natural = Qt.size(image.implicitWidth, image.implicitHeight)
                if (natural.width <= 0 || natural.height <= 0)
                    return
                const r = Math.min(root.borderRadius, width / 2, height / 2)
                ctx.beginPath()
                ctx.roundedRect(0, 0, width, height, r, r)
                ctx.clip()
                if (image.fillMode === Image.Stretch) {
                    ctx.drawImage(url, 0, 0, width, height)
                } else if (image.fillMode === Image.PreserveAspectCrop) {
                    const scale = Math.max(width / natural.width, height / natural.height)
                    const sw = width / scale
                    const sh = height / scale
                    ctx.drawImage(url, (natural.width - sw) / 2, (natural.height - sh) / 2, sw, sh,
                                  0, 0, width, height)
                } else {
                    const scale = Math.min(width / natural.width, height / natural.height)
                    const dw = natural.width * scale
                    const dh = natural.height * scale
                    ctx.drawImage(url, (width - dw) / 2, (height - dh) / 2, dw, dh)
                }
            }
        }
    }
}
