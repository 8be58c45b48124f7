import QtQuick
import "../../../../../base/image"

// The title-bar button that turns the window into the mini window.
Item {
    id: root
    objectName: "floatButton"
    width: 24
    height: 24

    readonly property QtObject pageState: typeof pageContainer !== "undefined" ? pageContainer.pageState : null
    property QtObject viewModel: pageState ? pageState.viewModel("FloatButtonViewModel") : null

    EasyImage {
        objectName: "floatButtonImage"
        anchors.fill: parent
        source: "assets/images/float_window_nor.png"
        imageWidth: 24
        imageHeight: 24
    }

    // Takes the press, so the title bar under it never starts a window drag.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.viewModel) root.viewModel.onFloatButtonTap()
    }
}
