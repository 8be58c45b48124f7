import QtQuick

// Its content on a background that fades linearly from one colour to another in 250 ms. Each
// `play` starts the fade again from its first colour; the owner calls it at every rebuild.
Item {
    id: root

    readonly property alias color: background.color
    readonly property alias animation: fade
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function play(from, to) {
        fade.stop()
        fade.from = from
        fade.to = to
        background.color = from
        fade.start()
    }

    Rectangle {
        id: background
        anchors.fill: parent
        color: "transparent"
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    ColorAnimation {
        id: fade
        target: background
        property: "color"
        duration: 250
        easing.type: Easing.Linear
    }
}
