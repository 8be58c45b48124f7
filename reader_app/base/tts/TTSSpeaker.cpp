#include "base/tts/TTSSpeaker.h"

std::shared_ptr<TTSSpeaker> TTSSpeaker::fromVoice(std::shared_ptr<const VoiceModel> voice)
{
    auto speaker = std::make_shared<TTSSpeaker>();
    if (voice) {
        speaker->name = voice->voiceName;
        speaker->id = voice->voiceId;
        speaker->platformType = voice->ttsPlatform.value_or(0) != 0 ? TTSPlatformType::aliYun
                                                                     : TTSPlatformType::system;
        speaker->voiceSpeed = voice->voiceSpeed.value_or(1.0);
    }
    speaker->voice = std::move(voice);
    return speaker;
}
