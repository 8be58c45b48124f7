#pragma once

#include "base/tts/TTSOptions.h"
#include "base/tts/TTSPlayerEventListener.h"
#include "base/tts/TTSPlayerState.h"
#include "base/tts/TTSSplitText.h"
#include "base/tts/TTSTask.h"
#include "framework/core/TimeSource.h"
#include "remote_command/RemoteCommandEventListener.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class TTSDefaultPlayer;
class TTSPlatform;
class TTSPlayer;

// Reads a chapter's texts aloud: cuts them into tasks, has the platform of the current speaker
// load each task's audio, plays it, follows playback to the piece being spoken and prepares the
// following task while the current one plays. Obeys the media commands of "remote_command" and
// reports its state there. UI thread only.
class TTSService : public TTSPlayerEventListener, public RemoteCommandEventListener {
public:
    using TextList = QList<std::shared_ptr<TTSSplitText>>;

    // How long before the current task's audio ends the following task's request goes out at
    // the latest, whatever wait the cloud platform would make before it: the answer and the
    // player's start then fit before the end.
    static constexpr qint64 kNextRequestLeadMs = 1000;
    // How long speech waits for a lost sound output before its owner hears of it: a stream that
    // reopens at a resume, or a sink that is taken away and given back, is back within it. Longer
    // than the players' one-second look for the output.
    static constexpr qint64 kOutputGraceMs = 2000;

    // The engine of the application, made at its first use and never destroyed.
    static TTSService &instance();
    // A separate engine (tests); it stops listening to "remote_command" when it goes.
    TTSService();
    ~TTSService() override;
    TTSService(const TTSService &) = delete;
    TTSService &operator=(const TTSService &) = delete;

    // The piece now spoken: a one-element list and the piece, or an empty list and none.
    std::function<void(const TextList &pieces, const std::shared_ptr<TTSSplitText> &piece)> onSpeakingTextChanged;
    // The texts are used up (end of the chapter).
    std::function<void()> onSpeakCompleted;
    std::function<void(int code, const QString &message)> onSpeakFailed;
    std::function<void(TTSPlayerState state)> onStateChanged;
    // Speech cannot be heard for want of a sound output: it is `loading` and goes on once the
    // output is back. Called once the output has been missing for `kOutputGraceMs`, after a wait
    // begins or a resume finds it missing.
    std::function<void()> onOutputMissing;

    // Starts at `start`; `delayFirst` lets the cloud platform wait before loading the first
    // task. The caller stops the engine first.
    void speak(TextList texts, int start, bool delayFirst = false);
    void stop();
    void pause();
    void resume();
    // Makes the speaker current, loading its stored rate when it has none. Completes at once.
    QCoro::Task<void> updateSpeaker(std::shared_ptr<TTSSpeaker> speaker);
    // Rounds the speaker's rate to two decimals, stores it and applies it at once while playing.
    // The rounding is done when the call returns. Completes at once.
    QCoro::Task<void> updateRate(std::shared_ptr<TTSSpeaker> speaker);

    TTSPlayerState state() const { return _state; }
    // `loading` because the task playing has no sound output, not because it is being loaded.
    bool isWaitingForOutput() const;
    const TTSOptions &options() const { return _options; }
    const TextList &texts() const { return _texts; }
    std::shared_ptr<TTSTask> currentTask() const { return _currentTask; }
    std::shared_ptr<TTSTask> nextTask() const { return _nextTask; }

    // The preference key of a voice's stored rate.
    static QString rateKey(const TTSSpeaker &speaker);
    // Letters of the Latin alphabet or the common CJK ideographs: a task of anything else alone
    // (digits, punctuation, white space) is not worth speaking, and is passed over.
    static bool isSpeakable(const QString &text);

    // TTSPlayerEventListener
    void onPlayerStart() override;
    void onPlayerProgress(double progress) override;
    void onPlayerCompleted() override;
    void onPlayerError(int code, const QString &message) override;
    void onPlayerStateChanged(TTSPlayerState state) override;
    void onPlayerOutputMissing() override;

    // RemoteCommandEventListener
    void onRemoteCommandPlay() override;
    void onRemoteCommandPause() override;
    void onRemoteCommandStop() override;

private:
    bool _isCloudSpeaker() const;
    TTSPlatform *_platform() const;
    // Ends the following task's wait before its request when the current one is about to end.
    void _hurryNextTask(bool currentEnded);
    TTSPlayer *_player();
    TTSPlayer *_existingPlayer() const;
    double _rate() const;

    std::shared_ptr<TTSTask> _generateTask(int index, bool loadFaster = false);
    QCoro::Task<void> _schedule();
    QCoro::Task<void> _prepare(std::shared_ptr<TTSTask> task);
    void _startSchedule();
    void _generateNextTask();

    void _onBufferingStart();
    void _onBufferingEnd();
    void _handleSpeakingTextChanged(double progress, const std::shared_ptr<TTSTask> &task);
    void _onCurrentSpeakingTextChanged();
    void _clearCurrentSpeakingText();
    void _onSpeakingError(int code, const QString &message);
    // Lets a dropped player finish the call it may be in before it is destroyed.
    static void _release(std::shared_ptr<TTSPlayer> player);

    TTSOptions _options;
    TextList _texts;
    std::shared_ptr<TTSTask> _currentTask;
    std::shared_ptr<TTSTask> _nextTask;
    TTSPlayerState _state = TTSPlayerState::stopped;
    std::shared_ptr<TTSPlayer> _audioPlayer;
    std::shared_ptr<TTSDefaultPlayer> _defaultPlayer;
    // Bumped by every speak and stop: work of an earlier run finds it changed and gives up.
    quint64 _run = 0;
    // Paused while the current task was still loading: it is played only at resume.
    bool _holdPlayback = false;
    // Runs while a wait for a sound output is not told yet.
    Timer _outputGrace;
    // Expires when the engine goes, so a pending continuation never touches a dead engine.
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};
