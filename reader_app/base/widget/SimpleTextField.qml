import QtQuick
import Quorvel.Widgets

// The one text field of the application. While it has the focus the keyboard hook's key reports
// are off; hiding or closing it (`shown`), a press outside it and Escape give the keyboard back.
// Its length limit counts user-perceived characters and leaves an input method's pre-edit alone.
// A field of a dialog takes the keyboard when it opens (`focusOnOpen`), and Return completes it.
// A multi-line field is `maxLines` lines high, however much it holds; it scrolls, by the wheel and
// after the caret, so what is typed is always in sight.
Item {
    id: root

    property var text: undefined
    property string hintText
    property int maxLines: 1
    property int maxLength: 0
    property bool showCounter: false
    property bool inputEnabled: true
    // Only the digits 0 to 9 are kept of what is typed or pasted.
    property bool digitsOnly: false
    // Where Tab moves the keyboard focus; without one Tab is the editor's own.
    property Item tabTarget: null
    property color textColor: "#333333"
    property color hintColor: "#999999"
    property int fontSize: 14
    property int textAlign: TextEdit.AlignLeft
    property color cursorColor: "#00B86F"
    // False while the page holding the field is closed but still drawn (a collapsing panel).
    property bool shown: true
    // Takes the keyboard when built, and each time it is shown again.
    property bool focusOnOpen: false
    // Return completes the editing (`editingComplete`); Shift+Return still breaks a line.
    property bool returnCompletes: singleLine
    readonly property alias editor: edit
    readonly property alias fieldState: textFieldState
    readonly property bool singleLine: maxLines === 1
    // What the field holds in user-perceived characters, as its limit counts them.
    readonly property int characterCount: edit._count
    readonly property int lineHeight: fontSize + 6

    signal changed(string text)
    signal editingComplete()

    implicitWidth: 200
    // An empty single-line editor is taller than its text, and the hint fills it.
    implicitHeight: (singleLine ? edit.height : maxLines * lineHeight) + (counter.visible ? counter.height : 0)

    SimpleTextFieldState {
        id: textFieldState
        editor: edit
        shown: root.shown
        onInitialTextDue: {
            // The field took the keyboard at once: once the user has typed or pressed a key in
            // it (Ctrl+A before typing over), it stays as they had it.
            if (edit._typed)
                return
            edit._arriving = true
            edit.text = root.text === undefined || root.text === null ? "" : root.text
            edit.cursorPosition = edit.length
            edit._arriving = false
        }
    }

    function takeFocus() {
        if (root.shown && root.visible && root.inputEnabled)
            edit.forceActiveFocus()
    }

    Component.onCompleted: {
        textFieldState.start()
        if (focusOnOpen)
            Qt.callLater(root.takeFocus)
    }
    // After the field's own state has seen it shown: a field out of sight refuses the focus.
    onShownChanged: if (shown && focusOnOpen) Qt.callLater(root.takeFocus)
    onInputEnabledChanged: if (inputEnabled && focusOnOpen) Qt.callLater(root.takeFocus)

    Flickable {
        id: view
        objectName: "textView"
        width: parent.width
        height: root.height - (counter.visible ? counter.height : 0)
        contentWidth: edit.width
        contentHeight: edit.height
        // A drag in the field selects its text; the caret and the wheel move it.
        interactive: false
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        function keepCaretInView() {
            const caret = edit.cursorRectangle
            contentX = ScrollGeometry.revealed(contentX, width, 0, contentWidth - width, caret.x, Math.max(caret.width, 2))
            contentY = ScrollGeometry.revealed(contentY, height, 0, contentHeight - height, caret.y, caret.height)
        }
        onWidthChanged: keepCaretInView()
        onHeightChanged: keepCaretInView()
        onContentWidthChanged: keepCaretInView()
        onContentHeightChanged: keepCaretInView()

        TextEdit {
            id: edit
            objectName: "textEdit"
            // One line runs on to the right, the caret's room included.
            width: root.singleLine ? Math.max(view.width, implicitWidth + 2) : view.width
            height: root.singleLine ? Math.max(implicitHeight, font.pixelSize + 8) : Math.max(implicitHeight, view.height)
            enabled: root.inputEnabled
            readOnly: !root.inputEnabled
            clip: true
            wrapMode: root.singleLine ? TextEdit.NoWrap : TextEdit.Wrap
            textFormat: TextEdit.PlainText
            selectByMouse: true
            persistentSelection: false
            color: root.textColor
            font.pixelSize: root.fontSize
            horizontalAlignment: root.textAlign
            activeFocusOnTab: false
            cursorDelegate: Rectangle { width: 2; color: root.cursorColor; visible: edit.cursorVisible }

            property string _kept: ""
            property int _keptCursor: 0
            property bool _applying: false
            property bool _typed: false
            property bool _arriving: false
            property int _count: 0

            onCursorRectangleChanged: view.keepCaretInView()

            onTextChanged: {
                if (_applying)
                    return
                let typed = text
                let typedCursor = cursorPosition
                if (root.digitsOnly) {
                    const before = text.slice(0, cursorPosition).replace(/[^0-9]/g, "")
                    typed = before + text.slice(cursorPosition).replace(/[^0-9]/g, "")
                    typedCursor = before.length
                }
                // The limit works on committed text; a pre-edit is the input method's own.
                const kept = textFieldState.limit(_kept, _keptCursor, typed, typedCursor, root.maxLength)
                if (kept.text !== text) {
                    _applying = true
                    text = kept.text
                    cursorPosition = Math.max(0, Math.min(kept.cursor, length))
                    _applying = false
                    if (kept.resend)
                        Qt.inputMethod.update(Qt.ImQueryInput)
                }
                _kept = text
                _keptCursor = cursorPosition
                _count = textFieldState.count(text)
                if (!_arriving)
                    _typed = true
                textFieldState.noteText(root.objectName, text)
                root.changed(text)
            }
            Keys.onPressed: event => {
                _typed = true
                event.accepted = false
            }
            Keys.onReturnPressed: event => {
                // Return ends an input method's composition, not the editing.
                if (root.returnCompletes && !edit.inputMethodComposing && !(event.modifiers & Qt.ShiftModifier)) {
                    root.editingComplete()
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }
            Keys.onEnterPressed: event => Keys.returnPressed(event)
            Keys.onTabPressed: event => {
                event.accepted = root.tabTarget !== null
                if (event.accepted)
                    root.tabTarget.forceActiveFocus(Qt.TabFocusReason)
            }

            Text {
                objectName: "hint"
                anchors.fill: parent
                visible: edit.length === 0 && !edit.inputMethodComposing
                text: root.hintText
                textFormat: Text.PlainText
                color: root.hintColor
                font.pixelSize: root.fontSize
                horizontalAlignment: root.textAlign
                elide: Text.ElideRight
            }
        }
    }

    // The wheel scrolls a multi-line field's lines; at their ends it goes on to what lies below.
    MouseArea {
        objectName: "textWheel"
        anchors.fill: view
        enabled: !root.singleLine
        acceptedButtons: Qt.NoButton
        onWheel: wheel => {
            const to = ScrollGeometry.wheelScrolled(false, view.contentY, 0, view.contentHeight - view.height,
                                                    wheel.angleDelta, wheel.pixelDelta, 3 * root.lineHeight)
            wheel.accepted = to !== view.contentY
            view.contentY = to
        }
    }

    Text {
        id: counter
        objectName: "counter"
        anchors { right: parent.right; top: view.bottom }
        visible: root.showCounter && root.maxLength > 0
        text: root.characterCount + "/" + root.maxLength
        color: root.hintColor
        font.pixelSize: 12
    }
}
