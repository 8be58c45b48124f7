/*
 * Reads a list of split texts aloud one task at a time. `speak` cuts the first task and starts
 * `_schedule`, which runs `_prepare` to have the current speaker's platform load the audio source
 * and then hands the task to the lazily made player. The player's reports drive the rest: a start
 * prepares the following task, progress moves the spoken piece, and completion promotes the
 * prepared task or ends the chapter. Each speak and stop bumps `_run`, and `_life` expires with
 * the engine, so coroutines resuming after either give up. Every state change passes through
 * `onPlayerStateChanged`, which reports it to the owner and to the media commands.
 */
#include "base/tts/TTSService.h"

#include "base/network/RequestError.h"
#include "base/tts/TTSCloudParts.h"
#include "base/tts/TTSPlatform.h"
#include "base/tts/TTSPlayer.h"
#include "base/tts/TTSSplitter.h"
#include "base/tts/platform/TTSSystemPlatform.h"
#include "base/tts/player/TTSDefaultPlayer.h"
#include "base/tts/player/UrlAudioPlayer.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"
#include "framework/utils/MapUtil.h"
#include "framework/utils/NumberText.h"
#include "remote_command/RemoteCommand.h"
#include "tts_plugin/TtsPlugin.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

constexpr int kUnknownErrorCode = 10000;
const char16_t kUnknownErrorMessage[] = u"未知错误";
constexpr int kNoSourceCode = -2;
const char16_t kPlayErrorMessage[] = u"播放错误";
constexpr int kMaxAttempts = 10;

QString optionalText(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("null"));
}

} // namespace

// Examines UTF-16 units one by one and stops at the first letter or ideograph: "12.3 !" gives
// false, while "12 a" gives true.
bool TTSService::isSpeakable(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= 0x4E00 && u <= 0x9FA5))
            return true;
    }
    return false;
}

TTSService &TTSService::instance()
{
    // The pointer is never deleted, so the engine outlives every listener and callback that may
    // still reach it at exit.
    static TTSService *const service = new TTSService;
    return *service;
}

TTSService::TTSService()
{
    RemoteCommand::addEventListener(this);
}

TTSService::~TTSService()
{
    RemoteCommand::removeEventListener(this);
    // Both players are detached so that a report arriving after the engine is gone is skipped
    // rather than calling into freed memory.
    for (TTSPlayer *player : {static_cast<TTSPlayer *>(_audioPlayer.get()),
                              static_cast<TTSPlayer *>(_defaultPlayer.get())}) {
        if (player)
            player->setListener(nullptr);
    }
}

QString TTSService::rateKey(const TTSSpeaker &speaker)
{
    return QStringLiteral("kSpeakerRateCacheKey_") + optionalText(speaker.id) + QLatin1Char('}');
}

bool TTSService::_isCloudSpeaker() const
{
    return _options.speaker && _options.speaker->platformType == TTSPlatformType::aliYun;
}

TTSPlatform *TTSService::_platform() const
{
    if (_isCloudSpeaker())
        return TTSCloudParts::platform();
    return &TTSSystemPlatform::instance();
}

TTSPlayer *TTSService::_player()
{
    // The cloud player comes from the registered maker and is null when none is registered;
    // callers must handle that null.
    if (_isCloudSpeaker()) {
        if (!_audioPlayer) {
            _audioPlayer = TTSCloudParts::makePlayer();
            if (_audioPlayer)
                _audioPlayer->setListener(this);
        }
        return _audioPlayer.get();
    }
    if (!_defaultPlayer) {
        _defaultPlayer = std::make_shared<TTSDefaultPlayer>();
        _defaultPlayer->setListener(this);
        // The plugin receives the same shared player, so the system player stays alive while the
        // plugin holds it, even after `stop` drops the engine's copy.
        TtsPlugin::instance().setPlayer(_defaultPlayer);
    }
    return _defaultPlayer.get();
}

TTSPlayer *TTSService::_existingPlayer() const
{
    // Unlike `_player`, this never creates a player, so stop, pause checks and the hurry logic do
    // not make one just to inspect it.
    return _isCloudSpeaker() ? _audioPlayer.get() : static_cast<TTSPlayer *>(_defaultPlayer.get());
}

double TTSService::_rate() const
{
    return _options.speaker ? _options.speaker->rate : 1.0;
}

void TTSService::speak(TextList texts, int start, bool delayFirst)
{
    Console::log(QStringLiteral("[TTS]:>>>>>>>>>>>> START <<<<<<<<<<<<"));
    // Invalidates every load and schedule of the previous run before the new texts are installed.
    ++_run;
    _holdPlayback = false;
    _texts = std::move(texts);
    _nextTask.reset();
    _currentTask = _generateTask(start, true);
    if (_currentTask) {
        _currentTask->delayRequestTTS = delayFirst;
        _startSchedule();
    } else {
        // With no speakable task at all, the chapter is reported complete at once instead of
        // leaving the engine silent.
        onPlayerCompleted();
    }
}

std::shared_ptr<TTSTask> TTSService::_generateTask(int index, bool loadFaster)
{
    int maxLength = 100;
    int padding;
    // The first task of a run is kept short (45 characters, padding 45) unless the speaker is
    // known to be a system one; having no speaker at all also takes the short path.
    if (loadFaster && !(_options.speaker && _options.speaker->platformType == TTSPlatformType::system)) {
        maxLength = 45;
        padding = 45;
    } else {
        // Only the cloud platform can be missing (not registered): its padding is 15.
        const TTSPlatform *platform = _platform();
        padding = platform ? platform->getTaskMaxPaddingLength() : 15;
    }
    int i = qMax(index, 0);
    // Each failed attempt restarts one text further on, at most ten times. Starting at 3 with
    // unspeakable tasks, it tries 3, 4, ... 12 and then gives up with null, even when texts
    // remain.
    for (int attempt = 0; attempt < kMaxAttempts && i < _texts.size(); ++attempt, ++i) {
        auto [pieces, nextIndex] = TTSSplitter::splitOrComposeText(_texts, i, maxLength, padding);
        auto task = std::make_shared<TTSTask>(std::move(pieces), nextIndex);
        const QString text = task->speakText();
        if (isSpeakable(text))
            return task;
        Console::log(QStringLiteral("[TTS]:speakTextInvalid/") + text);
    }
    return nullptr;
}

void TTSService::_startSchedule()
{
    runDetached(_schedule(), QStringLiteral("[TTS]:schedule failed - "));
}

QCoro::Task<void> TTSService::_schedule()
{
    const std::shared_ptr<TTSTask> task = _currentTask;
    if (!task)
        co_return;
    const std::weak_ptr<int> life = _life;
    const quint64 run = _run;
    // Enters `loading` and selects the first piece before the load, so the reader sees where
    // speech will begin.
    _onBufferingStart();
    QCoro::Task<void> preparing = _prepare(task);
    co_await std::move(preparing);
    // After the await the engine may be gone, stopped, restarted or moved to another task; any of
    // these makes this schedule stale.
    if (life.expired() || run != _run || _currentTask != task)
        co_return;
    if (task->state == TTSTaskState::error)
        co_return;
    // A load dropped by the cloud leaves the task `waiting`; `_prepare` of the same task, still
    // running, schedules it again once its source arrives.
    if (!task->audioSource) {
        task->state = TTSTaskState::waiting;
        co_return;
    }
    if (_holdPlayback)
        co_return; // paused while loading: `resume` plays it
    TTSPlayer *player = _player();
    if (!player) {
        task->state = TTSTaskState::error;
        _onSpeakingError(kUnknownErrorCode, QString::fromUtf16(kUnknownErrorMessage));
        co_return;
    }
    player->play(*task);
    // The player's reports may have stopped or restarted speech meanwhile.
    if (run != _run || _currentTask != task)
        co_return;
    player->setRate(_rate());
    _onBufferingEnd();
    task->state = TTSTaskState::speaking;
    Console::log(QStringLiteral("[TTS]:schedule - ") + task->desc());
}

QCoro::Task<void> TTSService::_prepare(std::shared_ptr<TTSTask> task)
{
    // A task is loaded at most once: a `_schedule` after `resume` or for a prepared next task
    // falls straight through to play it.
    if (task->state != TTSTaskState::none)
        co_return; // ready, or already being loaded, spoken or failed
    task->state = TTSTaskState::preparing;
    Console::log(QStringLiteral("[TTS]:") + QStringLiteral("prepare - ") + task->desc());

    const std::weak_ptr<int> life = _life;
    const quint64 run = _run;
    // The platform and the kind of speaker are fixed before the await, so a speaker change during
    // the load does not change how its answer is judged.
    const bool cloud = _isCloudSpeaker();
    TTSPlatform *platform = _platform();
    std::optional<QString> source;
    bool failed = false;
    int code = kUnknownErrorCode;
    QString message = QString::fromUtf16(kUnknownErrorMessage);
    try {
        if (!platform)
            throw std::runtime_error("no cloud platform is registered");
        QCoro::Task<std::optional<QString>> loading = platform->loadTask(task, _options.speaker);
        source = co_await std::move(loading);
    } catch (const RequestError &error) {
        failed = true;
        // The code and message are read from the error's map, and each falls back to the
        // unknown-error values when it is missing or of the wrong kind.
        const QJsonValue map(QJsonObject::fromVariantMap(error.map()));
        code = int(MapUtil::get(map, QStringLiteral("code"), MapUtil::Kind::Integer, kUnknownErrorCode)
                       .toInteger(kUnknownErrorCode));
        message = MapUtil::get(map, QStringLiteral("message"), MapUtil::Kind::Text,
                               QString::fromUtf16(kUnknownErrorMessage))
                      .toString();
    } catch (...) {
        failed = true;
    }
    // A task of an earlier run was dropped by stop or a new speak: nobody waits for it.
    if (life.expired() || run != _run)
        co_return;
    if (failed) {
        task->state = TTSTaskState::error;
        _onSpeakingError(code, message);
        co_return;
    }
    if (!source)
        co_return; // the cloud dropped a request a newer task made pointless
    if (cloud && source->isEmpty()) {
        // A cloud answer without a URL has nothing to play.
        task->state = TTSTaskState::error;
        _onSpeakingError(kNoSourceCode, QString::fromUtf16(kPlayErrorMessage));
        co_return;
    }
    task->audioSource = source;
    // `waiting` was set by a `_schedule` that found no source yet (the load of another call
    // dropped); now that the source has arrived, that schedule must be restarted.
    if (task->state == TTSTaskState::waiting) {
        task->state = TTSTaskState::ready;
        // Held by a pause while loading: `resume` schedules it.
        if (_currentTask == task && !_holdPlayback)
            _startSchedule();
    } else {
        task->state = TTSTaskState::ready;
    }
}

void TTSService::onPlayerStart()
{
    _generateNextTask();
}

void TTSService::_generateNextTask()
{
    // Only one following task is kept; repeated start reports of the same task do not cut or load
    // it again.
    if (!_currentTask || _nextTask)
        return;
    _nextTask = _generateTask(_currentTask->nextIndex);
    if (_nextTask)
        runDetached(_prepare(_nextTask), QStringLiteral("[TTS]:prepare failed - "));
}

void TTSService::_hurryNextTask(bool currentEnded)
{
    // Only a next task whose load is still under way, and which has not yet been hurried, can be
    // hurried, and only once.
    if (!_nextTask || _nextTask->state != TTSTaskState::preparing || _nextTask->hurried())
        return;
    if (!currentEnded) {
        const TTSPlayer *player = _existingPlayer();
        const std::optional<qint64> remaining = player ? player->remainingMs() : std::nullopt;
        // When the player cannot tell the time left, nothing is hurried until completion; with 800
        // ms left it is hurried, with 1500 ms it is not.
        if (!remaining || *remaining > kNextRequestLeadMs)
            return;
    }
    _nextTask->hurry();
}

void TTSService::onPlayerCompleted()
{
    _hurryNextTask(true);
    // Without a current task the index is too large for any real list, so the range check fails
    // and the chapter is reported complete.
    const int nextIndex = _currentTask ? _currentTask->nextIndex : 9999999;
    if (nextIndex >= 0 && nextIndex < _texts.size()) {
        // The next task may not exist yet when completion comes before any start report; it is
        // then cut here, without the short first-task limits.
        if (!_nextTask)
            _nextTask = _generateTask(nextIndex);
        if (std::shared_ptr<TTSTask> task = _nextTask) {
            Console::log(QStringLiteral("[TTS]:") + QStringLiteral("complete - schedule next ")
                         + (_currentTask ? _currentTask->desc() : QString()));
            _currentTask = task;
            _nextTask.reset();
            _startSchedule();
            return;
        }
    }
    Console::log(QStringLiteral("[TTS]:") + QStringLiteral("complete - chapter complete"));
    if (onSpeakCompleted) {
        // The last piece is selected (progress 1) just before completion is reported, but only
        // when the owner listens for completion.
        if (_currentTask)
            _handleSpeakingTextChanged(1, _currentTask);
        onSpeakCompleted();
    }
}

void TTSService::onPlayerProgress(double progress)
{
    if (_currentTask)
        _handleSpeakingTextChanged(progress, _currentTask);
    _hurryNextTask(false);
}

void TTSService::_handleSpeakingTextChanged(double progress, const std::shared_ptr<TTSTask> &task)
{
    qint64 total = 0;
    // The text lengths of the pieces are summed: for lengths [10, 20, 5] the total is 35.
    for (int length : task->pieceLengths)
        total += length;
    // The character being spoken. The small allowance keeps a position that is whole in
    // characters (a word start) from falling short through the division that produced it.
    const qint64 target = qint64(std::floor(progress * double(total) + 1e-6));
    // The piece that holds that character, so a word that opens a piece selects that piece;
    // the end of the text belongs to the last piece.
    int index = task->pieceLengths.isEmpty() ? 0 : int(task->pieceLengths.size()) - 1;
    qint64 sum = 0;
    // The first running sum above the target wins. Progress 0.5 gives target 17: the sums 10 and
    // then 30 select index 1. Progress 1 gives 35, which no sum exceeds, so the last index 2
    // stays. A progress of 10/35 that comes out a little below exact still reaches 10, so index 1.
    for (int i = 0; i < task->pieceLengths.size(); ++i) {
        sum += task->pieceLengths.at(i);
        if (sum > target) {
            index = i;
            break;
        }
    }
    // A change is reported only when the selected piece actually moves.
    if (task->speakingIndex == index)
        return;
    task->speakingIndex = index;
    _onCurrentSpeakingTextChanged();
}

void TTSService::_onCurrentSpeakingTextChanged()
{
    if (!_currentTask || !_currentTask->speakingIndex || !onSpeakingTextChanged)
        return;
    const int index = *_currentTask->speakingIndex;
    // Guards against an index left from a task whose pieces differ.
    if (index < 0 || index >= _currentTask->pieces.size())
        return;
    const std::shared_ptr<TTSSplitText> piece = _currentTask->pieces.at(index);
    onSpeakingTextChanged(TextList{piece}, piece);
}

void TTSService::_clearCurrentSpeakingText()
{
    if (onSpeakingTextChanged)
        onSpeakingTextChanged(TextList{}, nullptr);
}

void TTSService::_onBufferingStart()
{
    if (_currentTask)
        _handleSpeakingTextChanged(0, _currentTask);
    Console::log(QStringLiteral("[TTS]:buffering start"));
    // Routed through the same handler as the player's reports, so the de-duplication and
    // notifications apply alike.
    onPlayerStateChanged(TTSPlayerState::loading);
}

void TTSService::_onBufferingEnd()
{
    Console::log(QStringLiteral("[TTS]:buffering end"));
    onPlayerStateChanged(TTSPlayerState::playing);
}

void TTSService::_onSpeakingError(int code, const QString &message)
{
    if (onSpeakFailed)
        onSpeakFailed(code, message);
}

void TTSService::onPlayerError(int code, const QString &message)
{
    if (_currentTask)
        _currentTask->state = TTSTaskState::error;
    // The system synthesiser names its reason, and so does a sound server that could not be
    // asked; the cloud player's others are the media framework's, and the user sees one message
    // for all of them.
    QString shown = QString::fromUtf16(kPlayErrorMessage);
    // Example: synthesiser code with message "busy" shows the play message, "：" and "busy"; any
    // other code, or an empty message, shows the play message alone.
    if ((code == TTSDefaultPlayer::kSynthesiserErrorCode || code == UrlAudioPlayer::kSoundServerErrorCode)
        && !message.isEmpty())
        shown += QStringLiteral("：") + message;
    _onSpeakingError(code, shown);
}

void TTSService::onPlayerOutputMissing()
{
    // A reconnection under way is not told: only an output still missing after the grace.
    if (_outputGrace.isActive())
        return;
    Console::log(QStringLiteral("[TTS]:no sound output, telling in %1 ms unless it is back").arg(kOutputGraceMs));
    _outputGrace.start(kOutputGraceMs, [this] {
        // When the timer fires it checks again, so an output that came back, or a state that left
        // `loading`, tells the owner nothing.
        if (!isWaitingForOutput())
            return;
        Console::log(QStringLiteral("[TTS]:waiting for a sound output"));
        if (onOutputMissing)
            onOutputMissing();
    });
}

bool TTSService::isWaitingForOutput() const
{
    const TTSPlayer *player = _existingPlayer();
    return _state == TTSPlayerState::loading && player && player->waitingForOutput();
}

void TTSService::onPlayerStateChanged(TTSPlayerState state)
{
    // Repeated reports of the same state are dropped, so the owner and the media commands see each
    // state once.
    if (state == _state)
        return;
    _state = state;
    Console::log(QStringLiteral("[TTS]:player state changed ") + ttsPlayerStateText(state));
    // Leaving `loading` ends any wait still in its grace period, so its timer does not later
    // report a missing output.
    if (state != TTSPlayerState::loading && _outputGrace.isActive()) {
        _outputGrace.stop();
        if (state == TTSPlayerState::playing)
            Console::log(QStringLiteral("[TTS]:sound output back before the wait was told"));
    }
    if (onStateChanged)
        onStateChanged(state);
    switch (state) {
    case TTSPlayerState::stopped:
        RemoteCommand::setPlaybackState(RCPlaybackState::stopped);
        break;
    case TTSPlayerState::playing:
        RemoteCommand::setPlaybackState(RCPlaybackState::playing);
        _onCurrentSpeakingTextChanged();
        break;
    case TTSPlayerState::paused:
        RemoteCommand::setPlaybackState(RCPlaybackState::paused);
        _clearCurrentSpeakingText();
        break;
    case TTSPlayerState::loading:
    case TTSPlayerState::finished:
        break;
    }
}

void TTSService::_release(std::shared_ptr<TTSPlayer> player)
{
    if (!player)
        return;
    player->setListener(nullptr);
    // Posted to the event loop rather than a timer: the player may own timers itself.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [player] { (void)player; }, Qt::QueuedConnection);
}

void TTSService::stop()
{
    // Stopping twice does nothing, so the END log and the stopped report come once per run.
    if (_state == TTSPlayerState::stopped)
        return;
    ++_run;
    _holdPlayback = false;
    if (TTSPlayer *player = _existingPlayer()) {
        // The listener is cleared before `stop`, so the player's own reports about stopping do not
        // re-enter the engine half torn down.
        player->setListener(nullptr);
        player->stop();
    }
    _release(std::move(_audioPlayer));
    _release(std::move(_defaultPlayer));
    _texts.clear();
    _currentTask.reset();
    _nextTask.reset();
    onPlayerStateChanged(TTSPlayerState::stopped);
    Console::log(QStringLiteral("[TTS]:>>>>>>>>>>>> END <<<<<<<<<<<<"));
}

void TTSService::pause()
{
    Console::log(QStringLiteral("[TTS]:pause"));
    // Nothing is being spoken: a pause now would leave a paused state that nothing resumes.
    if (_state == TTSPlayerState::stopped || _state == TTSPlayerState::paused || !_currentTask)
        return;
    // A task still being loaded is only held; a `loading` state caused by a missing output has
    // already been handed over, so the player itself is paused.
    if (_state == TTSPlayerState::loading && !isWaitingForOutput()) {
        // The task is not handed to the player yet: hold it until resume.
        _holdPlayback = true;
        onPlayerStateChanged(TTSPlayerState::paused);
        return;
    }
    if (TTSPlayer *player = _player())
        player->pause();
}

void TTSService::resume()
{
    Console::log(QStringLiteral("[TTS]:resume"));
    if (_state != TTSPlayerState::paused)
        return;
    // Scheduling the held task again skips the load, since it is already `ready` or loading, and
    // plays it.
    if (_holdPlayback) {
        _holdPlayback = false;
        _startSchedule();
        return;
    }
    TTSPlayer *player = _player();
    if (!player)
        return;
    player->resume();
    // The rate is applied again after resuming, so a rate changed while paused is heard.
    player->setRate(_rate());
    _onCurrentSpeakingTextChanged();
}

QCoro::Task<void> TTSService::updateSpeaker(std::shared_ptr<TTSSpeaker> speaker)
{
    if (!speaker)
        co_return;
    Console::log(QStringLiteral("[TTS]setSpeaker:") + optionalText(speaker->id));
    // A rate that is zero, negative or NaN is replaced by the stored rate of that voice, or 1.0
    // when none is stored.
    if (!(speaker->rate > 0))
        speaker->rate = Preferences::instance().getDouble(rateKey(*speaker)).value_or(1.0);
    _options.speaker = std::move(speaker);
    co_return;
}

QCoro::Task<void> TTSService::updateRate(std::shared_ptr<TTSSpeaker> speaker)
{
    if (!speaker)
        co_return;
    // Rounds through text to two decimals, for example 1.234 becomes 1.23, and the same value is
    // both stored and applied.
    const double rate = QString::number(speaker->rate, 'f', 2).toDouble();
    speaker->rate = rate;
    Console::log(QStringLiteral("[TTS]:setRate:") + NumberText::realText(rate));
    Preferences::instance().setDouble(rateKey(*speaker), rate);
    // Only an audible task gets the rate at once; a paused one gets it at `resume`, and a task
    // still loading gets it once `_schedule` plays it.
    if (_state == TTSPlayerState::playing) {
        if (TTSPlayer *player = _player())
            player->setRate(rate, true);
    }
    co_return;
}

void TTSService::onRemoteCommandPlay()
{
    resume();
}

void TTSService::onRemoteCommandPause()
{
    pause();
}

void TTSService::onRemoteCommandStop()
{
    stop();
}
