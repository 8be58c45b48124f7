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

// The line of `total` units whose first ones are `head`, cut at the limit.
QString clip(QString head, qsizetype total)
{
    if (total <= Console::kMaxLineChars)
        return head;
    qsizetype keep = Console::kMaxLineChars;
    // Never half a surrogate pair.
    if (head.at(keep - 1).isHighSurrogate())
        --keep;
    return head.left(keep) + QStringLiteral("… [cut: %1 characters in all]").arg(total);
}

// The UTF-16 units that UTF-8 decodes to: one per leading byte, two for a four-byte sequence.
qsizetype utf16Units(const QByteArray &utf8)
{
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80;
        units += byte >= 0xF0;
    }
    return units;
}

void innerLog(const QString &message)
{
    if (!logsPlugin()) {
        // Marked first, so nothing the start logs can start it a second time.
        logsPlugin() = std::make_unique<ConsoleLogsPlugin>();
        // Not awaited: a failure to start never reaches the code that logs.
        LogPlugin::instance().init();
    }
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
    return clip(std::move(head), total);
}

void Console::logUtf8(const QString &prefix, const QByteArray &text)
{
    innerLog(clippedUtf8(prefix, text));
}

QString Console::clippedUtf8(const QString &prefix, const QByteArray &text)
{
    // A unit takes at most three bytes: this much holds every unit the line can keep whole, a
    // sequence cut at its end included.
    const qsizetype head = kMaxLineChars * 3 + 3;
    if (text.size() <= head)
        return clipped(prefix, QString::fromUtf8(text));
    return clip(prefix + QString::fromUtf8(QByteArrayView(text).first(head)),
                prefix.size() + utf16Units(text));
}
