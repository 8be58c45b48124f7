#pragma once

#include "base/tts/TTSTask.h"

#include <QtGlobal>

#include <optional>

class TTSPlayerEventListener;

// Plays one task at a time and reports to its listener; every report is skipped while there is
// no listener. The listener is not owned: its owner clears it before it goes.
class TTSPlayer {
public:
    virtual ~TTSPlayer() = default;

    virtual void play(const TTSTask &task) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    // `reloadImmediately` asks for the new rate to be heard in the utterance already playing.
    virtual void setRate(double rate, bool reloadImmediately = false) = 0;
    // How long the task playing now still has to be heard, where the player knows it.
    virtual std::optional<qint64> remainingMs() const { return std::nullopt; }
    // The task is handed over and waits for a sound output to be heard on.
    virtual bool waitingForOutput() const { return false; }

    TTSPlayerEventListener *listener() const { return _listener; }
    void setListener(TTSPlayerEventListener *listener) { _listener = listener; }

private:
    TTSPlayerEventListener *_listener = nullptr;
};
