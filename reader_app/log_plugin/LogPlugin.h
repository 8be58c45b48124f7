#pragma once

#include "framework/core/PlatformChannel.h"

#include <QString>

#include <QCoroTask>

// The application's side of the channel "log_plugin", which names the log folder to the native
// log writer, writes lines and flushes them. The answers are not read, but a failed call throws
// ChannelError from the awaited task, and a missing documents directory std::runtime_error.
class LogPlugin {
public:
    static LogPlugin &instance();

    // Sends {"logPath": the log folder}.
    QCoro::Task<void> init();
    QCoro::Task<void> log(QString content);
    QCoro::Task<void> flush();

    // The user's documents directory; empty when the platform has none. Tests point it at a
    // folder of their own; an empty text restores the platform's.
    static QString documentsDirectory();
    static void setDocumentsDirectory(const QString &path);
    // The documents directory followed by "/log"; throws std::runtime_error without one.
    static QString logFolder();

private:
    LogPlugin();
    QCoro::Task<void> _send(std::string method, host::Value arguments);

    PlatformChannel _channel{"log_plugin"};
};
