#include "base/tts/player/UrlAudioPlayer.h"

#include "base/tts/player/QtUrlAudioPlayer.h"

namespace {

UrlAudioPlayer::Factory &factory()
{
    static UrlAudioPlayer::Factory make;
    return make;
}

} // namespace

UrlAudioPlayer::UrlAudioPlayer(QString playerId, QObject *parent)
    : QObject(parent), _playerId(std::move(playerId))
{
}

UrlAudioPlayer::~UrlAudioPlayer() = default;

std::unique_ptr<UrlAudioPlayer> UrlAudioPlayer::create(const QString &playerId)
{
    if (factory())
        return factory()(playerId);
    return std::make_unique<QtUrlAudioPlayer>(playerId);
}

void UrlAudioPlayer::setFactory(Factory make)
{
    factory() = std::move(make);
}
