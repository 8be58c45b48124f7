import QtQuick
import "../../../base/image"

// The login banner: an invitation to log in while nobody is, else the masked phone with a
// logout button.
Item {
    id: root
    objectName: "bannerLogin"
    width: 288
    height: 120

    property QtObject viewModel
    readonly property bool signedIn: viewModel !== null && viewModel.isLogin

    EasyImage {
        objectName: "bannerUnlogin"
        anchors.fill: parent
        visible: !root.signedIn
        source: "assets/images/banner/banner_unlogin.png"
        imageWidth: 288
        imageHeight: 120
        MouseArea {
            anchors.fill: parent
            enabled: !root.signedIn
            cursorShape: Qt.PointingHandCursor
            onClicked: root.viewModel.showLogin(root)
        }
    }

    Item {
        anchors.fill: parent
        visible: root.signedIn

        EasyImage {
            anchors.fill: parent
            source: "assets/images/banner/banner_login_bg.png"
            imageWidth: 288
            imageHeight: 120
        }
        Text {
            objectName: "bannerPhone"
            x: 60; y: 42
            width: logout.x - x - 8
            text: root.signedIn ? root.viewModel.maskedPhone : ""
            textFormat: Text.PlainText
            color: "#666666"
            font.pixelSize: 14
            elide: Text.ElideRight
        }
        EasyImage {
            id: logout
            objectName: "bannerLogout"
            x: parent.width - 16 - 14; y: 45
            width: 14; height: 14
            source: logoutArea.containsMouse ? "assets/images/banner/banner_logout_icon_hover.png"
                                             : "assets/images/banner/banner_logout_icon.png"
            imageWidth: 14
            imageHeight: 14
            MouseArea {
                id: logoutArea
                anchors { fill: parent; margins: -6 }
                enabled: root.signedIn
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.viewModel.logout()
            }
        }
    }
}
