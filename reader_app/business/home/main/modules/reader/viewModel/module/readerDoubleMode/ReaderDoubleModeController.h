#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class BookDataModel;
class ParagraphDataModel;

// Page mode of the reader: two pages side by side when the reading area and the window are large
// enough and the text is not scaled up too far, else one. Announces each switch with a toast and
// says which page is drawn invisible. Belongs to the reader view model; UI thread only.
class ReaderDoubleModeController {
public:
    using ParagraphList = QList<std::shared_ptr<ParagraphDataModel>>;

    // Logical pixels at a pixel ratio of 1. On Windows the limits grow with the window's ratio;
    // elsewhere they are fixed at the size for a ratio of 1.5.
    static constexpr double kMinSize = 640;
    static constexpr double kFixedPixelRatio = 1.5;
    // Above this scale estimate the text is too large for two pages.
    static constexpr double kMaxScaleRatio = 3;
    // How long a switch keeps positions from being written.
    static constexpr qint64 kSwitchDelayMs = 20;
    static constexpr qint64 kSwitchToastMs = 3000;

    static inline const QString kDoubleToast = QStringLiteral("已切换为双列渲染模式, 点击左右翻页");
    static inline const QString kSingleToast = QStringLiteral("已切换为单列渲染模式, 滚动滚轮翻页");
    static inline const QString kTooLargeToast = QStringLiteral("字体或间距过大, 暂停双页浏览");

    // `devicePixelRatio` of the window when the reader is made; on Windows the limits keep it.
    explicit ReaderDoubleModeController(double devicePixelRatio = 1.0);
    ~ReaderDoubleModeController();
    ReaderDoubleModeController(const ReaderDoubleModeController &) = delete;
    ReaderDoubleModeController &operator=(const ReaderDoubleModeController &) = delete;

    bool isDoubleMode() const { return _isDoubleMode; }
    // True for a moment after a mode switch; positions are not written meanwhile.
    bool isSwitching() const { return _isSwitching; }
    // The user's automatic double-page switch.
    bool enableDoubleMode() const { return _enableDoubleMode; }
    void setEnableDoubleMode(bool enabled) { _enableDoubleMode = enabled; }
    const QList<bool> &pageHiddenFlags() const { return _pageHiddenFlags; }
    bool isPageHidden(int page) const { return page >= 0 && page < _pageHiddenFlags.size() && _pageHiddenFlags.at(page); }
    double minWidth() const { return _minWidth; }
    double minHeight() const { return _minHeight; }
    // The minimum width and height of two pages for a window of `devicePixelRatio` here.
    static double minSizeFor(double devicePixelRatio);

    // Whether the window shows the reader: a page mode the user does not see (behind the mini
    // window) is not told. Without it the reader counts as shown.
    void setShownCheck(std::function<bool()> shown) { _shown = std::move(shown); }

    // Decides the page mode. `windowSize` is asked only while the automatic switch is on.
    // A switch notifies at once, and 20 ms later jumps to the reading position; then, as after
    // a decision that switched nothing, a mode other than the one the user saw last is told.
    void updateDoubleMode(double scaleRatio, double sidebarWidth, const std::function<QSizeF()> &windowSize,
                          std::function<void()> jumpAction, std::function<void()> notifyAction);

    // Hides the right page when the book ends on the left one (or fits it whole).
    void hideEdgeListViewIfNeeded(const BookDataModel *book, const QList<ParagraphList> &pages);

private:
    void _switchTo(bool doubleMode, bool clearToastQueue, std::function<void()> jumpAction,
                   const std::function<void()> &notifyAction);
    // 20 ms on, once a switch's view is built or the window shows the page it switched to.
    void _tellLater(bool doubleMode, bool clearToastQueue, bool switched = false, std::function<void()> jumpAction = {});

    bool _isDoubleMode = false;
    bool _isSwitching = false;
    bool _enableDoubleMode = false;
    QList<bool> _pageHiddenFlags{false, true};
    std::function<bool()> _shown;
    // The mode last told, or seen from the start: the reader opens in one page.
    bool _toldDoubleMode = false;
    double _minWidth;
    double _minHeight;
    // Lets a pending switch tell whether its owner is still there.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};
