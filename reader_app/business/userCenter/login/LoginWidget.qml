import QtQuick
import Quorvel.Widgets
import "../../../base/widget"
import "../../../base/image"

// The login dialog: phone with the fixed +86, the SMS code with its resend countdown, the
// message line, the login button and the agreement. Modal; only its close icon or a login
// closes it.
Item {
    id: root
    objectName: "loginDialog"
    anchors.fill: parent

    property QtObject handle
    property QtObject viewModel
    readonly property color accent: "#00B86F"

    // A click outside the card does nothing.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    DialogViewport { card: card }

    Rectangle {
        id: card
        objectName: "loginCard"
        anchors.centerIn: parent
        width: 360
        height: 310
        radius: 12
        color: "#FFFFFF"
        border.width: 1
        border.color: "#E8E8E8"

        // A soft shadow, so the white card stands out on a white page.
        Rectangle {
            z: -1
            anchors { fill: parent; margins: -3; topMargin: -1; bottomMargin: -5 }
            radius: card.radius + 3
            color: "#14000000"
        }

        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        EasyImage {
            objectName: "loginClose"
            x: 16; y: 16
            width: 16; height: 16
            source: "assets/images/login/login_close.png"
            imageWidth: 16
            imageHeight: 16
            MouseArea {
                anchors { fill: parent; margins: -6 }
                cursorShape: Qt.PointingHandCursor
                onClicked: root.handle.close()
            }
        }

        Text {
            objectName: "loginTitle"
            y: 14
            width: parent.width
            text: "登录"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: "#333333"
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }

        Rectangle {
            id: phoneBox
            x: 24; y: 60
            width: parent.width - 48
            height: 44
            radius: 8
            color: "#F5F6F7"

            Text {
                id: areaCode
                objectName: "loginAreaCode"
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                text: "+86"
                textFormat: Text.PlainText
                color: "#333333"
                font.pixelSize: 14
            }
            Rectangle {
                id: areaDivider
                anchors { left: areaCode.right; leftMargin: 10; verticalCenter: parent.verticalCenter }
                width: 1; height: 16
                color: "#DDDDDD"
            }
            SimpleTextField {
                id: phoneField
                objectName: "loginPhoneField"
                anchors { left: areaDivider.right; leftMargin: 10; right: parent.right; rightMargin: 14
                          verticalCenter: parent.verticalCenter; verticalCenterOffset: 2 }
                hintText: "请输入手机号"
                digitsOnly: true
                maxLength: 11
                tabTarget: captchaField.editor
                onChanged: text => { if (root.viewModel) root.viewModel.updatePhoneNumber(text) }
            }
        }

        Rectangle {
            id: captchaBox
            x: 24; y: 116
            width: parent.width - 48
            height: 44
            radius: 8
            color: "#F5F6F7"

            SimpleTextField {
                id: captchaField
                objectName: "loginCaptchaField"
                anchors { left: parent.left; leftMargin: 14; right: requestText.left; rightMargin: 10
                          verticalCenter: parent.verticalCenter; verticalCenterOffset: 2 }
                hintText: "请输入验证码"
                digitsOnly: true
                maxLength: 6
                onChanged: text => { if (root.viewModel) root.viewModel.updateCaptcha(text) }
                Connections {
                    target: captchaField.editor
                    function onActiveFocusChanged() {
                        // A closing dialog takes the focus away too; that asks for nothing.
                        if (root.viewModel && root.visible)
                            root.viewModel.captchaFocusChanged()
                    }
                }
            }

            // Until a code was asked for, the first click into the field asks for one, and the
            // field takes no focus from the pointer.
            MouseArea {
                objectName: "loginCaptchaCover"
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: requestText.left }
                visible: root.viewModel !== null && !root.viewModel.hasRequestedCaptcha
                onClicked: root.viewModel.handleNeedSendCaptchaClicked()
            }

            Text {
                id: requestText
                objectName: "loginRequestCaptcha"
                readonly property int countdown: root.viewModel ? root.viewModel.countdown : 0
                anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                text: countdown === 0 ? "获取验证码" : countdown + "s后重新发送"
                textFormat: Text.PlainText
                color: countdown === 0 ? root.accent : "#999999"
                font.pixelSize: 14
                MouseArea {
                    anchors { fill: parent; margins: -6 }
                    cursorShape: requestText.countdown === 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: root.viewModel.fetchCaptcha()
                }
            }
        }

        Text {
            objectName: "loginMessage"
            x: 24; y: 168
            width: parent.width - 48
            height: 18
            visible: root.viewModel !== null && root.viewModel.hasErrorMessage
            text: root.viewModel ? root.viewModel.errorMessage : ""
            textFormat: Text.PlainText
            color: "#F04343"
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Rectangle {
            objectName: "loginButton"
            x: 24; y: 194
            width: parent.width - 48
            height: 44
            radius: 22
            color: root.accent
            Text {
                anchors.centerIn: parent
                text: "登录"
                textFormat: Text.PlainText
                color: "#FFFFFF"
                font.pixelSize: 16
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.viewModel.login()
            }
        }

        Row {
            objectName: "loginAgreement"
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 28 }
            spacing: 0

            EasyImage {
                objectName: "loginAgree"
                anchors.verticalCenter: parent.verticalCenter
                width: 14; height: 14
                source: root.viewModel && root.viewModel.isPrivacyPolicyChecked
                        ? "assets/images/login/login_agree_sel.png" : "assets/images/login/login_agree_nor.png"
                imageWidth: 14
                imageHeight: 14
                MouseArea {
                    anchors { fill: parent; margins: -6 }
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.viewModel.updatePrivacyPolicyButton()
                }
            }
            Item { width: 6; height: 1 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "登录即代表你同意"
                textFormat: Text.PlainText
                color: "#999999"
                font.pixelSize: 12
            }
            Text {
                objectName: "loginUserAgreement"
                anchors.verticalCenter: parent.verticalCenter
                text: "用户协议"
                textFormat: Text.PlainText
                color: "#3A7BF0"
                font.pixelSize: 12
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.viewModel.openUserAgreement()
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "和"
                textFormat: Text.PlainText
                color: "#999999"
                font.pixelSize: 12
            }
            Text {
                objectName: "loginPrivacyPolicy"
                anchors.verticalCenter: parent.verticalCenter
                text: "隐私政策"
                textFormat: Text.PlainText
                color: "#3A7BF0"
                font.pixelSize: 12
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.viewModel.openPrivacyPolicy()
                }
            }
        }
    }
}
