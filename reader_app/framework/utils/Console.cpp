#include "framework/utils/Console.h"

#include "console_logs_plugin/ConsoleLogsPlugin.h"
#include "log_plugin/LogPlugin.h"

#include <cstdio>
#include <memory>

namespace {

// Set by the first log line of the process: the log channel has been started.
std::unique_ptr<ConsoleLogsPlugin> &logsPlugin()
{
    static std::unique_ptr<ConsoleLogsPlugin> plugin;
    return plugin;
}

void innerLog(const QString &message)
{
    const QByteArray line = message.toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

void Console::log(const QString &message)
{
    if (!logsPlugin()) {
        // Marked first, so nothing the start logs can start it a second time.
        logsPlugin() = std::make_unique<ConsoleLogsPlugin>();
        // Not awaited: a failure to start never reaches the code that logs.
        LogPlugin::instance().init();
    }
    innerLog(message.size() > kMaxLineChars ? clipped(message) : message);
}

QString Console::clipped(const QString &message)
{
    if (message.size() <= kMaxLineChars)
        return message;
    qsizetype keep = kMaxLineChars;
    // Never half a surrogate pair.
    if (message.at(keep - 1).isHighSurrogate())
        --keep;
    return message.left(keep) + QStringLiteral("… [cut: %1 characters in all]").arg(message.size());
}
