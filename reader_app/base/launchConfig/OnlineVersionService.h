#pragma once

#include "base/launchConfig/OnlineVersionInfo.h"
#include "base/widget/ToastUtils.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class OnlineVersionEventListener;

// Asks the server once per run for the newest version, downloads its installer into the
// application-support folder before the offer is shown, and when the user accepts shows it in
// the desktop's file manager; nothing downloaded is ever run. The installer is shown only while
// its size and SHA-256 still match what the download recorded. One object for the process; UI
// thread only.
class OnlineVersionService {
public:
    static constexpr int kDownloadAttempts = 3;
    static constexpr qint64 kRetryDelayMs = 5000;
    using Toast = std::function<void(const QString &text, const ToastOptions &options)>;
    // Both with the installer's path: a desktop that was asked to show it may still show nothing.
    // They stay long enough to read the path and go and find the file.
    static constexpr qint64 kPathToastMs = 6000;
    static inline const QString kShownToast = QStringLiteral("新版本安装包已下载，位于：%1");
    static inline const QString kNotShownToast = QStringLiteral("未能打开文件管理器，新版本安装包位于：%1");

    static OnlineVersionService &instance();
    static void resetForTests();

    void setup();
    void addListener(OnlineVersionEventListener *listener);
    void removeListener(OnlineVersionEventListener *listener);
    // Whether `a` is strictly higher than `b`, numerically part by part; never fails.
    static bool isHigherVersion(const std::optional<QString> &a, const QString &b);
    // True once the installer is on disk (downloaded now or earlier).
    QCoro::Task<bool> waitingForDialog();
    // Shows the verified installer in the file manager, with a toast either way; false (with a
    // toast) when it is missing, differs from the download or cannot be shown.
    QCoro::Task<bool> update();

    // Where toasts go: the shared toasts in the app (set at start-up), the log until then.
    static void setToast(Toast toast);
    // The folder the installer is saved in (tests point it elsewhere; empty restores it).
    static void setSaveFolder(const QString &folder);

    std::optional<OnlineVersionInfo> info;

    QCoro::Task<void> _loadData();
    QCoro::Task<bool> _downloadUpgradeExeForWindows();
    // The installer's path for `url`, or none when its name is not a plain file name.
    static std::optional<QString> _upgradeExeSavePath(const QString &url);
    QCoro::Task<bool> _installUpgradeExe();

private:
    OnlineVersionService() = default;
    // Whether the file at `path` is still the one the download recorded.
    static bool _matchesRecord(const QString &path);
    static void _showToast(const QString &text, const ToastOptions &options = {});

    std::vector<OnlineVersionEventListener *> _listeners;
};
