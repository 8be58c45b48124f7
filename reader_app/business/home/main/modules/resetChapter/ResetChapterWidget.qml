import QtQuick
import Quorvel.Widgets
import "../../../../../base/widget"
import "../../../../../base/image"

// The dialog that divides a book into chapters anew, with its rule list and example picture.
Item {
    id: root
    objectName: "resetChapterDialog"
    anchors.fill: parent

    property QtObject handle
    property QtObject viewModel
    readonly property bool customSelected: viewModel ? viewModel.customSelected : false

    // Modal: a click outside does nothing.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    DialogViewport { card: panel }

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: 420
        height: 388
        radius: 8
        color: "#FFFFFF"
        clip: true

        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        Text {
            objectName: "resetClose"
            x: 16; y: 12
            width: 24; height: 24
            text: "\u00D7"
            color: "#666666"
            font.pixelSize: 22
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.viewModel.close()
            }
        }

        Text {
            y: 14
            width: parent.width
            text: "章节划分"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: "#333333"
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }

        Rectangle {
            id: ruleRow
            objectName: "ruleRow"
            x: 24; y: 52
            width: parent.width - 48
            height: 36
            radius: 6
            color: "#F2F2F2"
            Text {
                objectName: "ruleName"
                anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                text: root.viewModel ? root.viewModel.currentRegexName : ""
                textFormat: Text.PlainText
                color: "#333333"
                font.pixelSize: 14
            }
            Text {
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                text: root.viewModel && root.viewModel.animationStatus ? "\u25B4" : "\u25BE"
                color: "#666666"
                font.pixelSize: 14
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.viewModel.updateAnimationStatus()
            }
        }

        Rectangle {
            id: expressionBox
            x: 24
            anchors.top: ruleRow.bottom
            anchors.topMargin: 12
            width: parent.width - 48
            height: 170
            radius: 6
            color: "#F2F2F2"
            clip: true

            // Above the link's strip; a long expression scrolls inside it.
            SimpleTextField {
                id: field
                objectName: "expressionField"
                anchors { fill: parent; margins: 10; bottomMargin: 28 }
                text: root.viewModel ? root.viewModel.text : ""
                hintText: "请输入表达式"
                maxLines: 6
                inputEnabled: root.customSelected
                focusOnOpen: true
                returnCompletes: true
                onEditingComplete: root.viewModel.confirm()
                // Typed text stays in the view model until confirmed; the example is not.
                onChanged: text => {
                    if (root.customSelected)
                        root.viewModel.text = text
                }
            }

            // A newly selected rule replaces whatever the field shows.
            Connections {
                target: root.viewModel
                function onChanged() {
                    if (field.editor.text !== root.viewModel.text)
                        field.editor.text = root.viewModel.text
                }
            }

            Item {
                objectName: "exampleLink"
                visible: root.customSelected
                anchors { right: parent.right; bottom: parent.bottom; margins: 8 }
                width: linkRow.width
                height: linkRow.height
                Row {
                    id: linkRow
                    spacing: 2
                    Text { text: "表达式示例"; textFormat: Text.PlainText; color: "#00B86F"; font.pixelSize: 12 }
                    Text { text: "\u203A"; color: "#00B86F"; font.pixelSize: 12 }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.viewModel.updateExampleAnimationStatus()
                }
            }
        }

        DialogButton {
            objectName: "resetConfirm"
            anchors { horizontalCenter: parent.horizontalCenter; top: expressionBox.bottom; topMargin: 20 }
            text: "确定"
            onClicked: root.viewModel.confirm()
        }

        Row {
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 20 }
            spacing: 4
            Text { text: "\u26A0"; color: "#F5222D"; font.pixelSize: 12 }
            Text {
                objectName: "resetWarning"
                text: "划分章节将重置阅读进度"
                textFormat: Text.PlainText
                color: "#F5222D"
                font.pixelSize: 12
            }
        }

        // The rule list: grows down from under the rule row.
        Rectangle {
            id: ruleList
            objectName: "ruleList"
            readonly property bool opening: root.viewModel ? root.viewModel.animationStatus : false
            readonly property real fraction:
                WidgetSupport.curveValue(opening ? 2 : 1, listAnimation.position)
            visible: root.viewModel ? root.viewModel.showStatus : false
            x: 0
            y: ruleRow.y + ruleRow.height + 4
            width: parent.width
            height: (parent.height - y) * fraction
            color: "#FFFFFF"
            clip: true

            onOpeningChanged: opening ? listAnimation.forward() : listAnimation.reverse()
            // On the application's clock, so the list opens and closes on virtual time too.
            CustomAnimationController {
                id: listAnimation
                duration: 250
                onStatusChanged: function(status) {
                    if (status === CustomAnimationController.Status.dismissed && !ruleList.opening
                            && root.viewModel.showStatus)
                        root.viewModel.updateShowStatus()
                }
            }
            Component.onDestruction: listAnimation.dispose()

            MouseArea {
                anchors.fill: parent
                onClicked: root.viewModel.updateAnimationStatus()
            }

            Column {
                x: 24
                width: parent.width - 48
                Repeater {
                    model: root.viewModel ? root.viewModel.regexNames : []
                    Item {
                        objectName: "ruleItem" + index
                        width: parent.width
                        height: 40
                        Text {
                            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                            text: modelData
                            textFormat: Text.PlainText
                            color: "#333333"
                            font.pixelSize: 14
                        }
                        Text {
                            objectName: "ruleCheck"
                            visible: modelData === root.viewModel.currentRegexName
                            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                            text: "\u2713"
                            color: "#00B86F"
                            font.pixelSize: 14
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                root.viewModel.selectRegex(index)
                                root.viewModel.updateAnimationStatus()
                            }
                        }
                    }
                }
            }
        }

        // The example picture: takes every tap while it is on screen.
        Item {
            id: exampleOverlay
            objectName: "exampleOverlay"
            readonly property bool fadingIn: root.viewModel ? root.viewModel.exampleAnimationStatus : false
            anchors.fill: parent
            visible: root.viewModel ? root.viewModel.regexExampleShowStatus : false
            opacity: WidgetSupport.curveValue(fadingIn ? 2 : 1, fade.position)

            onFadingInChanged: fadingIn ? fade.forward() : fade.reverse()
            CustomAnimationController {
                id: fade
                duration: 250
                onStatusChanged: function(status) {
                    if (status === CustomAnimationController.Status.dismissed && !exampleOverlay.fadingIn
                            && root.viewModel.regexExampleShowStatus)
                        root.viewModel.updateRegexExzmpleShowStatus()
                }
            }
            Component.onDestruction: fade.dispose()

            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }

            EasyImage {
                anchors.fill: parent
                imageWidth: parent.width
                imageHeight: parent.height
                source: "assets/images/regex_example.png"
                fit: Image.Stretch
            }
            EasyImage {
                objectName: "exampleBack"
                x: 16; y: 12
                imageWidth: 24
                imageHeight: 24
                source: "assets/images/regex_example_back.png"
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.viewModel.updateExampleAnimationStatus()
                }
            }
            EasyImage {
                objectName: "exampleCopy"
                anchors { right: parent.right; rightMargin: 40 }
                y: 182
                imageWidth: 48
                imageHeight: 24
                source: "assets/images/regex_paste.png"
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.viewModel.copyExample()
                }
            }
        }

        // The panel's edge, over everything in it: a white panel on a light page needs one.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.1)
        }
    }
}
