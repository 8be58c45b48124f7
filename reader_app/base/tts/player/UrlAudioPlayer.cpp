/*
 * Decides which player of audio URLs `create` hands out: a factory set with `setFactory` wins,
 * then a player that refuses every source when `QtUrlAudioPlayer::whyNoPlayer` gives a reason,
 * else the Qt Multimedia player. The factory lives in one function-local static that `setFactory`
 * overwrites.
 */
#include "base/tts/player/UrlAudioPlayer.h"

#include "base/tts/player/QtUrlAudioPlayer.h"
#include "framework/utils/Console.h"

#include <QMetaObject>

namespace {

// Stands for a player that could not be made: each source fails a turn after `play`, with why.
class RefusedUrlAudioPlayer : public UrlAudioPlayer {
public:
    RefusedUrlAudioPlayer(QString playerId, QString reason)
        : UrlAudioPlayer(std::move(playerId)), _reason(std::move(reason))
    {
    }

    void play(const QUrl &) override
    {
        // Each `play` gets a new number; a later `play` or `stop` raises the count, so the queued
        // error below fails only the newest source. Example: `play` makes 1, `stop` makes 2, and
        // the queued check of 1 against 2 emits nothing.
        const quint64 source = ++_sources;
        QMetaObject::invokeMethod(this, [this, source] {
            if (source == _sources)
                emit errorOccurred(kSoundServerErrorCode, _reason);
        }, Qt::QueuedConnection);
    }
    void pause() override {}
    void resume() override {}
    void stop() override { ++_sources; }
    void setPlaybackRate(double) override {}

private:
    QString _reason;
    // Counts sources, so a stopped or replaced one does not fail.
    quint64 _sources = 0;
};

UrlAudioPlayer::Factory &factory()
{
    // Empty until `setFactory` is given one, and empty again when it is given an empty function.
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
    // An empty reason means a Qt Multimedia player can be made now.
    const QString why = QtUrlAudioPlayer::whyNoPlayer();
    if (!why.isEmpty()) {
        Console::log(QStringLiteral("[TTS]:no audio player can be made: ") + why);
        return std::make_unique<RefusedUrlAudioPlayer>(playerId, why);
    }
    return std::make_unique<QtUrlAudioPlayer>(playerId);
}

void UrlAudioPlayer::setFactory(Factory make)
{
    factory() = std::move(make);
}
