/*
 * Fetches the newest released version, tells listeners, and downloads and reveals the Windows
 * installer. One lazily made service lives in process-wide statics, together with the toast hook
 * and an optional save folder. setup starts the fetch detached, and _loadData fills info and then
 * notifies a snapshot of the listeners. waitingForDialog downloads the installer with retries and
 * records its path, size and SHA-256 in the preferences. update reveals the file only when it
 * still matches that record; otherwise it shows a failure toast and starts a new download. Both
 * return false until info holds a release file URL.
 */
#include "base/launchConfig/OnlineVersionService.h"

#include "base/launchConfig/OnlineVersionEventListener.h"
#include "base/launchConfig/OnlineVersionRequestApi.h"
#include "base/network/Request.h"
#include "base/network/RequestError.h"
#include "base/utils/AsyncWait.h"
#include "base/utils/FileReveal.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"
#include "framework/utils/NumberText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

namespace {

// Preference key for the JSON record {path, size, sha256} of the last completed download.
const QString kRecordKey = QStringLiteral("kUpgradeExeRecord");

// resetForTests clears only the service; the toast hook and the save folder stay set.
struct Statics {
    std::unique_ptr<OnlineVersionService> service;
    OnlineVersionService::Toast toast;
    QString saveFolder;
};

Statics &statics()
{
    static Statics s;
    return s;
}

// An empty override falls back to the application data folder.
QString saveFolder()
{
    if (!statics().saveFolder.isEmpty())
        return statics().saveFolder;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Reads the whole open file into the hash and writes size only on success; the digest is
// lower-case hex.
std::optional<QByteArray> sha256Of(const QString &path, qint64 *size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    *size = file.size();
    return hash.result().toHex();
}

} // namespace

// Made on first use and kept until resetForTests, after which the next call makes a fresh one.
OnlineVersionService &OnlineVersionService::instance()
{
    if (!statics().service)
        statics().service.reset(new OnlineVersionService());
    return *statics().service;
}

void OnlineVersionService::resetForTests()
{
    statics().service.reset();
}

void OnlineVersionService::setToast(Toast toast)
{
    statics().toast = std::move(toast);
}

// An empty folder brings back the default in saveFolder().
void OnlineVersionService::setSaveFolder(const QString &folder)
{
    statics().saveFolder = folder;
}

// Without a toast hook, the text goes to the console.
void OnlineVersionService::_showToast(const QString &text, const ToastOptions &options)
{
    if (statics().toast)
        statics().toast(text, options);
    else
        Console::log(QStringLiteral("[Upgrade]toast: ") + text);
}

// The fetch is not awaited; its failures go to runDetached with this log prefix.
void OnlineVersionService::setup()
{
    runDetached(_loadData(), QStringLiteral("[Upgrade]load online version failed: "));
}

void OnlineVersionService::addListener(OnlineVersionEventListener *listener)
{
    // Duplicates are ignored, so a listener is told only once per update, however often it was
    // added.
    if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
        _listeners.push_back(listener);
}

void OnlineVersionService::removeListener(OnlineVersionEventListener *listener)
{
    // Removes every copy; removing an unknown listener does nothing.
    _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
}

QCoro::Task<void> OnlineVersionService::_loadData()
{
    // If the request throws, info is left as it was.
    const std::optional<QJsonObject> answer = co_await OnlineVersionRequestApi::getOnlineVersionInfo();
    // Works on the current instance(), which after resetForTests is a new service and not the one
    // that started this task.
    OnlineVersionService &self = instance();
    // A non-object answer keeps any earlier info, which is then parsed again and announced again
    // below.
    if (answer)
        self.info = OnlineVersionInfo::fromJson(*answer);
    // The details text wins over any detailsInfo object the answer carried: it is parsed and
    // replaces that object. Text that is not a JSON object throws, and then no listener is told.
    if (self.info && self.info->details) {
        QJsonParseError error{};
        const QJsonDocument details = QJsonDocument::fromJson(self.info->details->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !details.isObject())
            throw RequestError::format(QStringLiteral("the version details are not a JSON object"));
        self.info->detailsInfo = VersionDetailInfo::fromJson(details.object());
    }
    if (!self.info)
        co_return;
    // Listeners get a copy of info and are called from a snapshot of the list, so one of them may
    // add or remove listeners without disturbing the loop.
    const OnlineVersionInfo current = *self.info;
    const std::vector<OnlineVersionEventListener *> snapshot = self._listeners;
    for (OnlineVersionEventListener *listener : snapshot)
        listener->onlineVersionDidUpdate(current);
}

// True only when a is strictly higher, comparing dot-separated integer parts from the left. A part
// that NumberText::parseInteger rejects gives false. For example, "1.10" against "1.9" is true
// because 10 > 9. "1.2.1" against "1.2" runs out of b's parts and gives false. "1.2" against
// "1.2.1" ends with all parts equal and also gives false.
bool OnlineVersionService::isHigherVersion(const std::optional<QString> &a, const QString &b)
{
    if (!a || a->isEmpty() || b.isEmpty())
        return false;
    const QStringList left = a->split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < left.size(); ++i) {
        if (i >= right.size())
            return false;
        const std::optional<qint64> x = NumberText::parseInteger(left.at(i));
        const std::optional<qint64> y = NumberText::parseInteger(right.at(i));
        if (!x || !y)
            return false;
        if (*x > *y)
            return true;
        if (*x < *y)
            return false;
    }
    return false;
}

std::optional<QString> OnlineVersionService::_upgradeExeSavePath(const QString &url)
{
    // Takes the last path segment, cuts it at the first ".exe" and puts ".exe" back, so
    // ".../Setup_2.3.exe?x=1" becomes "Setup_2.3.exe" in the save folder.
    const QString last = url.section(QLatin1Char('/'), -1);
    const qsizetype exe = last.indexOf(QLatin1String(".exe"));
    const QString name = exe >= 0 ? last.left(exe) : last;
    // Only a plain file name: nothing that could climb out of the folder or hide there.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$"));
    // The name before ".exe" must be 1 to 128 characters and must not begin with a dot or a dash;
    // a segment such as "get?id=1" is refused.
    if (!plain.match(name).hasMatch())
        return std::nullopt;
    return QDir(saveFolder()).filePath(name + QStringLiteral(".exe"));
}

bool OnlineVersionService::_matchesRecord(const QString &path)
{
    // A missing or unreadable record gives an empty object, whose empty path matches no real path.
    const QJsonObject record =
        QJsonDocument::fromJson(Preferences::instance().getString(kRecordKey).value_or(QString()).toUtf8())
            .object();
    if (record.value(QLatin1String("path")).toString() != path)
        return false;
    qint64 size = -1;
    const std::optional<QByteArray> digest = sha256Of(path, &size);
    // A record without a size reads as -2, which no file size equals; the file is hashed again
    // here instead of trusting its name.
    return digest && size == record.value(QLatin1String("size")).toInteger(-2)
        && QString::fromLatin1(*digest) == record.value(QLatin1String("sha256")).toString();
}

// The entry the dialog awaits; true when a matching installer is on the disk.
QCoro::Task<bool> OnlineVersionService::waitingForDialog()
{
    co_return co_await _downloadUpgradeExeForWindows();
}

QCoro::Task<bool> OnlineVersionService::_downloadUpgradeExeForWindows()
{
    if (!info || !info->detailsInfo || !info->detailsInfo->winReleaseFileUrl)
        co_return false;
    const QString url = *info->detailsInfo->winReleaseFileUrl;
    const std::optional<QString> path = _upgradeExeSavePath(url);
    if (!path) {
        Console::log(QStringLiteral("[Upgrade]refused installer name: ") + url);
        co_return false;
    }
    // A file already there that matches the record is reused without downloading.
    if (QFile::exists(*path) && _matchesRecord(*path)) {
        Console::log(QStringLiteral("[Upgrade]files exist: ") + url + QStringLiteral(" - ") + *path);
        co_return true;
    }
    // Up to kDownloadAttempts tries with kRetryDelayMs between them; only the last failure is
    // logged.
    for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
        Console::log(QStringLiteral("[Upgrade]begin download: ") + url + QStringLiteral(" - ") + *path);
        try {
            const Request::DownloadedFile file = co_await Request::downloadFile(
                [](qint64 received, qint64 total) {
                    Console::log(QStringLiteral("[Upgrade]download progress: %1, %2").arg(received).arg(total));
                },
                *path, url);
            QFile::setPermissions(*path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // The record takes its size and digest from the download result, and _matchesRecord
            // later compares the file on disk against them.
            const QJsonObject record{{QStringLiteral("path"), *path},
                                     {QStringLiteral("size"), file.size},
                                     {QStringLiteral("sha256"), QString::fromLatin1(file.sha256)}};
            Preferences::instance().setString(
                kRecordKey, QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
            co_return true;
        } catch (const std::exception &e) {
            if (attempt == kDownloadAttempts) {
                Console::log(QStringLiteral("[Upgrade]download failed: ") + QString::fromUtf8(e.what()));
                co_return false;
            }
        }
        // Reached only after a failed attempt that was not the last.
        co_await AsyncWait::delay(kRetryDelayMs);
    }
    // Reached only when kDownloadAttempts is below 1.
    co_return false;
}

// The entry for the update action; true only when the installer was shown.
QCoro::Task<bool> OnlineVersionService::update()
{
    co_return co_await _installUpgradeExe();
}

QCoro::Task<bool> OnlineVersionService::_installUpgradeExe()
{
    if (!info || !info->detailsInfo || !info->detailsInfo->winReleaseFileUrl)
        co_return false;
    const std::optional<QString> path = _upgradeExeSavePath(*info->detailsInfo->winReleaseFileUrl);
    // The installer is revealed only when it exists and still matches the recorded size and
    // digest. Otherwise a new download starts in the background and false is returned at once.
    if (!path || !QFile::exists(*path) || !_matchesRecord(*path)) {
        if (path && QFile::exists(*path))
            Console::log(QStringLiteral("[Upgrade]installer differs from the download: ") + *path);
        _showToast(QStringLiteral("升级失败(-1001)"));
        // The download runs through instance() and is not awaited.
        runDetached(
            []() -> QCoro::Task<void> { co_await instance()._downloadUpgradeExeForWindows(); }(),
            QStringLiteral("[Upgrade]download failed: "));
        co_return false;
    }
    // Nothing downloaded is ever run here: the verified installer is shown to the user instead.
    const bool shown = co_await FileReveal::show(*path);
    Console::log(QStringLiteral("[Upgrade]installer shown: %1 - ").arg(shown ? "true" : "false") + *path);
    // The toast shows the path with native separators and stays for kPathToastMs.
    _showToast((shown ? kShownToast : kNotShownToast).arg(QDir::toNativeSeparators(*path)),
               ToastOptions{.duration = kPathToastMs});
    co_return shown;
}
