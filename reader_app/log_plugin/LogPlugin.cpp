#include "log_plugin/LogPlugin.h"

#include "framework/core/ChannelError.h"

#include <QStandardPaths>

#include <stdexcept>

namespace {

QString &documentsOverride()
{
    static QString path;
    return path;
}

} // namespace

LogPlugin &LogPlugin::instance()
{
    // Never destroyed: the first log line makes it and lines may come until the process ends.
    static LogPlugin *const plugin = new LogPlugin;
    plugin->_channel.bindCallHandler();
    return *plugin;
}

LogPlugin::LogPlugin()
{
    // No native library sends on this channel; "onEvent" is accepted and does nothing.
    _channel.setCallHandler([](const host::MethodCall &call) {
        if (call.method != "onEvent")
            throw ChannelError(ChannelError::kNotImplemented, call.method);
    });
}

QString LogPlugin::documentsDirectory()
{
    if (!documentsOverride().isEmpty())
        return documentsOverride();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void LogPlugin::setDocumentsDirectory(const QString &path)
{
    documentsOverride() = path;
}

QString LogPlugin::logFolder()
{
    const QString documents = documentsDirectory();
    if (documents.isEmpty())
        throw std::runtime_error("there is no documents directory");
    // A forward slash whatever the platform's separator.
    return documents + QStringLiteral("/log");
}

QCoro::Task<void> LogPlugin::init()
{
    host::Value arguments = host::ValueMap{{"logPath", logFolder().toStdString()}};
    co_await _send("init", std::move(arguments));
}

QCoro::Task<void> LogPlugin::log(QString content)
{
    host::Value arguments =
        host::ValueMap{{"level", "Info"}, {"tag", ""}, {"content", content.toStdString()}};
    co_await _send("log", std::move(arguments));
}

QCoro::Task<void> LogPlugin::flush()
{
    co_await _send("flush", host::Value());
}

QCoro::Task<void> LogPlugin::_send(std::string method, host::Value arguments)
{
    const host::MethodResponse response = co_await _channel.invoke(method, std::move(arguments));
    ChannelError::valueOf(response, method);
}
