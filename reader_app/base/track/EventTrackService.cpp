#include "base/track/EventTrackService.h"

#include "base/network/RequestAuthUtil.h"
#include "base/track/EventTrackFile.h"
#include "base/track/ITrackApi.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"
#include "framework/utils/DateUtil.h"
#include "framework/utils/DebounceUtil.h"
#include "framework/utils/TimerUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {

// Where earlier versions saved the queue, in the preference file.
const QString kEventTrackKey = QStringLiteral("eventTrackKey");
const QString kSaveTag = QStringLiteral("auto_save_dots");

struct State {
    std::unique_ptr<EventTrackService> service;
    bool serverSetReady = false;
    // The previous run's dot texts, held until the server set is chosen.
    std::optional<QStringList> previous;
};

State &state()
{
    static State s;
    return s;
}

QString batchText(const QStringList &dots)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(dots)).toJson(QJsonDocument::Compact));
}

QString paramsText(const std::optional<EventTracker::Params> &params)
{
    if (!params)
        return QStringLiteral("null");
    QStringList parts;
    for (const auto &[key, value] : *params)
        parts << key + QStringLiteral(": ") + value.toString();
    return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
}

} // namespace

EventTrackService::EventTrackService() : sid(_generateSid()) {}

EventTrackService::~EventTrackService() = default;

EventTrackService &EventTrackService::instance()
{
    State &s = state();
    if (!s.service) {
        s.service.reset(new EventTrackService());
        s.service->_sendPreferenceDots();
        s.service->_prepareUpload();
    }
    return *s.service;
}

void EventTrackService::serverSetReady()
{
    state().serverSetReady = true;
    _flushPrevious();
}

void EventTrackService::resetForTests()
{
    DebounceUtil::cancel(kSaveTag);
    state().service.reset();
    state().serverSetReady = false;
    state().previous.reset();
}

QString EventTrackService::_generateSid()
{
    const int random = QRandomGenerator::global()->bounded(1000, 10000);
    return QString::number(random) + QString::number(DateUtil::getNowDateMs() / 1000);
}

void EventTrackService::addDot(const QString &id, const std::optional<EventTracker::Params> &params)
{
    Console::log(QStringLiteral("[EventTracker] addDot dot : ") + id + QLatin1Char(' ') + paramsText(params));
    const QStringList parts = id.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return;
    dotList.push_back(_obtainCommonDot(parts, params));
    if (dotList.size() >= kBatchSize) {
        _sendDotList();
    } else {
        DebounceUtil::debounce(kSaveTag, kSaveDelayMs, [] {
            if (state().service)
                state().service->_savePreferenceDots();
        });
    }
}

DotModel EventTrackService::_obtainCommonDot(const QStringList &parts,
                                             const std::optional<EventTracker::Params> &params)
{
    DotModel dot;
    dot.tid = parts.at(0);
    dot.ec = parts.at(1);
    dot.ea = parts.at(2);
    dot.params = params;
    dot.of = lastTid;
    dot.dt = DateUtil::getNowDateMs();
    dot.ct = RequestAuthUtil::instance().getServerTime();
    dot.sid = sid;
    dot.asid = sid;
    lastTid = parts.at(0);
    return dot;
}

void EventTrackService::_sendDotList()
{
    if (dotList.empty()) {
        Console::log(QStringLiteral("[EventTracker] _sendDotList empty"));
        return;
    }
    QStringList dots;
    for (const DotModel &dot : dotList)
        dots << dot.getDot();
    dotList.clear();
    _clearPreferenceDots();
    _sendDot(batchText(dots));
}

void EventTrackService::_sendDot(QString m)
{
    Console::log(QStringLiteral("[EventTracker] send dot : ") + m);
    runDetached(
        [](QString batch) -> QCoro::Task<void> {
            try {
                co_await ITrackApi::dotBatch(batch);
                Console::log(QStringLiteral("[EventTracker] send success : ") + batch);
            } catch (const std::exception &e) {
                Console::log(QStringLiteral("[EventTracker] on error : ") + QString::fromUtf8(e.what()));
            }
        }(std::move(m)),
        QStringLiteral("[EventTracker] on error : "));
}

void EventTrackService::_savePreferenceDots()
{
    if (dotList.empty())
        return;
    QStringList dots;
    for (const DotModel &dot : dotList)
        dots << dot.getDot();
    EventTrackFile::save(dots);
}

void EventTrackService::_sendPreferenceDots()
{
    // A queue an earlier version left in the preference file goes out with the file's.
    QStringList saved = Preferences::instance().getStringList(kEventTrackKey).value_or(QStringList());
    saved += EventTrackFile::load();
    if (saved.isEmpty()) {
        Preferences::instance().remove(kEventTrackKey);
        return;
    }
    _clearPreferenceDots();
    state().previous = saved;
    _flushPrevious();
}

void EventTrackService::_clearPreferenceDots()
{
    EventTrackFile::clear();
    // Rewrites the preference file only when an earlier version's queue is still there.
    Preferences::instance().remove(kEventTrackKey);
}

void EventTrackService::_flushPrevious()
{
    State &s = state();
    if (!s.serverSetReady || !s.previous)
        return;
    const QStringList previous = *s.previous;
    s.previous.reset();
    _sendDot(batchText(previous));
}

void EventTrackService::_prepareUpload()
{
    // Replaced from inside its own last tick; TimerUtil allows that.
    _countDown = std::make_unique<TimerUtil>(kUploadIntervalMs, kUploadIntervalMs);
    _countDown->setOnTimerTickCallback([this](qint64 remaining) {
        if (remaining != 0)
            return;
        _sendDotList();
        _prepareUpload();
    });
    _countDown->startCountDown();
}
