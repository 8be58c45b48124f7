#pragma once

// Told by the demo service, in registration order. A listener removes itself before it goes.
class VoicePlayDemoServiceEventListener {
public:
    virtual ~VoicePlayDemoServiceEventListener() = default;
    // The demo that was playing has ended, failed or was stopped.
    virtual void onPlayEnd() {}
};
