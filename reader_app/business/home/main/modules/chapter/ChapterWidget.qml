import QtQuick
import Quorvel.Theme
import Quorvel.Widgets
import "../../base/theme"
import "../../../../../base/widget"
import "../../../../../base/image"

// The chapter panel: the books and the chapters of the unfolded ones. Everything shown and done
// goes through ChapterViewModel; the panel keeps no state of its own.
ThemeContainer {
    id: root
    objectName: "chapterWidget"
    listenColor: AppThemeColors.AppThemeColor.color2
    implicitWidth: 280

    readonly property QtObject pageState: typeof pageContainer !== "undefined" ? pageContainer.pageState : null
    property QtObject viewModel: pageState ? pageState.viewModel("ChapterViewModel") : null
    // Where the rename and delete dialogs open.
    property Item dialogLayer: pageState ? pageState.overlayLayer : null

    readonly property bool dark: AppTheme ? AppTheme.dark === true : false
    readonly property color textColor: dark ? "#CCD4DB" : "#323A41"

    function shortName(name) {
        return name.length > 18 ? name.substring(0, 18) + "..." : name
    }

    function openDialog(file, properties, onAnswer) {
        if (!dialogLayer)
            return null
        const component = Qt.createComponent("../../../../../base/widget/" + file)
        if (component.status !== Component.Ready) {
            console.warn("[ChapterWidget] " + component.errorString())
            return null
        }
        const handle = handleComponent.createObject(root, { respond: onAnswer })
        properties.handle = handle
        const dialog = component.createObject(dialogLayer, properties)
        handle.dialog = dialog
        return dialog
    }

    // Answers once, then closes exactly its own dialog.
    Component {
        id: handleComponent
        QtObject {
            property var respond
            property Item dialog
            property bool done: false
            function answer(value) {
                if (done)
                    return
                done = true
                respond(value)
                close()
            }
            function close() {
                if (dialog) {
                    dialog.visible = false
                    dialog.destroy()
                }
                // The handle goes with its dialog.
                destroy()
            }
        }
    }

    function rename(index, name) {
        openDialog("EditDialog.qml", {
            title: "修改书名", initialText: name, editedText: name, confirmText: "确定", cancelText: "取消",
            maxLength: 20, hintText: "输入新的书籍名称(最多20个字)"
        }, text => {
            // The view model refuses an empty name.
            if (root.viewModel)
                root.viewModel.renameRow(index, text, name)
        })
    }

    function confirmDelete(index, name) {
        const shown = shortName(name)
        openDialog("AlertDialog.qml", {
            title: "确定删除书籍?", content: "将删除书本《" + shown + "》及其阅读信息, 此操作不可撤销"
        }, answer => {
            if (root.viewModel)
                root.viewModel.deleteRowAnswered(index, answer === 0, shown)
        })
    }

    function choose(index, name, text) {
        if (!viewModel)
            return
        if (text === "修改书名")
            rename(index, name)
        else if (text === "继续阅读")
            viewModel.continueRow(index)
        else if (text === "广告过滤")
            viewModel.filterRow(index)
        else if (text === "重新划分章节")
            viewModel.resetChapterRow(index)
        else if (text === "删除")
            confirmDelete(index, name)
    }

    Item {
        id: titleRow
        objectName: "chapterTitleRow"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 48

        ThemeCommonWidget {
            listenColor: AppThemeColors.AppThemeColor.color3
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            Text {
                objectName: "chapterTitle"
                text: "目录"
                textFormat: Text.PlainText
                color: parent.color
                font.pixelSize: 16
                font.bold: true
            }
        }

        EasyImage {
            objectName: "chapterImportButton"
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            imageWidth: 24
            imageHeight: 24
            source: "assets/images/chapter_import_button.png"
            TapHandler {
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: if (root.viewModel) root.viewModel.onImportFileClicked()
            }
        }
    }

    ThemeContainer {
        id: separator
        objectName: "chapterSeparator"
        listenColor: AppThemeColors.AppThemeColor.color5
        anchors { left: parent.left; right: parent.right; top: titleRow.bottom }
        height: 1
    }

    PositionedListView {
        id: list
        objectName: "chapterList"
        anchors { left: parent.left; right: parent.right; top: separator.bottom; bottom: parent.bottom }
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // The panel never shows blank space past its rows, nor a revealed row cut at its edge.
        clampJumps: true
        keepRowsWhole: true
        // Tells which rows changed; the list keeps its place and redraws only those.
        model: root.viewModel ? root.viewModel.rowModel : null
        scrollController: root.viewModel ? root.viewModel.listScrollController : null
        positionsListener: root.viewModel ? root.viewModel.itemPositionsListener : null

        delegate: Item {
            id: rowItem
            required property int index
            required property bool isBook
            required property bool isCurrentBook
            required property string name
            required property string progress
            required property bool folded
            required property bool isCurrentChapter
            objectName: isBook ? "bookRow" + index : "chapterRow" + index
            width: ListView.view.width
            height: isBook ? 44 : 34

            TapHandler {
                onTapped: if (root.viewModel) root.viewModel.clickRow(rowItem.index)
                onDoubleTapped: if (!rowItem.isBook && root.viewModel) root.viewModel.doubleClickRow(rowItem.index)
            }

            Loader {
                anchors.fill: parent
                sourceComponent: rowItem.isBook ? bookFace : chapterFace
            }

            Component {
                id: chapterFace
                Item {
                    Text {
                        objectName: "chapterName"
                        anchors { left: parent.left; right: parent.right; leftMargin: 40; rightMargin: 16
                                  verticalCenter: parent.verticalCenter }
                        text: rowItem.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 13
                        color: rowItem.isCurrentChapter ? "#00B86F" : (root.dark ? "#CCD4DB" : "#69757E")
                    }
                }
            }

            Component {
                id: bookFace
                MenuRightMouseRegionWidget {
                    objectName: "bookMenuRegion"
                    // Taken when the row is built, as the menu's actions expect.
                    readonly property string bookName: rowItem.name
                    // Asked again when the row becomes or stops being the current book's.
                    items: root.viewModel && rowItem.isCurrentBook !== undefined ? root.viewModel.menuItems(rowItem.index) : []
                    onChoose: (index, text) => root.choose(rowItem.index, bookName, text)

                    HoverHandler { id: hover }

                    Item {
                        width: rowItem.width
                        height: rowItem.height

                        EasyImage {
                            id: foldIcon
                            objectName: "foldIcon"
                            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                            imageWidth: 16
                            imageHeight: 16
                            source: rowItem.folded ? "assets/images/chapter_book_fold.png"
                                                             : "assets/images/chapter_book_unfold.png"
                        }
                        Text {
                            objectName: "bookName"
                            anchors { left: foldIcon.right; leftMargin: 8; right: trailing.left; rightMargin: 8
                                      verticalCenter: parent.verticalCenter }
                            text: rowItem.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 15
                            color: root.textColor
                        }
                        Row {
                            id: trailing
                            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                            spacing: 8

                            Text {
                                objectName: "bookProgress"
                                visible: !hover.hovered
                                anchors.verticalCenter: parent.verticalCenter
                                text: rowItem.progress
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: root.textColor
                            }
                            Rectangle {
                                objectName: "continueButton"
                                visible: hover.hovered && !rowItem.isCurrentBook
                                anchors.verticalCenter: parent.verticalCenter
                                width: continueText.implicitWidth + 12; height: 20; radius: 10
                                color: "#00B86F"
                                Text {
                                    id: continueText
                                    anchors.centerIn: parent
                                    text: "继续阅读"
                                    color: "white"
                                    font.pixelSize: 11
                                }
                                MouseArea {
                                    // Takes the press, so the row under it neither folds nor unfolds.
                                    anchors.fill: parent
                                    onClicked: if (root.viewModel) root.viewModel.continueRow(rowItem.index)
                                }
                            }
                            EasyImage {
                                objectName: "deleteButton"
                                visible: hover.hovered
                                anchors.verticalCenter: parent.verticalCenter
                                imageWidth: 16
                                imageHeight: 16
                                source: "assets/images/chapter_book_delete.png"
                                MouseArea {
                                    // Takes the press, so the row under it neither folds nor unfolds.
                                    anchors.fill: parent
                                    onClicked: root.confirmDelete(rowItem.index, rowItem.name)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
