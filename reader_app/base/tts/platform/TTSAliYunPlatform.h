#pragma once

#include "base/tts/TTSPlatform.h"
#include "base/tts/platform/TTSUrlCacheModel.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// The platform of the cloud voices: the server synthesises a task's text and answers the URL of
// the audio. Recent URLs are cached; a task may wait before its request so that a newer task
// can drop it; a failed request is tried again. One for the process; UI thread only.
class TTSAliYunPlatform : public TTSPlatform {
public:
    static constexpr int kTaskMaxPaddingLength = 15;
    static constexpr qint64 kDelayRequestMs = 2000;
    static constexpr qint64 kRetryDelayMs = 2000;
    static constexpr int kAttempts = 3;
    // 23 h 36 min, inside the server's own lifetime of a URL.
    static constexpr qint64 kCacheSeconds = 84960;
    static constexpr int kCacheLimit = 600;
    static constexpr int kCacheKept = 300;
    static constexpr const char *kDefaultVoice = "aiqi";

    static TTSAliYunPlatform &instance();
    // Makes it the engine's cloud platform (start-up).
    static void install();

    int getTaskMaxPaddingLength() const override { return kTaskMaxPaddingLength; }
    // The URL, or none when a newer task started loading while this one waited. An empty URL
    // (the server named none) is answered but never cached. Throws the last request's error
    // after `kAttempts` failures.
    QCoro::Task<std::optional<QString>> loadTask(std::shared_ptr<TTSTask> task,
                                                 std::shared_ptr<const TTSSpeaker> speaker) override;

    // A live entry under text + "/" + voice; a stale one is removed.
    std::optional<QString> _getUrlCache(const QString &text, const QString &voice);
    // Stores `url` for `kCacheSeconds` of steady time (a step of the wall clock or of the server
    // offset neither keeps an expired URL nor drops a fresh one); an empty URL is not stored.
    void _addUrlCache(const QString &text, const QString &voice, const QString &url);

    const QHash<QString, TTSUrlCacheModel> &urlCache() const { return _urlCache; }
    std::shared_ptr<TTSTask> loadingTask() const { return _loadingTask; }
    // Forgets the cache and the loading task (tests).
    void resetForTests();

private:
    TTSAliYunPlatform() = default;

    static QString _cacheKey(const QString &text, const QString &voice);
    // Seconds of the steady clock.
    static qint64 _now();
    // Keeps the `kCacheKept` entries that expire last.
    void _cutCache();

    QHash<QString, TTSUrlCacheModel> _urlCache;
    std::shared_ptr<TTSTask> _loadingTask;
};
