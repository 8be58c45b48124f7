import QtQuick
import Quorvel.Theme
import Quorvel.ReaderView
import "../../../../../../base/widget"

// One page of the reader: the paragraph list of the book, positioned by the reader view model.
Item {
    id: page
    objectName: "readerPage" + pageIndex

    property int pageIndex: 0
    // The ReaderWidget that holds the page.
    property Item reader: null

    readonly property QtObject viewModel: reader ? reader.viewModel : null
    readonly property QtObject appearance: reader ? reader.appearance : null
    readonly property bool doubleMode: reader ? reader.doubleMode : false
    readonly property alias list: list
    readonly property alias listModel: listModel
    // Top and bottom inner margins of the list.
    readonly property int verticalMargin: 28
    // The appearance margin, left and right of the text. The rows span the page, so the text is
    // inset within them: a vertical list's own left and right margins move no row.
    readonly property real sideMargin: appearance ? appearance.margin : 0

    // A hidden page keeps its place and its scroll state; it is only not drawn.
    opacity: {
        void (reader ? reader.viewModelRevision : 0)
        return viewModel && typeof viewModel.pageHidden === "function" && viewModel.pageHidden(pageIndex) ? 0 : 1
    }

    function _method(name) {
        return viewModel && typeof viewModel[name] === "function" ? viewModel[name] : null
    }

    ReaderParagraphListModel {
        id: listModel
        readerData: page.reader ? page.reader.readerData : null
    }

    // What the reader view model changed (filtered paragraphs, page flags) shows on the rows.
    Connections {
        target: page.viewModel
        ignoreUnknownSignals: true
        function onChanged() { listModel.refresh() }
    }

    // In double-page mode the whole page, margins included, turns the page on a click that
    // does not land on a sentence.
    TapHandler {
        enabled: page.doubleMode
        onTapped: if (page.reader) page.reader._safeHandler("onContentTapped", [page.pageIndex])
    }

    PositionedListView {
        id: list
        objectName: "readerList" + page.pageIndex
        anchors.fill: parent
        clip: true
        model: listModel
        topMargin: page.verticalMargin
        bottomMargin: page.verticalMargin
        // In double-page mode the view model turns the pages itself.
        interactive: !page.doubleMode
        boundsBehavior: Flickable.StopAtBounds
        scrollController: page._method("itemScrollController") ? page.viewModel.itemScrollController(page.pageIndex) : null
        positionsListener: page._method("itemPositionsListener") ? page.viewModel.itemPositionsListener(page.pageIndex) : null

        // Wheel steps matter only where the user scrolls: the left page, which stays through
        // page-mode changes (the right one goes with double-page mode).
        Component.onCompleted: {
            if (page.pageIndex === 0 && page._method("setWheelScrollController"))
                page.reader._safeHandler("setWheelScrollController", [list])
        }

        delegate: Item {
            id: row
            required property int index
            required property bool isEnd
            objectName: isEnd ? "readerEnd" : "readerRow" + index
            width: ListView.view.width
            height: isEnd ? Math.max(0, (Window.height > 0 ? Window.height : page.height) - 58)
                          : paragraph.implicitHeight

            // A place in the text at height y of the row, and the row's height of that place
            // after a re-wrap: the list keeps the line at its top when its width changes.
            function anchorAt(y) { return isEnd ? -1 : paragraph.textPositionAt(y) }
            function anchorY(anchor) { return paragraph.lineTopOf(anchor) }
            // Where a page's edge at height y of the row cuts no line, and where a sentence of
            // the paragraph lies: for page turns and speech inside a paragraph.
            function lineEdgeAt(y, below) { return isEnd ? -1 : paragraph.lineEdgeAt(y, below) }
            function placeExtent(sentence) { return isEnd ? [] : paragraph.sentenceExtent(sentence) }

            ReaderParagraphItem {
                id: paragraph
                objectName: "readerParagraph"
                visible: !row.isEnd
                x: page.sideMargin
                width: Math.max(0, row.width - 2 * page.sideMargin)
                height: implicitHeight
                listModel: row.isEnd ? null : page.listModel
                paragraphIndex: row.index
                pageIndex: page.pageIndex
                doubleMode: page.doubleMode
                opacity: cutByPage ? 0 : 1
                textColor: page.appearance ? page.appearance.currentTextColor : "black"
                fontSize: page.appearance ? page.appearance.fontSize : 18
                letterSpacing: page.appearance ? page.appearance.letterSpacing : 0
                rowSpacing: page.appearance ? page.appearance.rowSpacing : 1.8
                fontFamily: page.appearance ? page.appearance.currentFont : ""
                dark: !!(AppTheme && AppTheme.dark)
                speakingTexts: page.viewModel && page.viewModel.speakingTexts ? page.viewModel.speakingTexts : []

                onSentenceClicked: (sentence, pageIndex) => page.reader._safeHandler("onSentenceTapped", [pageIndex])
                onSentenceEntered: (sentence, pageIndex) => page.reader._safeHandler(
                    "onMouseEnterSentence", [{ "bookParagraphIndex": row.index, "sentenceIndex": sentence }, pageIndex])
                onSentenceExited: () => page.reader._safeHandler("onMouseExitSentence", [])
            }

            Loader {
                active: row.isEnd
                anchors.fill: parent
                sourceComponent: Item {
                    objectName: "readerEndMarker"
                    Column {
                        anchors.centerIn: parent
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "全文完"
                            font.pixelSize: 24
                            font.weight: Font.Bold
                            color: page.appearance ? page.appearance.currentTextColor : "black"
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "THE END"
                            font.pixelSize: 16
                            font.weight: Font.Bold
                            color: page.appearance ? page.appearance.currentTextColor : "black"
                        }
                    }
                }
            }
        }
    }

    // Covers the list's scroll bar with the page background, fading with it.
    ColorAnimationWidget {
        id: scrollBarCover
        objectName: "scrollBarCover"
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: 10

        function fade() {
            if (page.appearance)
                play(page.appearance.lastBgColor, page.appearance.currentBgColor)
        }

        Component.onCompleted: fade()

        Connections {
            target: page.appearance
            function onChanged() { scrollBarCover.fade() }
        }
    }
}
