#pragma once

#include "base/tts/TTSSpeaker.h"

#include <memory>

// The engine's current speaker; none until the first `updateSpeaker`.
struct TTSOptions {
    std::shared_ptr<TTSSpeaker> speaker;
};
