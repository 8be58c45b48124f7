/*
 * Holds the registered platform source and player maker in function-local statics, so they exist
 * at first use. Each getter calls its function only when one is set and otherwise returns null,
 * which every caller must handle.
 */
#include "base/tts/TTSCloudParts.h"

#include "base/tts/TTSPlatform.h"
#include "base/tts/TTSPlayer.h"

namespace {

std::function<TTSPlatform *()> &platformSource()
{
    static std::function<TTSPlatform *()> source;
    return source;
}

std::function<std::shared_ptr<TTSPlayer>()> &playerMaker()
{
    static std::function<std::shared_ptr<TTSPlayer>()> maker;
    return maker;
}

} // namespace

void TTSCloudParts::setPlatform(std::function<TTSPlatform *()> platform)
{
    platformSource() = std::move(platform);
}

void TTSCloudParts::setPlayerMaker(std::function<std::shared_ptr<TTSPlayer>()> maker)
{
    playerMaker() = std::move(maker);
}

TTSPlatform *TTSCloudParts::platform()
{
    return platformSource() ? platformSource()() : nullptr;
}

std::shared_ptr<TTSPlayer> TTSCloudParts::makePlayer()
{
    return playerMaker() ? playerMaker()() : nullptr;
}
