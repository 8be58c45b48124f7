import QtQuick
import Quorvel.Theme
import "../../base/theme"

// The results, then one footer entry with the loading state. Reaching the end loads the next
// page. Book text is escaped before it goes into the styled snippet: it is never markup.
ListView {
    id: root
    objectName: "searchResultList"

    property QtObject viewModel
    readonly property var rows: viewModel ? viewModel.results : []

    function themeColor(slot) {
        return AppTheme.themeColors ? AppTheme.themeColors[slot] : "#000000"
    }
    function escaped(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                           .replace(/"/g, "&quot;")
    }
    function snippet(row) {
        const normal = themeColor(AppThemeColors.AppThemeColor.color4)
        const strong = themeColor(AppThemeColors.AppThemeColor.color3)
        return "<font color=\"" + normal + "\">" + escaped(row.before) + "</font>"
             + "<font color=\"" + strong + "\"><b>" + escaped(row.match) + "</b></font>"
             + "<font color=\"" + normal + "\">" + escaped(row.after) + "</font>"
    }

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: viewModel && viewModel.hasEntries ? rows.length + 1 : 0

    Connections {
        target: root.viewModel
        function onScrollToTop() { root.positionViewAtBeginning() }
    }

    // Only while pages are left: at the end of a finished list every scroll step would reload it.
    onContentYChanged: {
        if (viewModel && viewModel.hasMore && count > 0 && contentHeight > height && atYEnd)
            viewModel.onScrolledToEnd()
    }
    // A page that does not fill the list cannot be scrolled to its end: the next one follows.
    onContentHeightChanged: {
        if (viewModel && viewModel.hasMore && count > 0 && contentHeight <= height)
            Qt.callLater(() => { if (viewModel && viewModel.hasMore && contentHeight <= height) viewModel.onScrolledToEnd() })
    }

    delegate: Item {
        id: entry
        required property int index
        readonly property bool isFooter: index >= root.rows.length
        width: ListView.view.width
        height: isFooter ? footer.height : result.height

        Item {
            id: footer
            objectName: "searchFooter"
            visible: entry.isFooter
            width: parent.width
            height: root.viewModel && root.viewModel.nothingFound ? 80 : 30
            Text {
                objectName: "searchFooterText"
                anchors.centerIn: parent
                text: root.viewModel ? root.viewModel.footerText : ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: root.themeColor(AppThemeColors.AppThemeColor.color4)
            }
        }

        Item {
            id: result
            objectName: "searchResult"
            visible: !entry.isFooter
            width: parent.width
            height: visible ? column.height + 20 : 0
            readonly property var row: entry.isFooter ? null : root.rows[entry.index]

            Column {
                id: column
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12; topMargin: 10 }
                spacing: 4

                Row {
                    width: parent.width
                    spacing: 6
                    Text {
                        objectName: "searchResultChapter"
                        width: parent.width - progress.width - parent.spacing
                        text: result.row ? result.row.chapterName : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 14
                        color: root.themeColor(AppThemeColors.AppThemeColor.color3)
                    }
                    Text {
                        id: progress
                        objectName: "searchResultProgress"
                        anchors.verticalCenter: parent.verticalCenter
                        text: result.row ? result.row.progress : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: root.themeColor(AppThemeColors.AppThemeColor.color4)
                    }
                }

                Text {
                    objectName: "searchResultSnippet"
                    width: parent.width
                    text: result.row ? root.snippet(result.row) : ""
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 12
                }
            }

            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1
                visible: entry.index < root.rows.length - 1
                color: root.themeColor(AppThemeColors.AppThemeColor.color5)
            }

            TapHandler {
                onTapped: if (root.viewModel) root.viewModel.jumpToResult(entry.index)
            }
        }
    }
}
