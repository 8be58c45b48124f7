#pragma once

#include "base/tts/TTSPlayer.h"
#include "base/tts/TTSPlayerState.h"
#include "base/tts/player/UrlAudioPlayer.h"

#include <QObject>

#include <memory>
#include <optional>

// Plays the audio URL of a cloud task and reports start, progress, end, errors and state to
// the engine. While the URL player waits for a sound output the state is `loading`, not
// `playing`, and the engine is told why; the URL player goes on by itself once it is back.
class TTSAudioPlayer : public QObject, public TTSPlayer {
    Q_OBJECT
public:
    static constexpr const char *kPlayerId = "book_tts";
    // A task without audio (or with an empty URL) cannot be played.
    static constexpr int kNoSourceCode = -2;

    // Owns `player` for its whole life; by default the platform's URL player.
    explicit TTSAudioPlayer(std::unique_ptr<UrlAudioPlayer> player = UrlAudioPlayer::create(kPlayerId));
    ~TTSAudioPlayer() override;

    // Makes it the engine's cloud player, one new player each time the engine asks (start-up).
    static void install();

    void play(const TTSTask &task) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setRate(double rate, bool reloadImmediately = false) override;
    // From the last position reported and the playback rate, once the duration is known.
    std::optional<qint64> remainingMs() const override;
    bool waitingForOutput() const override { return _waiting; }

    UrlAudioPlayer *urlPlayer() const { return _player.get(); }
    std::optional<qint64> duration() const { return _duration; }
    bool started() const { return _started; }

private:
    void _onDuration(qint64 ms);
    void _onPosition(qint64 ms);
    void _onCompleted();
    void _onState(UrlAudioPlayer::State state);
    void _onError(int code, const QString &message);
    void _onOutput(bool available);
    // `loading` for want of a sound output, and the listener told, once a wait.
    void _waitForOutput();
    void _report(TTSPlayerState state);

    std::unique_ptr<UrlAudioPlayer> _player;
    std::optional<qint64> _duration;
    qint64 _position = 0;
    double _rate = 1.0;
    bool _started = false;
    // A source is playing (or paused): events of a stopped, ended-in-error or replaced source
    // are not passed on.
    bool _hasSource = false;
    // The URL player reported its source paused (and not played since).
    bool _paused = false;
    // `loading` was reported because the source waits for a sound output.
    bool _waiting = false;
};
