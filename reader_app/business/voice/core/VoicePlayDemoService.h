#pragma once

#include "base/tts/player/UrlAudioPlayer.h"
#include "business/voice/core/VoiceModel.h"
#include "business/voice/core/VoicePlayDemoServiceEventListener.h"
#include "framework/utils/ListenerList.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>


// Plays the short demo recording of one voice at a time through the URL player. One object
// for the process, made at its first use; UI thread only.
class VoicePlayDemoService {
public:
    static constexpr const char *kPlayerId = "voice_demo";
    // Shown when a demo cannot be played; the demo then counts as ended.
    static constexpr const char16_t *kFailureToast = u"试听失败";

    static VoicePlayDemoService &instance();
    // The service when it has been made, else null.
    static VoicePlayDemoService *existing();
    static void resetForTests();
    // What stops speech when a demo starts: the speech engine unless a test sets another.
    static void setSpeechStopper(std::function<void()> stopper);

    ~VoicePlayDemoService();
    VoicePlayDemoService(const VoicePlayDemoService &) = delete;
    VoicePlayDemoService &operator=(const VoicePlayDemoService &) = delete;

    // Stops the demo playing, then plays the voice's demo, if it has one, and stops speech.
    void play(const std::shared_ptr<const VoiceModel> &voice);
    // Stops the demo playing, if any, and tells the listeners.
    void stop();
    bool isPlaying() const { return bool(_player); }

    // Once each; removing an absent listener does nothing.
    void addListener(VoicePlayDemoServiceEventListener *listener);
    void removeListener(VoicePlayDemoServiceEventListener *listener);
    bool hasListener(VoicePlayDemoServiceEventListener *listener) const;

private:
    VoicePlayDemoService() = default;
    // Forgets the player; it goes once its own signal handlers have returned.
    void _discardPlayer();
    void _onEnded(const UrlAudioPlayer *player, bool failed);
    void _notifyPlayEnd();

    QPointer<UrlAudioPlayer> _player;
    ListenerList<VoicePlayDemoServiceEventListener> _listeners;
};
