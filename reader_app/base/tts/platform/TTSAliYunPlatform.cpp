#include "base/tts/platform/TTSAliYunPlatform.h"

#include "base/tts/TTSCloudParts.h"
#include "base/tts/platform/TTSRequestApi.h"
#include "base/utils/AsyncWait.h"
#include "framework/core/TimeSource.h"
#include "framework/utils/Console.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

TTSAliYunPlatform &TTSAliYunPlatform::instance()
{
    static TTSAliYunPlatform platform;
    return platform;
}

void TTSAliYunPlatform::install()
{
    TTSCloudParts::setPlatform([]() -> TTSPlatform * { return &instance(); });
}

void TTSAliYunPlatform::resetForTests()
{
    _urlCache.clear();
    _loadingTask.reset();
}

QString TTSAliYunPlatform::_cacheKey(const QString &text, const QString &voice)
{
    return text + QLatin1Char('/') + voice;
}

qint64 TTSAliYunPlatform::_now()
{
    return TimeSource::current().steadyMs() / 1000;
}

QCoro::Task<std::optional<QString>> TTSAliYunPlatform::loadTask(std::shared_ptr<TTSTask> task,
                                                                std::shared_ptr<const TTSSpeaker> speaker)
{
    if (!task)
        co_return std::nullopt;
    if (_loadingTask)
        _loadingTask->cancel = true;
    task->cancel = false;
    _loadingTask = task;

    const QString text = task->speakText();
    const QString voice = speaker && speaker->id && !speaker->id->isEmpty()
                              ? *speaker->id
                              : QString::fromLatin1(kDefaultVoice);

    if (std::optional<QString> cached = _getUrlCache(text, voice))
        co_return cached;

    Console::log(QStringLiteral("[TTS][Load]: AliYun begin/") + task->desc());
    if (task->delayRequestTTS) {
        Console::log(QStringLiteral("[TTS][Load]: AliYun will delay/") + task->desc());
        // The wait lets a newer task drop this request; it ends early when the engine needs the
        // audio soon (the task before it is about to end), so that speech goes on without a gap.
        if (!task->hurried()) {
            auto timer = std::make_shared<Timer>();
            std::function<void(AsyncWait::Resume)> start = [task, weakTimer = std::weak_ptr<Timer>(timer)](
                                                               AsyncWait::Resume resume) {
                auto resumed = std::make_shared<bool>(false);
                auto once = [resume, resumed, weakTimer] {
                    if (*resumed)
                        return;
                    *resumed = true;
                    if (std::shared_ptr<Timer> pending = weakTimer.lock())
                        pending->stop();
                    resume();
                };
                task->onHurry = once;
                if (std::shared_ptr<Timer> pending = weakTimer.lock())
                    pending->start(kDelayRequestMs, once);
            };
            QCoro::Task<void> wait = AsyncWait::until(std::move(start));
            co_await std::move(wait);
            task->onHurry = nullptr;
        }
        Console::log(QStringLiteral("[TTS][Load]: AliYun did delay/") + task->desc());
        if (task->cancel) {
            task->cancel = false;
            co_return std::nullopt;
        }
    }

    const double speed = speaker ? speaker->voiceSpeed : 1.0;
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        QString url;
        try {
            QCoro::Task<QString> request = TTSRequestApi::getAudioUrl(text, voice, speed);
            url = co_await std::move(request);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            // No URL is no source: the player reports it, and a later try may get one.
            if (url.isEmpty())
                Console::log(QStringLiteral("[TTS][Load]: AliYun no url/") + task->desc());
            else
                _addUrlCache(text, voice, url);
            co_return url;
        }
        if (attempt >= kAttempts)
            std::rethrow_exception(failure);
        QCoro::Task<void> wait = AsyncWait::delay(kRetryDelayMs);
        co_await std::move(wait);
    }
}

std::optional<QString> TTSAliYunPlatform::_getUrlCache(const QString &text, const QString &voice)
{
    const auto entry = _urlCache.constFind(_cacheKey(text, voice));
    if (entry == _urlCache.cend())
        return std::nullopt;
    if (_now() >= entry->expireTime) {
        _urlCache.erase(entry);
        return std::nullopt;
    }
    Console::log(QStringLiteral("[TTS][Load]: AliYun hit cache/")
                 + (_loadingTask ? _loadingTask->desc() : QString()));
    return entry->url;
}

void TTSAliYunPlatform::_addUrlCache(const QString &text, const QString &voice, const QString &url)
{
    if (url.isEmpty())
        return;
    if (_urlCache.size() > kCacheLimit)
        _cutCache();
    _urlCache.insert(_cacheKey(text, voice), TTSUrlCacheModel{url, _now() + kCacheSeconds});
}

void TTSAliYunPlatform::_cutCache()
{
    std::vector<std::pair<qint64, QString>> order;
    order.reserve(_urlCache.size());
    for (auto it = _urlCache.cbegin(); it != _urlCache.cend(); ++it)
        order.emplace_back(it->expireTime, it.key());
    std::sort(order.begin(), order.end());
    const std::size_t dropped = order.size() - kCacheKept;
    for (std::size_t i = 0; i < dropped; ++i)
        _urlCache.remove(order[i].second);
}
