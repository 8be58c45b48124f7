#pragma once

#include "base/tts/TTSPlatform.h"

// The system voices: selects the voice before each task; the player speaks the text itself.
class TTSSystemPlatform : public TTSPlatform {
public:
    static TTSSystemPlatform &instance();

    int getTaskMaxPaddingLength() const override { return 100; }
    // An empty text once the voice is selected; a refused voice fails the load.
    QCoro::Task<std::optional<QString>> loadTask(std::shared_ptr<TTSTask> task,
                                                 std::shared_ptr<const TTSSpeaker> speaker) override;

private:
    TTSSystemPlatform() = default;
};
