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
            visible: status === Image.Ready
            asynchronous: root.kind === "network"
            cache: true
            smooth: true
            mipmap: true
            fillMode: root.fit !== undefined ? root.fit
                : root.kind === "network" ? Image.PreserveAspectCrop : Image.PreserveAspectFit
            source: root.kind === "network" ? root._image.url
                : root.kind === "asset" ? Qt.resolvedUrl("../../" + root._image.url) : ""
        }
    }
}
