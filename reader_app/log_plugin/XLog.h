#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>

// The static front of the log channel, and the archive of the log folder that goes with a
// feedback.
class XLog {
public:
    // Neither waits for the native side; a failure is logged.
    static void i(const QString &message);
    static void flush();

    // Packs the regular ".xlog" files directly in the log folder (never symbolic links nor
    // sub-folders) into "xlog.zip", calls `callback` once with its path, and completes after
    // the callback has returned. The archive lies in a directory of this process's own (0700)
    // under the temporary directory, kept until the process ends; the next call replaces it.
    // Throws std::runtime_error, and does not call back, when there is no documents directory,
    // the log folder cannot be listed (a missing folder included) or the archive cannot be
    // written.
    static QCoro::Task<void> zipXLog(std::function<void(const QString &archivePath)> callback);
};
