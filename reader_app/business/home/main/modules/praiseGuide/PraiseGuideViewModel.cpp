/*
 * Loads the totals and flags from Preferences on construction and then chooses one of three paths.
 * If the alert is off, it does nothing. If the alert was never shown, it listens to the window,
 * opens a focus period at once and schedules the check. If the alert was shown before, it
 * schedules the check only once the show-again interval has passed by server time. Periods close
 * on blur, or when speech leaves playing, and add whole seconds to the stored totals. The check
 * shows the guide when either total is over its limit, and the feedback service's score callback
 * turns the alert off for later runs.
 */
#include "business/home/main/modules/praiseGuide/PraiseGuideViewModel.h"

#include "base/network/RequestAuthUtil.h"
#include "business/feedback/FeedbackService.h"
#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"
#include "framework/core/WindowManager.h"
#include "framework/utils/Console.h"

#include <QPointer>

#include <algorithm>

namespace {

// Periods are measured on the steady clock: a step of the wall clock (NTP after a dual boot, the
// user) while one runs must count neither a year nor less than nothing.
qint64 steadyMs()
{
    return TimeSource::current().steadyMs();
}

// Whole seconds from `begin` to now; never negative, so no period can shrink the stored sum.
qint64 elapsedSeconds(qint64 beginMs)
{
    // Example: a period that began at 1000 ms and ends at 4500 ms adds 3 s, because the division
    // truncates.
    return std::max<qint64>(0, (steadyMs() - beginMs) / 1000);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

PraiseGuideViewModel::PraiseGuideViewModel()
{
    _init();
}

PraiseGuideViewModel::~PraiseGuideViewModel()
{
    if (_windowManager)
        _windowManager->removeListener(this);
}

void PraiseGuideViewModel::dispose()
{
    // Nulling the pointer keeps the destructor from removing the listener a second time.
    if (_windowManager)
        _windowManager->removeListener(this);
    _windowManager = nullptr;
    _checkTimer.stop();
    BaseChangeNotifier::dispose();
}

void PraiseGuideViewModel::_init()
{
    _loadCache();
    if (!_shouldShowAlert)
        return;
    // A stored show time of 0, the default, means the alert was never shown.
    if (_lastShowTime < 1) {
        _windowManager = &PageManager::instance().windowManager();
        _windowManager->addListener(this);
        // Opens a focus period immediately instead of waiting for the first focus event.
        onWindowFocus();
        _scheduleCheck();
        return;
    }
    // Compares server seconds with the stored show time; 2592000 s is 30 days. Within that
    // interval nothing is scheduled in this run.
    if (_serverSeconds() - _lastShowTime < _kMaxShowAgainIntervalTime)
        return;
    _scheduleCheck();
}

void PraiseGuideViewModel::_scheduleCheck()
{
    _checkTimer.start(kCheckDelayMs, [this] { _showAlertIfNeeded(); });
    QPointer<PraiseGuideViewModel> self(this);
    // The QPointer keeps a late score callback from reaching a destroyed view model, and this
    // assignment replaces any earlier callback.
    FeedbackService::instance().scoreCallback = [self] {
        if (self)
            self->_setShouldNotShow();
    };
}

void PraiseGuideViewModel::_loadCache()
{
    const Preferences &prefs = Preferences::instance();
    // Defaults: the alert is on, both totals are zero, and the alert has never been shown.
    _shouldShowAlert = prefs.getBool(kShouldShowAlert).value_or(true);
    _totalFocusTime = prefs.getInt(kTotalFocusTimeKey).value_or(0);
    _totalSpeakingTime = prefs.getInt(kTotalSpeakingTimeKey).value_or(0);
    _lastShowTime = prefs.getInt(kLastShowTimeKey).value_or(0);
    Console::log(QStringLiteral("[PraiseGuide]loadCache:%1/speakingTime-%2/%3")
                     .arg(_totalFocusTime)
                     .arg(_totalSpeakingTime)
                     .arg(boolText(_shouldShowAlert)));
}

bool PraiseGuideViewModel::_firstPromptPending() const
{
    return _shouldShowAlert && _lastShowTime < 1;
}

qint64 PraiseGuideViewModel::_serverSeconds()
{
    return RequestAuthUtil::instance().getServerTime().toLongLong();
}

void PraiseGuideViewModel::_showAlertIfNeeded()
{
    // Both totals must be at or under their limits to skip the alert. Example: 7200 s of focus
    // alone does not show it, but 7201 s does. The check runs once per schedule.
    if (_totalFocusTime <= _kMaxFocusTime && _totalSpeakingTime <= _kMaxSpeakingTime)
        return;
    FeedbackService::instance().showGuideAlert();
    // Only the show time is stored here and not the flag, so a later run loads the flag as true
    // and goes by the show-again interval. Clearing the member still stops period counting in this
    // run.
    _shouldShowAlert = false;
    Console::log(QStringLiteral("[PraiseGuide]showAlert"));
    Preferences::instance().setInt(kLastShowTimeKey, _serverSeconds());
}

void PraiseGuideViewModel::onWindowFocus()
{
    // Periods are counted only while the first prompt is still pending.
    if (!_firstPromptPending())
        return;
    Console::log(QStringLiteral("[PraiseGuide]begin event:focusTime-%1").arg(_totalFocusTime));
    _focusBeginTime = steadyMs();
}

void PraiseGuideViewModel::onWindowBlur()
{
    if (_firstPromptPending())
        _increaseFocusTime();
}

void PraiseGuideViewModel::onSpeakingStateChanged(TTSPlayerState state)
{
    if (!_firstPromptPending())
        return;
    // Each listed state closes the speech period. A repeat adds nothing, because _closePeriod
    // ignores a period that is not open.
    switch (state) {
    case TTSPlayerState::stopped:
    case TTSPlayerState::paused:
    case TTSPlayerState::finished:
    // Nothing is heard while loading, nor while speech waits for a sound output.
    case TTSPlayerState::loading:
        _increaseSpeakingTime();
        break;
    case TTSPlayerState::playing:
        Console::log(QStringLiteral("[PraiseGuide]begin event:speakingTime-%1").arg(_totalSpeakingTime));
        _speakingBeginTime = steadyMs();
        break;
    default:
        break;
    }
}

void PraiseGuideViewModel::_increaseFocusTime()
{
    _closePeriod(_focusBeginTime, _totalFocusTime, QStringLiteral("focusTime"), kTotalFocusTimeKey);
}

void PraiseGuideViewModel::_increaseSpeakingTime()
{
    _closePeriod(_speakingBeginTime, _totalSpeakingTime, QStringLiteral("speakingTime"), kTotalSpeakingTimeKey);
}

void PraiseGuideViewModel::_closePeriod(std::optional<qint64> &begin, qint64 &total, const QString &name,
                                        const QString &key)
{
    // With no open period there is nothing to add.
    if (!begin)
        return;
    const qint64 added = elapsedSeconds(*begin);
    total += added;
    // Clears the start so that the same period cannot be added twice.
    begin.reset();
    Console::log(QStringLiteral("[PraiseGuide]increase:%1-%2").arg(name).arg(added));
    Console::log(QStringLiteral("[PraiseGuide]updateCache:%1-%2").arg(name).arg(total));
    Preferences::instance().setInt(key, total);
}

void PraiseGuideViewModel::_setShouldNotShow()
{
    _shouldShowAlert = false;
    // Stored, so later runs load false and _init returns before anything is scheduled.
    Preferences::instance().setBool(kShouldShowAlert, false);
}
