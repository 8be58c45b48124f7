#pragma once

// A private sound server of a test's own (tests/support/sound_server.sh), which the test may stop
// and start again without disturbing the one the other audio tests share.

#include "ProcessTools.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include <csignal>

namespace own_sound_server {

// Why such a server cannot run here, or empty.
inline QString missing()
{
    for (const char *tool : {"pulseaudio", "pactl"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("needs %1 (scripts/packages.txt)").arg(QLatin1String(tool));
    }
    return {};
}

class OwnSoundServer {
public:
    ~OwnSoundServer() { stop(); }

    bool start()
    {
        return _dir.isValid() && process_tools::runTool("bash", {script(), "start", _dir.path()}).has_value();
    }
    // Returns once the server's process is gone, and its socket with it.
    void stop()
    {
        QFile pidFile(QDir(_dir.path()).filePath("server.pid"));
        const qint64 pid = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
        process_tools::runTool("bash", {script(), "stop", _dir.path()});
        if (pid > 0)
            test_support::spinUntil([pid] { return ::kill(pid_t(pid), 0) != 0; }, 10000);
    }
    // For PULSE_SERVER.
    QString address() const { return "unix:" + QDir(_dir.path()).filePath("native"); }
    // pactl, talking to this server.
    std::optional<QString> pactl(const QStringList &arguments) const
    {
        return process_tools::runTool("pactl", QStringList{"--server", address()} + arguments);
    }

private:
    static QString script()
    {
        return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("sound_server.sh");
    }
    QTemporaryDir _dir;
};

using test_support::ScopedEnv;

} // namespace own_sound_server
