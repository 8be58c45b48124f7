#pragma once

#include "base/network/RequestParams.h"

#include <QString>

class QObject;

#include <functional>
#include <optional>

// The process-wide entry point of feedback and of the rating guide. UI thread only.
class FeedbackService {
public:
    static FeedbackService &instance();

    // The application's identifier in the store; read from the settings at start-up.
    void setAppId(const QString &appId) { _appId = appId; }
    const QString &appId() const { return _appId; }

    // Run by `score` before it opens the store page (the rating bookkeeping sets it).
    std::function<void()> scoreCallback;

    // The rating and feedback guide. This build's platform has no store to rate in, so the guide
    // never opens; callers still do their bookkeeping.
    void showGuideAlert();
    // The guide's rate action: runs `scoreCallback`. Only the guide calls it.
    void score();

    // The feedback dialog on the calling view's context. The dialog is not built yet: the request
    // is logged and handed to `feedbackHandler` when one is set.
    void feedback(QObject *context);
    std::function<void(QObject *context)> feedbackHandler;

    // Closes the feedback dialog (nothing when none is open).
    void closeAlert();

    // Packs the app's ".xlog" files and sends them to the log server with the form of the
    // log service; `clickMs` is the local time of the submit click. Each call sends an archive
    // of its own, deleted when its upload ends. Reports nothing; errors are logged and dropped.
    static void _uploadXLog(qint64 clickMs);
    // The form of one upload of `archive` (its bytes are read here).
    static std::optional<RequestParams> _uploadForm(const QString &archive, qint64 clickMs);

    // Forgets the identifier and the callback (tests).
    static void reset();

private:
    QString _appId;
};
