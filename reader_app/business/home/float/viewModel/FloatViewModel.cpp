#include "business/home/float/viewModel/FloatViewModel.h"

#include "base/utils/AsyncWait.h"
#include "base/widget/ToastUtils.h"
#include "business/home/float/dot/FloatDot.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/settings/SettingsVoiceViewModel.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"
#include "business/voice/list/VoiceListService.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/Detached.h"
#include "framework/core/GlobalContext.h"
#include "framework/core/PageManager.h"
#include "framework/core/PageUtils.h"
#include "framework/core/TimeSource.h"
#include "framework/core/WindowManager.h"
#include "framework/utils/Console.h"
#include "framework/utils/DebounceUtil.h"
#include "framework/utils/NumberText.h"

#include <QPointer>

#include <algorithm>

namespace {

const QString kLog = QStringLiteral("[floatVM] ");

QString num(double value)
{
    return NumberText::realText(value);
}

// The rectangle by its edges, as the window's bounds are written in the log.
QString rectText(const QRectF &rect)
{
    return QStringLiteral("Rect.fromLTRB(%1, %2, %3, %4)")
        .arg(num(rect.left()), num(rect.top()), num(rect.right()), num(rect.bottom()));
}

QString frameText(const QRectF &frame)
{
    return QStringLiteral("{x: %1, y: %2, width: %3, height: %4}")
        .arg(num(frame.x()), num(frame.y()), num(frame.width()), num(frame.height()));
}

QString modeText(FloatViewModel::ExpandMode)
{
    return QStringLiteral("ExpandMode.expand");
}

QString actionText(FloatViewModel::MenuAction action)
{
    return QStringLiteral("MenuAction.") + FloatViewModel::nameOf(action);
}

SpeechViewModel *speechViewModel()
{
    return AppProviders::lookup<SpeechViewModel>();
}

} // namespace

double FloatViewModel::heightOf(MenuAction action)
{
    switch (action) {
    case MenuAction::speed:
    case MenuAction::speaker:
        return 165;
    case MenuAction::sleep:
        return 112;
    case MenuAction::none:
        break;
    }
    return kBarHeight;
}

QString FloatViewModel::nameOf(MenuAction action)
{
    switch (action) {
    case MenuAction::speed:
        return QStringLiteral("speed");
    case MenuAction::speaker:
        return QStringLiteral("speaker");
    case MenuAction::sleep:
        return QStringLiteral("sleep");
    case MenuAction::none:
        break;
    }
    return QStringLiteral("none");
}

QRectF FloatViewModel::initialBounds()
{
    // A main window left maximised filled the screen the user saw, not its saved bounds.
    std::optional<QRectF> main = PageUtils::leftMaximizedBounds(PageManager::kHomeMain);
    if (!main)
        main = PageUtils::getWindowBounds(PageManager::kHomeMain);
    if (!main)
        return QRectF(QPointF(100, 217), QPointF(320, 265));
    return QRectF(main->right() - kWidth, main->top(), kWidth, kBarHeight);
}

FloatViewModel::FloatViewModel(WindowManager *windowManager)
    : _windowManager(windowManager ? windowManager : &PageManager::instance().windowManager())
{
}

FloatViewModel::~FloatViewModel() = default;

QString FloatViewModel::_bookName()
{
    SpeechViewModel *speech = speechViewModel();
    return speech ? speech->bookName() : QString();
}

void FloatViewModel::_setContentHidden(bool hidden)
{
    _isContentHidden = hidden;
    notifyListeners();
}

QCoro::Task<void> FloatViewModel::initPosition()
{
    Console::log(kLog + QStringLiteral("== initPosition =="));
    runDetached(_resetWindowPosition(), kLog + QStringLiteral("reset position failed: "));
    co_return;
}

QCoro::Task<void> FloatViewModel::changeMenuAction(MenuAction action)
{
    QPointer<FloatViewModel> self(this);
    _menuAction = action;
    QCoro::Task<void> resize = _changeWindowBounds();
    co_await std::move(resize);
    if (!self)
        co_return;
    notifyListeners();
    if (_sleepTipCallback && action != MenuAction::sleep) {
        std::function<void()> close = std::exchange(_sleepTipCallback, {});
        close();
    }
}

QCoro::Task<void> FloatViewModel::_changeWindowBounds()
{
    QPointer<FloatViewModel> self(this);
    Console::log(kLog + QStringLiteral("lastMode = ") + modeText(_lastExpandMode) + QStringLiteral(" , new mode = ")
                 + modeText(_expandMode));
    Console::log(kLog + QStringLiteral("lastAction = ") + actionText(_lastMenuAction) + QStringLiteral(" , new action = ")
                 + actionText(_menuAction));
    if (_lastMenuAction == _menuAction || !_isActive)
        co_return;
    if (_resizing) {
        // The running sequence sizes for the latest menu before it ends; a second sequence
        // beside it would record a size the window does not have.
        QCoro::Task<void> done = AsyncWait::signal(this, &FloatViewModel::resized);
        co_await std::move(done);
        co_return;
    }
    _resizing = true;
    Console::log(kLog + QStringLiteral("enableMovable false"));
    PageManager::enableMovable(false);
    while (self && _isActive && _lastMenuAction != _menuAction) {
        const MenuAction target = _menuAction;
        const QRectF bounds = _windowManager->bounds();
        Console::log(kLog + QStringLiteral("changeWindowBounds ") + rectText(bounds));
        QCoro::Task<void> resize = _resetWindowBounds(bounds, kWidth, heightOf(target));
        co_await std::move(resize);
        if (!self)
            co_return;
        _lastExpandMode = ExpandMode::expand;
        _lastMenuAction = target;
    }
    _resizing = false;
    emit resized();
    runDetached(_resetWindowPosition(), kLog + QStringLiteral("reset position failed: "));
}

QCoro::Task<void> FloatViewModel::_resetWindowBounds(QRectF bounds, double width, double height)
{
    return _setWindowBounds(bounds.right() - width, bounds.bottom() - height, width, height);
}

QCoro::Task<void> FloatViewModel::_setWindowBounds(double left, double top, double width, double height)
{
    if (!_isActive)
        co_return;
    QPointer<FloatViewModel> self(this);
    Console::log(kLog + QStringLiteral("setBounds left = ") + num(left) + QStringLiteral(" top = ") + num(top)
                 + QStringLiteral(" width = ") + num(width) + QStringLiteral(" height = ") + num(height));
    const QRectF rect(left, top, width, height);
    _setContentHidden(true);
    QCoro::Task<void> before = AsyncWait::delay(kHideAroundResizeMs);
    co_await std::move(before);
    if (!self)
        co_return;
    // Back in the main window meanwhile: that window keeps its size.
    if (_isActive)
        _windowManager->setBounds(rect);
    Console::log(QStringLiteral("setBounds-byFloat:") + rectText(rect));
    QCoro::Task<void> after = AsyncWait::delay(kHideAroundResizeMs);
    co_await std::move(after);
    if (!self)
        co_return;
    _setContentHidden(false);
    DebounceUtil::debounce(kEnableMovableTag, kEnableMovableMs, [] {
        PageManager::enableMovable(true);
        Console::log(kLog + QStringLiteral("enableMovable true"));
    });
}

QCoro::Task<void> FloatViewModel::_setWindowPosition(double left, double top, bool animate)
{
    if (!_isActive)
        co_return;
    Console::log(kLog + QStringLiteral("setPosition left = ") + num(left) + QStringLiteral(" top = ") + num(top));
    notifyListeners();
    _windowManager->setPosition(QPointF(left, top), animate);
}

QCoro::Task<void> FloatViewModel::_resetWindowPosition()
{
    if (!_isActive)
        co_return;
    QPointer<FloatViewModel> self(this);
    const QList<QRectF> frames = _windowManager->screenFrames();
    QStringList frameTexts;
    for (const QRectF &frame : frames)
        frameTexts << frameText(frame);
    Console::log(kLog + QStringLiteral("frameList = [") + frameTexts.join(QStringLiteral(", ")) + QStringLiteral("]"));
    const QRectF rect = _windowManager->bounds();
    Console::log(kLog + QStringLiteral("rect = ") + rectText(rect));
    if (frames.isEmpty())
        co_return;
    if (frames.size() == 1) {
        const QRectF &screen = frames.first();
        const double left = std::min(std::max(0.0, rect.left()), screen.width() - rect.width());
        const double top = std::min(std::max(0.0, rect.top()), screen.height() - rect.height());
        if (left != rect.left() || top != rect.top()) {
            QCoro::Task<void> move = _setWindowPosition(left, top);
            co_await std::move(move);
        }
        co_return;
    }
    const QPointF points[] = {rect.center(), rect.topLeft(), rect.topRight()};
    for (const QPointF &point : points) {
        QCoro::Task<bool> find = _findFrame(frames, rect, point.x(), point.y());
        const bool found = co_await std::move(find);
        if (!self)
            co_return;
        if (found)
            co_return;
    }
    QCoro::Task<void> fallback = _setWindowPosition(frames.first().width() - kWidth, 0, false);
    co_await std::move(fallback);
}

QCoro::Task<bool> FloatViewModel::_findFrame(QList<QRectF> frames, QRectF bounds, double x, double y)
{
    for (const QRectF &frame : frames) {
        Console::log(kLog + QStringLiteral("centerX = ") + num(x) + QStringLiteral(" centerY = ") + num(y));
        const bool contains = frame.x() <= x && x <= frame.x() + frame.width() && frame.y() <= y
            && y <= frame.y() + frame.height();
        if (!contains)
            continue;
        Console::log(kLog + QStringLiteral("bingo frame = ") + frameText(frame));
        const double left = std::min(std::max(frame.x(), bounds.left()), frame.x() + frame.width() - bounds.width());
        const double top = std::min(std::max(frame.y(), bounds.top()), frame.y() + frame.height() - bounds.height());
        if (left != bounds.left() || top != bounds.top()) {
            QCoro::Task<void> move = _setWindowPosition(left, top);
            co_await std::move(move);
        }
        co_return true;
    }
    co_return false;
}

QCoro::Task<void> FloatViewModel::changeToMainWindow()
{
    QPointer<FloatViewModel> self(this);
    QCoro::Task<void> close = changeMenuAction(MenuAction::none);
    co_await std::move(close);
    if (!self)
        co_return;
    _isActive = false;
    _setContentHidden(true);
    QCoro::Task<void> before = AsyncWait::delay(kHideAroundResizeMs);
    co_await std::move(before);
    if (!self)
        co_return;
    PageManager::switchPage(PageManager::kHomeMain);
    QCoro::Task<void> after = AsyncWait::delay(kHideAroundResizeMs);
    co_await std::move(after);
    // The page and this view model usually went with the switch.
    if (self)
        _setContentHidden(false);
    DebounceUtil::cancel(kResetPositionTag);
    Console::log(kLog + QStringLiteral("== changeToMainWindow =="));
}

void FloatViewModel::leftMouseUp()
{
    if (!_isActive)
        return;
    DebounceUtil::debounce(kResetPositionTag, kResetPositionMs, [self = QPointer<FloatViewModel>(this)] {
        if (self)
            runDetached(self->_resetWindowPosition(), kLog + QStringLiteral("reset position failed: "));
    });
}

void FloatViewModel::showSleepTip(std::function<void()> close)
{
    _sleepTipCallback = std::move(close);
    runDetached(changeMenuAction(MenuAction::sleep), kLog + QStringLiteral("menu change failed: "));
}

void FloatViewModel::convertBookFinished(std::shared_ptr<BookInfoModel> bookInfo)
{
    // A failure says so itself.
    if (bookInfo && _isActive)
        showToast(QStringLiteral("书籍《%1》已导入").arg(ChapterViewModel::displayName(bookInfo.get())));
}

void FloatViewModel::toggleMenu(const QString &name)
{
    MenuAction action = MenuAction::none;
    for (MenuAction candidate : {MenuAction::speed, MenuAction::speaker, MenuAction::sleep}) {
        if (nameOf(candidate) == name)
            action = candidate;
    }
    if (action == _menuAction)
        action = MenuAction::none;
    runDetached(changeMenuAction(action), kLog + QStringLiteral("menu change failed: "));
}

void FloatViewModel::closeMenu()
{
    runDetached(changeMenuAction(MenuAction::none), kLog + QStringLiteral("menu change failed: "));
}

void FloatViewModel::onExpandClick()
{
    FloatDot::clickWindow(_bookName());
    runDetached(changeToMainWindow(), kLog + QStringLiteral("back to the main window failed: "));
}

void FloatViewModel::onSpeakStatusClick()
{
    SpeechViewModel *speech = speechViewModel();
    const bool pausing = speech && speech->state() == TTSPlayerState::playing;
    FloatDot::clickReadBook(pausing, _bookName());
    if (speech)
        speech->changeState();
    closeMenu();
}

void FloatViewModel::chooseSpeed(double position)
{
    auto *rate = AppProviders::lookup<SettingsVoiceViewModel>();
    if (!rate)
        return;
    const QString oldRate = SettingsVoiceViewModel::rateText(rate->currentRate());
    rate->updateVoiceSpeed(position);
    const QString newRate = SettingsVoiceViewModel::rateText(rate->currentRate());
    SpeechViewModel *speech = speechViewModel();
    FloatDot::chooseSpeed(newRate, oldRate, _bookName(), speech ? speech->speakerId() : QString());
}

void FloatViewModel::onSpeakerClick(int index)
{
    SpeechViewModel *speech = speechViewModel();
    if (!speech || index < 0 || index >= speech->speakers().size())
        return;
    const std::shared_ptr<TTSSpeaker> speaker = speech->speakers().at(index);
    if (speech->speaker() && speaker->name == speech->speaker()->name)
        return;
    FloatDot::clickVoice(speaker->id.value_or(QString()), _bookName());
    speech->selectSpeaker(nullptr, speaker);
    closeMenu();
}

void FloatViewModel::onMoreVoicesClick()
{
    const QString bookName = _bookName();
    FloatDot::clickVoiceMore(bookName);
    runDetached(changeToMainWindow(), kLog + QStringLiteral("back to the main window failed: "));
    // This view model goes with the page before the time is up; the timer does not need it.
    TimeSource::current().startTimer(kMoreVoicesDelayMs, false, [bookName] {
        if (GlobalContext::get())
            VoiceListService::show(bookName);
    });
}
