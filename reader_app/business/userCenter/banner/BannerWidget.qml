import QtQuick
import Quorvel.UserCenter
import "../../../base/image"

// The banner row at the top of the voice list: the login banner at the left edge, the feedback
// banner at the right, 144 high. It makes its own view model and drops it with itself.
Item {
    id: root
    objectName: "bannerRow"
    height: 144
    implicitWidth: 2 * 288 + 16

    readonly property QtObject viewModel: ownViewModel
    readonly property int bannerWidth: 288

    BannerViewModel { id: ownViewModel }

    Repeater {
        id: banners
        model: root.viewModel.hasBannerList ? root.viewModel.bannerNames : []
        Loader {
            required property string modelData
            required property int index
            // First at the left edge, last at the right, the free space between them.
            x: banners.count > 1 ? index * (root.width - root.bannerWidth) / (banners.count - 1) : 0
            y: 0
            sourceComponent: modelData === "BannerType.login" ? loginBanner : feedbackBanner
        }
    }

    Component {
        id: loginBanner
        BannerLoginWidget { viewModel: root.viewModel }
    }

    Component {
        id: feedbackBanner
        EasyImage {
            objectName: "bannerFeedback"
            width: 288
            height: 120
            source: "assets/images/banner/banner_feedback.png"
            imageWidth: 288
            imageHeight: 120
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.viewModel.showFeedbackGuide()
            }
        }
    }
}
