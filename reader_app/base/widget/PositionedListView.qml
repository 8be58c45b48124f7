import QtQuick
import Quorvel.Widgets

// A ListView that a view model moves through `scrollController` (a ListScrollController) and
// that tells `positionsListener` (an ItemPositionsListener) which rows are on screen. Every
// delegate must declare `required property int index`.
ListView {
    id: root

    property QtObject scrollController: null
    property QtObject positionsListener: null
    property alias clampJumps: adaptor.clampJumps
    property alias keepRowsWhole: adaptor.keepRowsWhole
    readonly property alias adaptor: adaptor

    function jumpTo(index, alignment) { adaptor.jumpTo(index, alignment) }

    PositionedListAdaptor {
        id: adaptor
        // Beside the rows, not among them.
        parent: root
        listView: root
        controller: root.scrollController
        listener: root.positionsListener
    }
}
