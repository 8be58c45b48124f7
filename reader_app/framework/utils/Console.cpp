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
    log(message, QString());
}

void Console::log(const QString &prefix, const QString &text)
{
    if (!logsPlugin()) {
        // Marked first, so nothing the start logs can start it a second time.
        logsPlugin() = std::make_unique<ConsoleLogsPlugin>();
        // Not awaited: a failure to start never reaches the code that logs.
        LogPlugin::instance().init();
    }
    innerLog(text.isEmpty() ? clipped(prefix) : clipped(prefix, text));
}

QString Console::clipped(const QString &message)
{
    return clipped(message, QString());
}

QString Console::clipped(const QString &prefix, const QString &text)
{
    const qsizetype total = prefix.size() + text.size();
    if (total <= kMaxLineChars)
        return text.isEmpty() ? prefix : prefix + text;
    QString head = prefix;
    head += QStringView(text).left(kMaxLineChars);
    qsizetype keep = kMaxLineChars;
    // Never half a surrogate pair.
    if (head.at(keep - 1).isHighSurrogate())
        --keep;
    return head.left(keep) + QStringLiteral("… [cut: %1 characters in all]").arg(total);
}
