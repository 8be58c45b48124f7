#include "base/tts/platform/TTSSystemPlatform.h"

#include "tts_plugin/TtsPlugin.h"

TTSSystemPlatform &TTSSystemPlatform::instance()
{
    static TTSSystemPlatform *const platform = new TTSSystemPlatform;
    return *platform;
}

QCoro::Task<std::optional<QString>> TTSSystemPlatform::loadTask(std::shared_ptr<TTSTask> task,
                                                                std::shared_ptr<const TTSSpeaker> speaker)
{
    (void)task;
    const QString voice = speaker && speaker->id ? *speaker->id : QStringLiteral("tingting");
    QCoro::Task<void> selecting = TtsPlugin::instance().setVoice(voice);
    co_await std::move(selecting);
    co_return QString();
}
