#pragma once

#include "base/track/DotModel.h"
#include "base/track/EventTracker.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TimerUtil;

// Queues the usage events of the run, saves the queue 3 s after the last change and uploads it
// every 120 s or at once at 15 events. What the previous run saved goes out as one batch once
// the server set is chosen. One object for the process, made by the first event; UI thread only.
class EventTrackService {
public:
    static constexpr int kBatchSize = 15;
    static constexpr qint64 kUploadIntervalMs = 120000;
    static constexpr qint64 kSaveDelayMs = 3000;

    ~EventTrackService();

    static EventTrackService &instance();
    // From now on the previous run's events may be sent (once per run).
    static void serverSetReady();
    // Forgets the service and the server set (tests).
    static void resetForTests();

    void addDot(const QString &id, const std::optional<EventTracker::Params> &params);

    std::optional<QString> lastTid;
    QString sid;
    std::vector<DotModel> dotList;

    static QString _generateSid();

private:
    EventTrackService();
    DotModel _obtainCommonDot(const QStringList &parts, const std::optional<EventTracker::Params> &params);
    void _sendDotList();
    static void _sendDot(QString m);
    void _savePreferenceDots();
    void _sendPreferenceDots();
    static void _clearPreferenceDots();
    void _prepareUpload();
    static void _flushPrevious();

    std::unique_ptr<TimerUtil> _countDown;
};
