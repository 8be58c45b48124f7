import QtQuick

// The thumb every slider uses: a green dot of 6.
Rectangle {
    width: 6
    height: 6
    radius: 3
    color: "#00B86F"
}
