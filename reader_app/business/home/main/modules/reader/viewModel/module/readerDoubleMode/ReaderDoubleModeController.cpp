#include "business/home/main/modules/reader/viewModel/module/readerDoubleMode/ReaderDoubleModeController.h"

#include "base/widget/ToastUtils.h"
#include "business/home/main/modules/reader/viewModel/module/readerScroll/ReaderScrollUtils.h"
#include "framework/core/TimeSource.h"
#include "framework/utils/Console.h"
#include "framework/utils/NumberText.h"

#include <cstdio>

namespace {

ToastOptions switchToast(bool clearQueue)
{
    ToastOptions options;
    options.duration = ReaderDoubleModeController::kSwitchToastMs;
    options.clearToastQueue = clearQueue;
    return options;
}

} // namespace

double ReaderDoubleModeController::minSizeFor(double devicePixelRatio)
{
#ifdef Q_OS_WIN
    return kMinSize * (devicePixelRatio > 0 ? devicePixelRatio : 1.0);
#else
    Q_UNUSED(devicePixelRatio);
    return kMinSize * kFixedPixelRatio;
#endif
}

ReaderDoubleModeController::ReaderDoubleModeController(double devicePixelRatio)
    : _minWidth(minSizeFor(devicePixelRatio)), _minHeight(minSizeFor(devicePixelRatio))
{
}

ReaderDoubleModeController::~ReaderDoubleModeController() = default;

void ReaderDoubleModeController::updateDoubleMode(double scaleRatio, double sidebarWidth,
                                                  const std::function<QSizeF()> &windowSize,
                                                  std::function<void()> jumpAction,
                                                  std::function<void()> notifyAction)
{
    std::printf("estimateScaleRatio  %s\n", qPrintable(NumberText::realText(scaleRatio)));
    std::fflush(stdout);
    if (!_enableDoubleMode) {
        if (_isDoubleMode)
            _switchTo(false, true, std::move(jumpAction), notifyAction);
        else
            _tellLater(false, true);
        return;
    }
    const QSizeF size = windowSize ? windowSize() : QSizeF();
    Console::log(QStringLiteral("[ReaderViewModel] double mode update: window size ")
                 + NumberText::realText(size.width()) + QStringLiteral(" ") + NumberText::realText(size.height())
                 + QStringLiteral(" estimateScaleRatio ") + NumberText::realText(scaleRatio)
                 + QStringLiteral(" sideBarWidth ") + NumberText::realText(sidebarWidth));
    const bool wideEnough = size.width() - sidebarWidth >= _minWidth;
    const bool highEnough = size.height() >= _minHeight;
    const bool textFits = scaleRatio <= kMaxScaleRatio;
    if (wideEnough && highEnough && textFits) {
        if (!_isDoubleMode)
            _switchTo(true, true, std::move(jumpAction), notifyAction);
        else
            _tellLater(true, true);
        return;
    }
    if (_isDoubleMode)
        _switchTo(false, false, std::move(jumpAction), notifyAction);
    else
        _tellLater(false, false);
    // A reading area too narrow while the text is scaled up past the limit: the notice asks the
    // user to shrink the text. A scale alone in the way (the area wide enough) shows no notice.
    if (!wideEnough && !textFits && size.height() > _minHeight) {
        ToastOptions options;
        options.clearToastQueue = true;
        debounceToast(kTooLargeToast, options);
    }
}

void ReaderDoubleModeController::_switchTo(bool doubleMode, bool clearToastQueue, std::function<void()> jumpAction,
                                           const std::function<void()> &notifyAction)
{
    _isSwitching = true;
    _isDoubleMode = doubleMode;
    if (notifyAction)
        notifyAction();
    _tellLater(doubleMode, clearToastQueue, true, std::move(jumpAction));
}

void ReaderDoubleModeController::_tellLater(bool doubleMode, bool clearToastQueue, bool switched,
                                            std::function<void()> jumpAction)
{
    // Nothing to finish, and the mode the user sees is the one told.
    if (!switched && doubleMode == _toldDoubleMode)
        return;
    std::weak_ptr<int> alive = _lifetime;
    auto finish = [this, alive, doubleMode, clearToastQueue, switched, jump = std::move(jumpAction)] {
        if (alive.expired())
            return;
        if (switched) {
            _isSwitching = false;
            if (jump)
                jump();
        }
        // A mode the user has not seen switch, or one back to the mode they left, is no news
        // to them.
        if (doubleMode == _toldDoubleMode || (_shown && !_shown()))
            return;
        _toldDoubleMode = doubleMode;
        debounceToast(doubleMode ? kDoubleToast : kSingleToast, switchToast(clearToastQueue));
    };
    // A plain timer each: two switches in a row both finish.
    TimeSource::current().startTimer(kSwitchDelayMs, false, std::move(finish));
}

void ReaderDoubleModeController::hideEdgeListViewIfNeeded(const BookDataModel *book, const QList<ParagraphList> &pages)
{
    _pageHiddenFlags = {false, false};
    const ScrollEdgeStatus status = ReaderScrollUtils::getScrollEdgeStatus(book, pages, _isDoubleMode);
    // The book ends on the left page: the right one stays empty.
    if (status == ScrollEdgeStatus::trailingInLeft || status == ScrollEdgeStatus::onePageInLeft)
        _pageHiddenFlags[1] = true;
    Console::log(QStringLiteral("[ReaderViewModel] reader edge status: ") + scrollEdgeStatusText(status));
}
