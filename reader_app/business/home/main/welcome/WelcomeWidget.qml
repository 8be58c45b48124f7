import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Theme
import "../base/theme"
import "../../../../base/image"

// Covers the reading area while no book is shown: the greeting with the open-file button, or
// the loading notice while a book is being prepared.
ThemeContainer {
    id: root
    objectName: "welcome"

    readonly property QtObject viewModel: pageContainer.pageState
        ? pageContainer.pageState.viewModel("WelcomeViewModel") : null
    readonly property string status: viewModel ? viewModel.status : "import"

    listenColor: AppThemeColors.AppThemeColor.color1
    visible: status !== "hide"

    // Takes every press over the area it covers, so the reader below never sees them: a drag
    // here moves the window, as it would anywhere else on the page.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: function(wheel) { wheel.accepted = true }
        onPressed: function(mouse) {
            if (mouse.button === Qt.LeftButton)
                pageContainer.startWindowDrag()
        }
    }

    ThemeCommonWidget {
        id: textColor
        listenColor: AppThemeColors.AppThemeColor.color3
        anchors.fill: parent

        // In the middle while the area holds it; an area lower than the greeting (a small or
        // scaled screen) scrolls it by the wheel or the bar, so the open-file button stays in
        // reach.
        Flickable {
            id: scroller
            objectName: "welcomeScroller"
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, greeting.height)
            // Only the wheel and the bar scroll: a drag here still moves the window.
            interactive: false
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ScrollBar.vertical: ScrollBar {
                objectName: "welcomeScrollBar"
                policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Item {
                width: scroller.contentWidth
                height: scroller.contentHeight

                Column {
                    id: greeting
                    anchors.centerIn: parent
                    spacing: 30

                    ThemeImageWidget {
                        anchors.horizontalCenter: parent.horizontalCenter
                        imageName: "assets/images/themeImage/welcome_image.png"
                        themeStyles: [AppThemeStyles.AppThemeStyle.book, AppThemeStyles.AppThemeStyle.dark]
                        width: 218
                        height: 153

                        EasyImage {
                            objectName: "welcomeImage"
                            source: parent.assetName
                            imageWidth: 218
                            imageHeight: 153
                        }
                    }

                    Column {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: root.status === "import"
                        spacing: 18

                        Text {
                            objectName: "welcomeGreeting"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "欢迎使用Quorvel听书"
                            font.pixelSize: 28
                            font.weight: Font.DemiBold
                            color: textColor.color
                        }
                        EasyImage {
                            objectName: "openFileButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            source: "assets/images/open_file.png"
                            imageWidth: 100
                            imageHeight: 40

                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: if (root.viewModel) root.viewModel.onOpenFileClick()
                            }
                        }
                    }

                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: root.status === "loading"
                        width: loadingRow.implicitWidth
                        height: loadingRow.implicitHeight + 58

                        Row {
                            id: loadingRow
                            spacing: 25

                            Text {
                                objectName: "welcomeLoading"
                                text: "书籍加载中"
                                font.pixelSize: 28
                                font.weight: Font.DemiBold
                                color: textColor.color
                            }
                            // An indeterminate spinner: a three-quarter ring in the accent green.
                            Canvas {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20
                                height: 20
                                onPaint: {
                                    const ctx = getContext("2d")
                                    ctx.reset()
                                    ctx.lineWidth = 3
                                    ctx.lineCap = "round"
                                    ctx.strokeStyle = "#00B86F"
                                    ctx.beginPath()
                                    ctx.arc(10, 10, 8.5, 0, Math.PI * 1.5)
                                    ctx.stroke()
                                }
                                RotationAnimator on rotation {
                                    from: 0
                                    to: 360
                                    duration: 1000
                                    loops: Animation.Infinite
                                    running: root.status === "loading"
                                }
                            }
                        }
                    }
                }
            }
        }

        WheelHandler {
            target: null
            enabled: scroller.contentHeight > scroller.height
            onWheel: function(event) {
                const dy = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 48
                scroller.contentY = Math.max(0, Math.min(scroller.contentHeight - scroller.height,
                                                         scroller.contentY - dy))
            }
        }
    }
}
