#pragma once

#include <functional>
#include <memory>

class TTSPlatform;
class TTSPlayer;

// How the engine reaches the cloud platform and the cloud player without depending on them:
// start-up registers both. Without them a cloud voice fails to load with the unknown error.
class TTSCloudParts {
public:
    // The process-wide cloud platform (not owned).
    static void setPlatform(std::function<TTSPlatform *()> platform);
    // Makes a new cloud player each time it is called.
    static void setPlayerMaker(std::function<std::shared_ptr<TTSPlayer>()> maker);

    static TTSPlatform *platform();
    static std::shared_ptr<TTSPlayer> makePlayer();
};
