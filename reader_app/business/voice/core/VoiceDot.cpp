/*
 * Sends the voice list's usage events to EventTracker, with one fixed event name per method.
 */
#include "business/voice/core/VoiceDot.h"

#include "base/track/EventTracker.h"

void VoiceDot::evtkExposeVoiceChooseInVoiceChoose(const std::optional<QString> &oid)
{
    // An absent book is sent as an empty string, so the event always carries its key.
    EventTracker::track(QStringLiteral("voice_choose.expose.expose_voice_choose.book-0721"),
                        {{QStringLiteral("oid"), oid.value_or(QString())}});
}

void VoiceDot::evtkClickVoiceInVoiceChoose(const QString &ev, const std::optional<QString> &od,
                                           const std::optional<QString> &og, const std::optional<QString> &oid)
{
    // All four keys are sent even when od, og or oid are absent.
    EventTracker::track(QStringLiteral("voice_choose.click.click_voice.book-0607"),
                        {{QStringLiteral("ev"), ev},
                         {QStringLiteral("od"), od.value_or(QString())},
                         {QStringLiteral("og"), og.value_or(QString())},
                         {QStringLiteral("oid"), oid.value_or(QString())}});
}

void VoiceDot::evtkClickVoiceInGuideBar(const std::optional<QString> &od)
{
    // The guide bar always reports ev as "2", the demo code of the voice list's click event.
    EventTracker::track(QStringLiteral("guide_bar.click.click_voice.book-0628"),
                        {{QStringLiteral("ev"), QStringLiteral("2")}, {QStringLiteral("od"), od.value_or(QString())}});
}

void VoiceDot::evtkClickCloseInGuideBar()
{
    // Carries no fields.
    EventTracker::track(QStringLiteral("guide_bar.click.click_close.book-0628"));
}
