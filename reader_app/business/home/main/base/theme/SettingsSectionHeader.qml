import QtQuick
import Quorvel.Theme

// The head of a settings section: a thin separator line and the title row; what is put inside
// goes to the row's right end.
Column {
    id: root

    property string title
    default property alias trailing: trailingSlot.data

    ThemeCommonWidget {
        listenColor: AppThemeColors.AppThemeColor.color5
        width: root.width
        height: 1
        Rectangle { anchors.fill: parent; color: parent.color }
    }

    Item {
        width: root.width
        height: 44

        ThemeCommonWidget {
            anchors.verticalCenter: parent.verticalCenter
            listenColor: AppThemeColors.AppThemeColor.color3
            Text {
                objectName: "sectionTitle"
                text: root.title
                color: parent.color
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }

        Item {
            id: trailingSlot
            anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
            width: childrenRect.width
        }
    }
}
