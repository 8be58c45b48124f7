import QtQuick
import Quorvel.Theme

// The book: one page, or two side by side in double-page mode, each a list of the book's
// paragraphs that ends with the end marker. It only draws and passes input on: positions and
// scrolling belong to the reader view model, the text to the reader data, the look to the
// appearance and the theme.
Item {
    id: root
    objectName: "readerWidget"

    readonly property QtObject pageState: typeof pageContainer !== "undefined" && pageContainer
        ? pageContainer.pageState : null
    property QtObject viewModel: pageState ? pageState.viewModel("ReaderViewModel") : null
    property QtObject readerData: pageState ? pageState.viewModel("ReaderDataViewModel")
                                            : (viewModel && viewModel.readerData ? viewModel.readerData : null)
    property QtObject appearance: pageState ? pageState.viewModel("AppearanceViewModel") : null

    readonly property bool doubleMode: !!(viewModel && viewModel.doubleMode)
    readonly property int pageCount: doubleMode ? 2 : 1
    // Grows at every notification of the reader view model, for what only its methods tell.
    property int viewModelRevision: 0

    // Input goes to the reader view model's handler when it has one; whatever the handler
    // throws stays here.
    function _safeHandler(name, args) {
        const target = root.viewModel
        if (!target || typeof target[name] !== "function")
            return
        try {
            target[name].apply(target, args)
        } catch (error) {
        }
    }

    Connections {
        target: root.viewModel
        ignoreUnknownSignals: true
        function onChanged() { root.viewModelRevision++ }
    }

    // The left page stays through page-mode changes, so it keeps its list and scroll state; the
    // right one exists only in double-page mode.
    ReaderPageWidget {
        pageIndex: 0
        width: root.width / root.pageCount
        height: root.height
        reader: root
    }

    Loader {
        active: root.doubleMode
        x: root.width / 2
        width: root.width / 2
        height: root.height
        sourceComponent: ReaderPageWidget {
            pageIndex: 1
            reader: root
        }
    }
}
