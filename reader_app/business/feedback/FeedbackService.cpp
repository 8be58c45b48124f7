#include "business/feedback/FeedbackService.h"

#include "base/network/Request.h"
#include "base/network/RequestAuthUtil.h"
#include "business/injection/ServerSettings.h"
#include "framework/core/Detached.h"
#include "framework/core/TimeSource.h"
#include "framework/utils/Console.h"
#include "log_plugin/XLog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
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

void FeedbackService::showGuideAlert() {}

void FeedbackService::score()
{
    if (scoreCallback)
        scoreCallback();
}

void FeedbackService::closeAlert() {}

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
    instance()._appId.clear();
    instance().scoreCallback = nullptr;
}

void FeedbackService::feedback(QObject *context)
{
    Console::log(QStringLiteral("[Feedback] show feedback"));
    if (feedbackHandler)
        feedbackHandler(context);
}
