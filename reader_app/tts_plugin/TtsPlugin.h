#pragma once

#include "framework/core/PlatformChannel.h"
#include "tts_plugin/TTSPluginVoice.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>

class TTSDefaultPlayer;

// The application's side of the channel "tts_plugin": the system speech synthesiser. Speaking
// calls are sent without waiting; their answers are not read. Word, completion, error and
// sound-output events go to the one registered system player.
class TtsPlugin {
public:
    static TtsPlugin &instance();

    void play(const QString &text);
    void pause();
    void resume();
    void stop();
    // The synthesiser's own rate value, sent as a double.
    void setRate(int rate);
    // Selects the voice; throws ChannelError when the synthesiser refuses it.
    QCoro::Task<void> setVoice(QString identifier);
    // Entries without a text "identifier" and "language" are left out; throws ChannelError.
    QCoro::Task<QList<TTSPluginVoice>> getAvailableVoices();

    // Held weakly: a player that was dropped hears nothing more.
    void setPlayer(const std::shared_ptr<TTSDefaultPlayer> &player);
    std::shared_ptr<TTSDefaultPlayer> player() const { return _player.lock(); }

private:
    TtsPlugin();
    void _methodCallHandler(const host::MethodCall &call);

    PlatformChannel _channel{"tts_plugin"};
    std::weak_ptr<TTSDefaultPlayer> _player;
};
