#pragma once

#include "base/tts/TTSPlayer.h"
#include "base/tts/TTSPlayerState.h"
#include "framework/core/TimeSource.h"

#include <QString>

#include <optional>

// Has the system synthesiser speak a task's text over "tts_plugin" and follows it by the word
// events, which `TtsPlugin` hands in.
class TTSDefaultPlayer : public TTSPlayer {
public:
    // How long a rate change waits after stopping the utterance before it speaks on.
    static constexpr qint64 kRateRestartDelayMs = 250;

    // The synthesiser's rate value for a rate of 0.5 to 2.0 (-10 to 10, 0 normal).
    static int synthesiserRate(double rate);

    void play(const TTSTask &task) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setRate(double rate, bool reloadImmediately = false) override;

    void onWordWillSpeaking(int loc, int len, const QString &string);
    void onComplete(bool finished);

    TTSPlayerState state() const { return _state; }
    // A rate change is waiting to speak on.
    bool isContinuationPending() const { return _continueTimer.isActive() || _continueOnResume; }

private:
    void _clearTaskFields();
    void _changeState(TTSPlayerState state);
    void _updateRate(double rate);
    void _updateRateAndContinuePlay(double rate);
    void _continuePlay();
    void _cancelContinuation();

    std::optional<QString> _text;
    int _textOffset = 0;
    std::optional<QString> _utterance;
    std::optional<int> _wordLocation;
    bool _started = false;
    bool _lastWordReached = false;
    TTSPlayerState _state = TTSPlayerState::stopped;

    // The one pending restart of a rate change, and its rate.
    Timer _continueTimer;
    double _pendingRate = 1.0;
    // A pause came while the restart was pending: the restart runs at `resume` instead.
    bool _continueOnResume = false;
};
