import QtQuick
import QtQuick.Controls.Basic

// Where a modal dialog's card lies: in the middle of the window while the window can hold it. A
// window smaller than the card (a small or scaled screen) scrolls it, by the wheel or the bars at
// its edges, so every part of the card can still be reached. Declared beside the card, above the
// dialog's barrier, with `card` naming it: the card moves into the scrolling area.
Item {
    id: root
    objectName: "dialogViewport"

    property Item card
    readonly property bool scrolls: view.contentWidth > view.width || view.contentHeight > view.height

    anchors.fill: parent

    onCardChanged: if (card) card.parent = view.contentItem

    Flickable {
        id: view
        objectName: "dialogViewportArea"
        anchors.fill: parent
        contentWidth: Math.max(width, root.card ? root.card.width : 0)
        contentHeight: Math.max(height, root.card ? root.card.height : 0)
        // Only the wheel and the bars scroll: a drag on the card stays the card's.
        interactive: false
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: ScrollBar {
            objectName: "dialogViewportBar"
            policy: view.contentHeight > view.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        ScrollBar.horizontal: ScrollBar {
            policy: view.contentWidth > view.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
    }

    // Sees the wheel after the card's own scrolling lists, and before the dialog's barrier.
    WheelHandler {
        target: null
        enabled: root.scrolls
        onWheel: function(event) {
            const step = function(pixels, angle) { return pixels !== 0 ? pixels : angle / 120 * 48 }
            let dy = step(event.pixelDelta.y, event.angleDelta.y)
            let dx = step(event.pixelDelta.x, event.angleDelta.x)
            // A plain wheel over a card that is only too wide moves it sideways.
            if (view.contentHeight <= view.height && dx === 0) {
                dx = dy
                dy = 0
            }
            view.contentY = Math.max(0, Math.min(view.contentHeight - view.height, view.contentY - dy))
            view.contentX = Math.max(0, Math.min(view.contentWidth - view.width, view.contentX - dx))
        }
    }
}
