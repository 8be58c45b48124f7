import QtQuick
import QtQuick.Window

Window {
    id: mainWindow
    width: 800
    height: 600
    minimumWidth: 800
    minimumHeight: 600
    title: qsTr("Quorvel")
    color: "#ffffff"
    Component.onCompleted: visible = true
}
