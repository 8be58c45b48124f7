/*
 * Plays one voice demo at a time from its URL through a UrlAudioPlayer and tells listeners when it
 * ends. play replaces any current demo, then silences speech. Completion, an error or a lost sound
 * output all go through _onEnded, which ignores players that are no longer current. A stop or an
 * end discards the player and notifies listeners, and a failure also shows a toast; destruction
 * discards without notifying.
 */
#include "business/voice/core/VoicePlayDemoService.h"

#include "base/tts/TTSService.h"
#include "base/tts/player/UrlAudioPlayer.h"
#include "base/widget/ToastUtils.h"
#include "business/voice/core/VoicePlayDemoServiceEventListener.h"
#include "framework/utils/Console.h"

#include <QUrl>


namespace {

VoicePlayDemoService *&slot()
{
    static VoicePlayDemoService *service = nullptr;
    return service;
}

std::function<void()> &speechStopper()
{
    static std::function<void()> stopper;
    return stopper;
}

} // namespace

VoicePlayDemoService &VoicePlayDemoService::instance()
{
    // Created on first use and kept until resetForTests; existing() looks without creating.
    if (!slot())
        slot() = new VoicePlayDemoService();
    return *slot();
}

VoicePlayDemoService *VoicePlayDemoService::existing()
{
    return slot();
}

void VoicePlayDemoService::resetForTests()
{
    delete slot();
    slot() = nullptr;
}

void VoicePlayDemoService::setSpeechStopper(std::function<void()> stopper)
{
    // An empty stopper falls back to TTSService::stop when a demo starts.
    speechStopper() = std::move(stopper);
}

VoicePlayDemoService::~VoicePlayDemoService()
{
    if (_player) {
        _player->stop();
        _discardPlayer();
    }
}

void VoicePlayDemoService::play(const std::shared_ptr<const VoiceModel> &voice)
{
    // Stopping first notifies listeners of the previous demo's end even when the new voice has no
    // demo.
    stop();
    if (!voice || !voice->demoUrl || voice->demoUrl->isEmpty())
        return;
    std::unique_ptr<UrlAudioPlayer> made = UrlAudioPlayer::create(QString::fromLatin1(kPlayerId));
    // Ownership leaves the unique_ptr; _discardPlayer later deletes the player with deleteLater.
    UrlAudioPlayer *player = made.release();
    _player = player;
    // Each connection uses the player as its context and captures it, so _onEnded can tell this
    // player from a later one.
    QObject::connect(player, &UrlAudioPlayer::completed, player, [this, player] { _onEnded(player, false); });
    // A demo that cannot be played ends like one heard to its end, and the user is told.
    QObject::connect(player, &UrlAudioPlayer::errorOccurred, player, [this, player](int code, const QString &message) {
        Console::log(QStringLiteral("[Voice]demo failed/%1/").arg(code) + message);
        _onEnded(player, true);
    });
    // Nor is one that would wait, unheard, for a sound output.
    QObject::connect(player, &UrlAudioPlayer::outputChanged, player, [this, player](bool available) {
        if (available)
            return;
        Console::log(QStringLiteral("[Voice]demo failed/no sound output"));
        _onEnded(player, true);
    });
    Console::log(QStringLiteral("[Voice]play demo/") + voice->voiceId.value_or(QString()));
    player->play(QUrl(*voice->demoUrl));
    // Speech stops after the demo starts, so the two do not play over each other.
    if (speechStopper())
        speechStopper()();
    else
        TTSService::instance().stop();
}

void VoicePlayDemoService::stop()
{
    if (!_player)
        return;
    _player->stop();
    _discardPlayer();
    _notifyPlayEnd();
}

void VoicePlayDemoService::_onEnded(const UrlAudioPlayer *player, bool failed)
{
    // Only the current demo's end counts; a replaced player is already discarded.
    if (_player != player)
        return;
    _discardPlayer();
    if (failed)
        showToast(QString::fromUtf16(kFailureToast));
    else
        Console::log(QStringLiteral("[Voice]demo complete"));
    _notifyPlayEnd();
}

void VoicePlayDemoService::_discardPlayer()
{
    UrlAudioPlayer *player = _player;
    // Cleared before disconnecting so the service no longer counts this player as current.
    _player = nullptr;
    if (player) {
        // Disconnects every signal so no late end reaches _onEnded; deleteLater is used because
        // this may run inside the player's own signal.
        player->disconnect();
        player->deleteLater();
    }
}

void VoicePlayDemoService::addListener(VoicePlayDemoServiceEventListener *listener)
{
    _listeners.add(listener);
}

void VoicePlayDemoService::removeListener(VoicePlayDemoServiceEventListener *listener)
{
    _listeners.remove(listener);
}

bool VoicePlayDemoService::hasListener(VoicePlayDemoServiceEventListener *listener) const
{
    return _listeners.contains(listener);
}

void VoicePlayDemoService::_notifyPlayEnd()
{
    // Tells each registered listener; stops and ends both come through here.
    _listeners.tell([](VoicePlayDemoServiceEventListener *listener) { listener->onPlayEnd(); });
}
