#pragma once

#include "base/tts/player/UrlAudioPlayer.h"
#include "framework/core/TimeSource.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// A URL player that "plays" on the current time source: after `loadMs` it reports the
// duration and starts playing, reports the position every `tickMs`, and ends at the duration,
// unless the URL was told to fail. Records what it was asked to do. Without a sound output
// (`setOutput(false)`) a source waits at its place, as the real one does, and says so.
class FakeUrlAudioPlayer : public UrlAudioPlayer {
public:
    explicit FakeUrlAudioPlayer(QString playerId = QStringLiteral("book_tts"));

    qint64 loadMs = 50;
    qint64 tickMs = 100;
    // Per URL; others last `defaultDurationMs`.
    QHash<QString, qint64> durations;
    qint64 defaultDurationMs = 1000;
    // URLs that fail after loading, with the code and message to report.
    QHash<QString, QPair<int, QString>> failures;

    QList<QUrl> played;
    int stops = 0;
    int pauses = 0;
    int resumes = 0;
    std::optional<double> rate;

    void play(const QUrl &url) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setPlaybackRate(double rate) override { this->rate = rate; }
    bool outputMissing() const override { return _waiting; }

    // The sound output goes away or comes back: a source found without one (at its load, or
    // while it plays or is paused) waits for it, and goes on at its place once it is back.
    void setOutput(bool available);

    State state() const { return _state; }
    qint64 position() const { return _position; }
    bool hasSource() const { return _source.has_value(); }

private:
    void _loaded();
    void _tick();
    void _setState(State state);
    void _waitForOutput();

    Timer _timer;
    std::optional<QUrl> _source;
    State _state = State::stopped;
    qint64 _duration = 0;
    qint64 _position = 0;
    bool _output = true;
    bool _waiting = false;
    // The duration is reported: the source has loaded.
    bool _hasLoaded = false;
};
