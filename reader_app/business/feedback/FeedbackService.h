#pragma once

#include "base/network/RequestParams.h"
#include "framework/core/TimeSource.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DialogHandle;
class QObject;

// The process-wide entry point of feedback and of the rating guide. UI thread only.
class FeedbackService {
public:
    // Dialogs open this long after they are asked for.
    static constexpr qint64 kShowDelayMs = 200;
    static inline const QString kStoreToast = QStringLiteral("无法打开应用商店的评价页面");

    static FeedbackService &instance();

    // The application's identifier in the store; read from the settings at start-up.
    void setAppId(const QString &appId) { _appId = appId; }
    const QString &appId() const { return _appId; }

    // Run by `score` before it opens the store page (the rating bookkeeping sets it).
    std::function<void()> scoreCallback;

    // The rating and feedback guide on the main page, after the short wait; nothing without a
    // page. Its choices are tracked.
    void showGuideAlert();
    // The guide's rate action: runs `scoreCallback`, then opens the store's review page of
    // `appId`; a toast says so when that cannot be done.
    void score();

    // The feedback dialog on the main page, after the short wait; nothing without a page, and
    // nothing new while one is open. `context` is the view that asked.
    void feedback(QObject *context = nullptr);
    // Closes the feedback dialog (nothing when none is open); never another dialog.
    void closeAlert();
    bool isFeedbackOpen() const;
    bool isGuideOpen() const;

    // Packs the app's ".xlog" files and sends them to the log server with the form of the
    // log service; `clickMs` is the local time of the submit click. Each call sends an archive
    // of its own, deleted when its upload ends. Reports nothing; errors are logged and dropped.
    static void _uploadXLog(qint64 clickMs);
    // The form of one upload of `archive` (its bytes are read here).
    static std::optional<RequestParams> _uploadForm(const QString &archive, qint64 clickMs);

    // Forgets the identifier and the callback, and closes what is open (tests).
    static void reset();

private:
    void _showFeedbackAlert();
    void _showGuide();
    void _chooseInGuide(const QString &ev);

    QString _appId;
    Timer _feedbackWait;
    Timer _guideWait;
    QPointer<DialogHandle> _feedbackDialog;
    QPointer<DialogHandle> _guideDialog;
};
