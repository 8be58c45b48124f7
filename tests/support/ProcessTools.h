#pragma once

// For the tests that drive real programs: the app, xdotool, the sound recorder.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace process_tools {

// Answers the tool's standard output, or nothing when it failed or did not finish in time.
inline std::optional<QString> runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished(2000);
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Asks a running process to end, and kills it when it does not within five seconds.
inline void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

} // namespace process_tools
