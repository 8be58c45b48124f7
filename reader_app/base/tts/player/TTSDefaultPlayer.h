#pragma once

#include "base/tts/TTSPlayer.h"
#include "base/tts/TTSPlayerState.h"
#include "framework/core/TimeSource.h"

#include <QString>

#include <optional>

// Has the system synthesiser speak a task's text over "tts_plugin" and follows it by the word
// events, which `TtsPlugin` hands in. While the synthesiser has no sound output the player is
// `loading` instead of `playing`; the synthesiser goes on by itself once the output is back.
class TTSDefaultPlayer : public TTSPlayer {
public:
    // How long a rate change waits after stopping the utterance before it speaks on.
    static constexpr qint64 kRateRestartDelayMs = 250;
    // The error code of an utterance the synthesiser could not speak to its end.
    static constexpr int kSynthesiserErrorCode = -3;

    // The synthesiser's rate value for a rate of 0.5 to 2.0 (-10 to 10, 0 normal).
    static int synthesiserRate(double rate);

    void play(const TTSTask &task) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setRate(double rate, bool reloadImmediately = false) override;

    void onWordWillSpeaking(int loc, int len, const QString &string);
    void onComplete(bool finished);
    // The synthesiser names why it cannot speak the utterance: it ends as a failure.
    void onError(const QString &message);
    // The synthesiser's sound output went away (false) or came back (true).
    void onOutputChanged(bool available);
    bool waitingForOutput() const override { return _state == TTSPlayerState::loading; }

    TTSPlayerState state() const { return _state; }
    // A rate change is waiting to speak on.
    bool isContinuationPending() const { return _continueTimer.isActive() || _continueOnResume; }

private:
    void _clearTaskFields();
    void _changeState(TTSPlayerState state);
    // `playing`, or `loading` (and the listener told) while there is no sound output.
    void _changeToSounding();
    void _fail(const QString &reason);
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
    // The synthesiser said its sound output is gone, and has not said it is back.
    bool _outputMissing = false;

    // The one pending restart of a rate change, and its rate.
    Timer _continueTimer;
    double _pendingRate = 1.0;
    // A pause came while the restart was pending: the restart runs at `resume` instead.
    bool _continueOnResume = false;
};
