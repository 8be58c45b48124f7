#pragma once

#include "business/voice/core/VoiceModel.h"

#include <memory>

// Told by the voice service, in registration order. A listener removes itself before it goes.
class VoiceServiceEventListener {
public:
    virtual ~VoiceServiceEventListener() = default;
    // `allVoices` may have changed: after the system voices were listed (`fromRemote` false) or
    // after a catalogue fetch, whether it succeeded or not (true).
    virtual void onVoiceListUpdated(bool fromRemote = false) { (void)fromRemote; }
    virtual void onVoiceSelected(std::shared_ptr<const VoiceModel> voice) { (void)voice; }
};
