import QtQuick

// Put into a tab: the underline of the selected one, the same length under any tab.
Rectangle {
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    width: 64
    height: 3
    radius: 1.5
    color: "#00B86F"
}
