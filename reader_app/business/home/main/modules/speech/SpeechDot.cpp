/*
 * Sends the speech-button click event to `EventTracker` with `ev` and `oid`, an absent `oid` sent
 * as empty.
 */
#include "business/home/main/modules/speech/SpeechDot.h"

#include "base/track/EventTracker.h"

void SpeechDot::evtkClickReadbookInApp(const QString &ev, const std::optional<QString> &oid)
{
    EventTracker::track(QStringLiteral("app.click.click_readbook.book-0607"),
                        {{QStringLiteral("ev"), ev}, {QStringLiteral("oid"), oid.value_or(QString())}});
}

