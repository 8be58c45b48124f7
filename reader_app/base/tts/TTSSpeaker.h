#pragma once

#include "base/tts/TTSPlatformType.h"
#include "business/voice/core/VoiceModel.h"

#include <QString>

#include <memory>
#include <optional>

// A voice as the speech engine sees it. Shared between the speech controller and the engine,
// so a rate the engine rounds is the rate the controller reports.
struct TTSSpeaker {
    // Display name (the voice's `voiceName`).
    std::optional<QString> name;
    // The system voice identifier or the cloud voice name; key of the stored rate.
    std::optional<QString> id;
    TTSPlatformType platformType = TTSPlatformType::system;
    // The voice's own speed from the catalogue, sent with cloud requests.
    double voiceSpeed = 1.0;
    std::shared_ptr<const VoiceModel> voice;
    // The user's rate for this voice; 0 until the engine loads the stored one.
    double rate = 0;

    // Made from a catalogue or system voice, with no rate yet.
    static std::shared_ptr<TTSSpeaker> fromVoice(std::shared_ptr<const VoiceModel> voice);
};
