#pragma once

// A private sound server with a null sink for the speech benchmarks.

#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <optional>

namespace bench_servers {

// Starts tests/support/sound_server.sh in `folder` unless PULSE_SERVER names a running one, and
// points PULSE_SERVER at it. Answers the folder to stop it in (empty when none was started), or
// nothing when it did not start.
inline std::optional<QString> startSoundServer(const QString &script, const QString &folder)
{
    const QString pulse = QString::fromLocal8Bit(qgetenv("PULSE_SERVER"));
    if (pulse.startsWith("unix:") && QFileInfo(pulse.mid(5)).exists())
        return QString();
    if (QProcess::execute(script, {"start", folder}) != 0 || !QFileInfo(folder + "/native").exists())
        return std::nullopt;
    qputenv("PULSE_SERVER", ("unix:" + folder + "/native").toLocal8Bit());
    return folder;
}

} // namespace bench_servers
