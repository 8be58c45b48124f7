/*
 * Counts idle minutes with a repeating one-minute timer and shows a sleep reminder after a set
 * number of them, or at once when the system is about to suspend. Window focus, virtual key
 * presses and debounced pointer moves zero the count. When a check fires and speech is playing or
 * loading, `_sleepCheck` pauses it and shows either a dialog on the main page or each
 * `ISleepReminderEvent` member's own tip elsewhere; an answer or a tip's close resets both the tip
 * flag and the count. Speech state changes also drive the display wake lock.
 */
#include "business/home/main/modules/sleep/SleepReminderViewModel.h"

#include "base/widget/DialogHandle.h"
#include "base/widget/WidgetLoader.h"
#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "business/home/main/modules/sleep/ScreenSaverWakeLock.h"
#include "business/home/main/modules/sleep/SleepReminderDot.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelInterface.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Detached.h"
#include "framework/core/GlobalContext.h"
#include "framework/core/PageManager.h"
#include "framework/core/PageUtils.h"
#include "framework/core/WindowManager.h"
#include "framework/utils/Console.h"
#include "framework/utils/DebounceUtil.h"
#include "system_plugin/SystemPlugin.h"

// A null `wakeLock` falls back to a `ScreenSaverWakeLock`. The constructor registers with the
// window manager and the system plugin, and records each registration so `dispose` can undo it.
SleepReminderViewModel::SleepReminderViewModel(std::shared_ptr<DisplayWakeLock> wakeLock)
    : _wakeLock(wakeLock ? std::move(wakeLock) : std::make_shared<ScreenSaverWakeLock>())
{
    _windowManager = &PageManager::instance().windowManager();
    _windowManager->addListener(this);
    _listensForSleep = true;
    // The will-sleep registration is a task handed to `runDetached` with a failure-message prefix,
    // so the constructor does not wait on it.
    runDetached(SystemPlugin::instance().addListenerWillSleep(this),
                QStringLiteral("[SleepReminder] willSleepNotification failed: "));
    // Counting starts at construction; no activity is needed to arm the first hour.
    _restartTimer();
}

SleepReminderViewModel::~SleepReminderViewModel()
{
    // `dispose` may already have run explicitly, so it is not repeated here.
    if (!disposed())
        dispose();
}

void SleepReminderViewModel::dispose()
{
    // Stopping the timer and cancelling the pending debounce means no tick or idle reset runs
    // after disposal.
    _timer.stop();
    DebounceUtil::cancel(kMouseMoveTag);
    if (_windowManager)
        _windowManager->removeListener(this);
    // Nulled so that a second `dispose` skips `removeListener`.
    _windowManager = nullptr;
    // Disposed means deaf: a suspend notice must not pause speech through a dead reminder.
    if (std::exchange(_listensForSleep, false))
        SystemPlugin::instance().removeListenerWillSleep(this);
    // The display is not kept on by a reminder that is gone.
    _wakeLock->release();
    BaseChangeNotifier::dispose();
}

void SleepReminderViewModel::_restartTimer()
{
    // Stopping first keeps a single repeating timer alive when this is called again.
    _timer.stop();
    _timer.startRepeating(kTickMs, [this] { _onTick(); });
}

void SleepReminderViewModel::_onTick()
{
    ++_idleMinutes;
    // The test is `==`, not `>=`, so one idle stretch fires only once. With 60 000 ms ticks and a
    // limit of 60, minute 60 checks and minutes 61, 62 and later do not, until activity or
    // `_resetTip` sets the count back to 0.
    if (_idleMinutes == kIdleMinutes)
        _sleepCheck();
}

void SleepReminderViewModel::onWindowFocus()
{
    _idleMinutes = 0;
}

void SleepReminderViewModel::virtualKeyDown(const QStringList &keys)
{
    (void)keys;
    _idleMinutes = 0;
}

void SleepReminderViewModel::mouseMove()
{
    // Moves are funnelled through `DebounceUtil` under one tag with a 10 s delay, so a burst of
    // moves leads to one reset rather than one per event. The `QPointer` drops the reset if the
    // reminder is gone by then.
    DebounceUtil::debounce(kMouseMoveTag, kMouseMoveDebounceMs, [self = QPointer<SleepReminderViewModel>(this)] {
        if (self)
            self->_idleMinutes = 0;
    });
}

void SleepReminderViewModel::willSleepNotification()
{
    // A coming suspend skips the idle count and checks right away.
    _sleepCheck();
}

bool SleepReminderViewModel::_showsMainPage()
{
    return PageUtils::currentPageName() == PageManager::kHomeMain;
}

void SleepReminderViewModel::_sleepCheck()
{
    BusinessDelegator *bus = delegator();
    // Without a delegator or after disposal there is no speech to look up, so nothing happens.
    if (!bus || disposed())
        return;
    SpeechViewModelInterface *speech = bus->dispatchInterface<SpeechViewModelInterface>();
    // Nothing is shown unless speech is playing or loading, and nothing new is shown while a tip
    // is already up, so repeated triggers never stack reminders.
    if (!speech || !isSpeechPlaying(speech->state()) || _isShowingTip)
        return;
    // Loading speech is held too: left alone it would start playing under the reminder.
    speech->pause();
    // Set before any UI opens, so a trigger arriving meanwhile sees the tip as shown.
    _isShowingTip = true;
    SleepReminderDot::exposeSleep(_bookName());
    // On the main page the full dialog opens, and its answer comes back through
    // `onSleepTipAnswer`. The `QPointer` drops a late answer if this object is destroyed.
    if (_showsMainPage()) {
        QPointer<SleepReminderViewModel> self(this);
        _dialog = WidgetLoader::openDialog(
            QStringLiteral("../../business/home/main/modules/sleep/SleepTipWidget.qml"), this,
            new DialogHandle([self](const QVariant &answer) {
                if (self)
                    self->onSleepTipAnswer(answer.toInt());
            }),
            QStringLiteral("[SleepReminder]"));
        // Returning here keeps the compact tips from also showing.
        return;
    }
    QPointer<SleepReminderViewModel> self(this);
    // Off the main page, each registered `ISleepReminderEvent` member shows its own tip. Closing
    // any of them resets the flag and the idle count.
    for (ISleepReminderEvent *member : bus->dispatchEvent<ISleepReminderEvent>()) {
        member->showSleepTip([self] {
            if (!self)
                return;
            self->_resetTip();
            Console::log(kResetLine);
        });
    }
}

void SleepReminderViewModel::_resetTip()
{
    // Clearing both lets the count start over and allows a later check to show a tip again.
    _isShowingTip = false;
    _idleMinutes = 0;
}

void SleepReminderViewModel::onSleepTipAnswer(int answer)
{
    _resetTip();
    // Cleared so that `onSpeakingStateChanged` does not try to close a dialog that has already
    // answered.
    _dialog.clear();
    // Only "go on" restarts speech, through `speechOrPause`, which toggles it from paused. "Rest"
    // leaves it paused.
    if (answer == kAnswerContinue) {
        BusinessDelegator *bus = delegator();
        if (auto *speech = bus ? bus->dispatchInterface<SpeechViewModelInterface>() : nullptr)
            speech->speechOrPause();
    }
    Console::log(kResetLine);
}

void SleepReminderViewModel::onSpeakingStateChanged(TTSPlayerState state)
{
    // The wake lock follows speech: it is released when speech neither plays nor loads and held
    // otherwise.
    if (!isSpeechPlaying(state)) {
        _wakeLock->release();
        return;
    }
    _wakeLock->keepOn();
    // If speech starts again some other way while the main-page dialog is up, the tip is
    // considered over and the dialog is closed. This also requires a non-null
    // `GlobalContext::get()`.
    if (_isShowingTip && _showsMainPage() && GlobalContext::get()) {
        _isShowingTip = false;
        // Only the reminder's own dialog: whatever else is open stays.
        if (DialogHandle *dialog = _dialog.data()) {
            // Cleared before `close()`, so `_dialog` no longer names the dialog whatever `close()`
            // sets off.
            _dialog.clear();
            dialog->close();
        }
    }
}

QString SleepReminderViewModel::_bookName() const
{
    BusinessDelegator *bus = delegator();
    // Each link may be missing; any gap gives an empty name.
    auto *reader = bus ? bus->dispatchInterface<ReaderDataInterface>() : nullptr;
    const std::shared_ptr<BookDataModel> data = reader ? reader->getCurrentReadBookData() : nullptr;
    const std::shared_ptr<BookInfoModel> info = data ? data->bookInfo : nullptr;
    if (!info)
        return {};
    // A custom name wins over the book's own name; with neither, the result is empty.
    return info->customName.value_or(info->name.value_or(QString()));
}
