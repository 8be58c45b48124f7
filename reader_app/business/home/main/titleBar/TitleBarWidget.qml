import QtQuick
import QtQuick.Window
import Quorvel.Theme
import "../base/theme"
import "../modules/chapter"
import "../modules/floatButton"
import "../modules/search"
import "../modules/settings"

// The main page's own title strip: the window title, the sidebar panel buttons and the caption
// buttons. Everything but the buttons moves the window; a double click maximises or restores it.
ThemeContainer {
    id: root
    objectName: "titleBar"

    readonly property QtObject viewModel: pageContainer.pageState
        ? pageContainer.pageState.viewModel("TitleBarViewModel") : null
    readonly property bool maximised: Window.window !== null && Window.window.visibility === Window.Maximized

    // The mini window button and the sidebar panel buttons go here, their right edges 270, 230,
    // 190 and 150 from the strip's.
    readonly property alias searchButtonSlot: searchSlot
    readonly property alias settingsButtonSlot: settingsSlot
    readonly property alias chapterButtonSlot: chapterSlot
    readonly property alias closeButton: closeCaption

    listenColor: AppThemeColors.AppThemeColor.color2
    // Sized by the page, never by its content.
    implicitWidth: 0
    implicitHeight: 52

    function toggleMaximised() {
        if (!Window.window)
            return
        if (maximised)
            Window.window.showNormal()
        else
            Window.window.showMaximized()
    }

    // Takes every press on the strip, so nothing underneath gets it. A press that drags moves the
    // window; one that does not is a click, and two a double click.
    MouseArea {
        id: moveArea
        objectName: "titleBarMoveArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: pageContainer.startWindowDrag()
        onDoubleClicked: root.toggleMaximised()
    }

    ThemeCommonWidget {
        id: titleColor
        listenColor: AppThemeColors.AppThemeColor.color4
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }

        Text {
            objectName: "titleText"
            // Book names come from files: never markup.
            textFormat: Text.PlainText
            text: root.viewModel ? root.viewModel.title : ""
            font.pixelSize: 18
            color: titleColor.color
            elide: Text.ElideRight
            // Ends 8 before the left-most button, the mini-mode one.
            width: Math.max(0, root.width - 16 - 270 - 24 - 8)
        }
    }

    Item { objectName: "floatButtonSlot"; width: 24; height: 24
        anchors { right: parent.right; rightMargin: 270; verticalCenter: parent.verticalCenter }
        FloatButtonWidget {} }
    Item { id: searchSlot; objectName: "searchButtonSlot"; width: 24; height: 24
        anchors { right: parent.right; rightMargin: 230; verticalCenter: parent.verticalCenter }
        SearchButtonWidget {} }
    Item { id: settingsSlot; objectName: "settingsButtonSlot"; width: 24; height: 24
        anchors { right: parent.right; rightMargin: 190; verticalCenter: parent.verticalCenter }
        SettingsButtonWidget {} }
    Item { id: chapterSlot; objectName: "chapterButtonSlot"; width: 24; height: 24
        anchors { right: parent.right; rightMargin: 150; verticalCenter: parent.verticalCenter }
        ChapterButtonWidget {} }

    ThemeCommonWidget {
        id: captionColor
        listenColor: AppThemeColors.AppThemeColor.color4
        anchors { right: parent.right; top: parent.top }

        Row {
            CaptionButton {
                glyph: "minimise"
                glyphColor: captionColor.color
                onClicked: if (Window.window) Window.window.showMinimized()
            }
            CaptionButton {
                glyph: root.maximised ? "restore" : "maximise"
                glyphColor: captionColor.color
                onClicked: root.toggleMaximised()
            }
            CaptionButton {
                id: closeCaption
                glyph: "close"
                glyphColor: captionColor.color
                onClicked: if (Window.window) Window.window.close()
            }
        }
    }

    ThemeContainer {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        listenColor: AppThemeColors.AppThemeColor.color5
    }
}
