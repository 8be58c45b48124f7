import QtQuick
import QtQuick.Dialogs

// The open-file dialog for book files; answers with the chosen files' URLs.
Item {
    id: root
    property QtObject handle
    property var nameFilters: []

    FileDialog {
        id: dialog
        fileMode: FileDialog.OpenFiles
        nameFilters: root.nameFilters
        onAccepted: root.handle.answer(dialog.selectedFiles)
        onRejected: root.handle.answer([])
    }

    Component.onCompleted: dialog.open()
}
