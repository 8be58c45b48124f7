#include "business/feedback/FeedbackService.h"

#include "base/network/Request.h"
#include "base/network/RequestAuthUtil.h"
#include "base/utils/UrlOpener.h"
#include "base/widget/DialogHandle.h"
#include "base/widget/ToastUtils.h"
#include "base/widget/WidgetLoader.h"
#include "business/feedback/FeedBackDot.h"
#include "business/feedback/FeedbackViewModel.h"
#include "business/injection/ServerSettings.h"
#include "framework/core/Detached.h"
#include "framework/core/GlobalContext.h"
#include "framework/core/TimeSource.h"
#include "framework/utils/Console.h"
#include "log_plugin/XLog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

namespace {

const QString kLog = QStringLiteral("[Feedback]");

// Sends one archive and deletes it afterwards, whatever the outcome.
QCoro::Task<void> upload(RequestParams form, QString archive)
{
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{archive};
    co_await Request::uploadFile(std::move(form));
}

} // namespace

FeedbackService &FeedbackService::instance()
{
    static FeedbackService service;
    return service;
}

void FeedbackService::showGuideAlert()
{
    _guideWait.start(kShowDelayMs, [this] { _showGuide(); });
}

void FeedbackService::_showGuide()
{
    if (isGuideOpen())
        return;
    if (!GlobalContext::get()) {
        Console::log(kLog + QStringLiteral("no page, guide dropped"));
        return;
    }
    FeedBackDot::evtkExposeCommentInApp();
    Console::log(kLog + QStringLiteral("show guide"));
    _guideDialog = WidgetLoader::openDialog(
        QStringLiteral("../../business/feedback/FeedbackGuideWidget.qml"), nullptr,
        new DialogHandle([this](const QVariant &choice) { _chooseInGuide(choice.toString()); }), kLog);
}

void FeedbackService::_chooseInGuide(const QString &ev)
{
    if (_guideDialog)
        _guideDialog->close();
    if (ev == QLatin1String("1"))
        score();
    else if (ev == QLatin1String("2"))
        feedback();
    else if (ev != QLatin1String("3"))
        return;
    FeedBackDot::evtkChooseCommentInApp(ev);
}

void FeedbackService::score()
{
    if (scoreCallback)
        scoreCallback();
    // The software centres of the Linux desktops open an application's page from its AppStream id.
    const QString appId = _appId.trimmed();
    if (appId.isEmpty()) {
        Console::log(kLog + QStringLiteral("no store identifier in the settings"));
        showToast(kStoreToast);
        return;
    }
    if (!UrlOpener::open(QStringLiteral("appstream://") + QString::fromLatin1(QUrl::toPercentEncoding(appId))))
        showToast(kStoreToast);
}

void FeedbackService::feedback(QObject *)
{
    _feedbackWait.start(kShowDelayMs, [this] { _showFeedbackAlert(); });
}

void FeedbackService::_showFeedbackAlert()
{
    if (isFeedbackOpen())
        return;
    auto *viewModel = new FeedbackViewModel();
    _feedbackDialog = WidgetLoader::openDialog(QStringLiteral("../../business/feedback/FeedbackWidget.qml"),
                                               viewModel, new DialogHandle({}, [viewModel] {
                                                   // The view goes on the next turn; its model with it.
                                                   viewModel->dispose();
                                                   viewModel->deleteLater();
                                               }),
                                               kLog);
    if (!_feedbackDialog) {
        delete viewModel;
        return;
    }
    Console::log(kLog + QStringLiteral("show feedback"));
}

void FeedbackService::closeAlert()
{
    if (_feedbackDialog)
        _feedbackDialog->close();
}

bool FeedbackService::isFeedbackOpen() const
{
    return _feedbackDialog && _feedbackDialog->isOpen();
}

bool FeedbackService::isGuideOpen() const
{
    return _guideDialog && _guideDialog->isOpen();
}

std::optional<RequestParams> FeedbackService::_uploadForm(const QString &archive, qint64 clickMs)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const RequestAuthUtil &auth = RequestAuthUtil::instance();
    const QString appKey =
        ServerSettings::text(ServerSettings::defaultFiles(), {QStringLiteral("appKey")}).trimmed();
    return RequestParams{
        {QStringLiteral("deviceId"), auth.deviceId},
        {QStringLiteral("uuid"), QString::number(clickMs) + QStringLiteral("000")},
        {QStringLiteral("platform"), QStringLiteral("iOS")},
        {QStringLiteral("timestamp"), TimeSource::current().nowMs() * 1000},
        {QStringLiteral("fileSize"), qint64(bytes.size())},
        {QStringLiteral("fileMd5"),
         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())},
        {QStringLiteral("userNickname"), QString()},
        {QStringLiteral("userToken"), QString()},
        {QStringLiteral("appVersion"), auth.appVersion},
        {QStringLiteral("appPkgName"), auth.packageName},
        {QStringLiteral("appChannel"), auth.channel},
        {QStringLiteral("devOS"), QStringLiteral("Mac OS")},
        {QStringLiteral("devNetwork"), QStringLiteral("WIFI")},
        {QStringLiteral("devModel"), QStringLiteral("Mac")},
        {QStringLiteral("devIp"), QString()},
        {QStringLiteral("appName"), auth.packageName},
        {QStringLiteral("appKey"), appKey},
        {QStringLiteral("file"), QVariant::fromValue(UploadFilePart{archive, QStringLiteral("xlog.zip")})},
    };
}

void FeedbackService::_uploadXLog(qint64 clickMs)
{
    XLog::flush();
    runDetached(XLog::zipXLog([clickMs](const QString &zipped) {
                    // The next archive replaces "xlog.zip": this upload takes its own copy at once.
                    const QFileInfo info(zipped);
                    const QString own = info.absolutePath() + QStringLiteral("/xlog-")
                                        + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                        + QStringLiteral(".zip");
                    if (!QFile::rename(zipped, own)) {
                        Console::log(kLog + QStringLiteral("upload log fail/archive not kept"));
                        return;
                    }
                    std::optional<RequestParams> form = _uploadForm(own, clickMs);
                    if (!form) {
                        QFile::remove(own);
                        Console::log(kLog + QStringLiteral("upload log fail/archive not readable"));
                        return;
                    }
                    runDetached(upload(std::move(*form), own), kLog + QStringLiteral("upload log fail/"));
                }),
                kLog + QStringLiteral("upload log fail/"));
}

void FeedbackService::reset()
{
    FeedbackService &service = instance();
    service._appId.clear();
    service.scoreCallback = nullptr;
    service._feedbackWait.stop();
    service._guideWait.stop();
    service.closeAlert();
    if (service._guideDialog)
        service._guideDialog->close();
}
