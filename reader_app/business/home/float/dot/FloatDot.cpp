#include "business/home/float/dot/FloatDot.h"

#include "base/track/EventTracker.h"

namespace {

const QString kOid = QStringLiteral("oid");

} // namespace

void FloatDot::clickWindow(const QString &bookName)
{
    EventTracker::track(QStringLiteral("mini.click.click_window.book-0607"), {{kOid, bookName}});
}

void FloatDot::clickReadBook(bool pausing, const QString &bookName)
{
    EventTracker::track(QStringLiteral("mini.click.click_readbook.book-0607"),
                        {{QStringLiteral("ev"), pausing ? QStringLiteral("0") : QStringLiteral("1")}, {kOid, bookName}});
}

void FloatDot::chooseSpeed(const QString &newRate, const QString &oldRate, const QString &bookName,
                           const QString &speakerId)
{
    EventTracker::track(QStringLiteral("mini.choose.choose_speed.book-0607"),
                        {{QStringLiteral("od"), newRate},
                         {QStringLiteral("og"), oldRate},
                         {kOid, bookName},
                         {QStringLiteral("ot"), speakerId}});
}

void FloatDot::clickVoice(const QString &voiceId, const QString &bookName)
{
    EventTracker::track(QStringLiteral("mini.click.click_voice.book-0607"),
                        {{QStringLiteral("od"), voiceId}, {kOid, bookName}});
}

void FloatDot::clickVoiceMore(const QString &bookName)
{
    EventTracker::track(QStringLiteral("mini.click.click_voice_more.book-0607"), {{kOid, bookName}});
}
