#pragma once

// For the end-to-end tests: the real app on the test's X server, with a home of its own, read
// through its log, and found, focused and driven with xdotool.

#include "ProcessTools.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace app_process {

using process_tools::runTool;

inline std::optional<QString> xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments);
}

// A returning user's preference file: the first-run guide, which covers the window, was seen.
// `entries` are further stored entries in the file's JSON form.
inline bool writeReturningUserPreferences(const QString &home, const QString &entries = {})
{
    QDir dir(home);
    if (!dir.mkpath(QStringLiteral(".config/quorvel")))
        return false;
    QFile preferences(dir.filePath(QStringLiteral(".config/quorvel/preferences.json")));
    if (!preferences.open(QIODevice::WriteOnly))
        return false;
    QString text = QStringLiteral(R"({"version": 1, "entries": {"kAppFirstGuideKey": {"type": "int", "value": "1"})");
    if (!entries.isEmpty())
        text += QStringLiteral(", ") + entries;
    text += QStringLiteral("}}");
    return preferences.write(text.toUtf8()) > 0;
}

// Screenshots for review go into the build folder; the software renderer makes them visible
// to `import`. Without ImageMagick nothing is written.
inline void screenshot(const QString &name)
{
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        return;
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    dir.mkpath(QStringLiteral("screenshots"));
    runTool(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), dir.absoluteFilePath(QStringLiteral("screenshots/") + name)});
}

// The real host with a home of its own and the given command line.
class Host {
public:
    Host(const QString &program, const QString &home, const QStringList &arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_QUICK_BACKEND", "software");
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", QDir(home).filePath(".config"));
        env.insert("XDG_DATA_HOME", QDir(home).filePath(".local/share"));
        env.insert("XDG_CACHE_HOME", QDir(home).filePath(".cache"));
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(program, arguments);
    }

    ~Host() { stop(); }

    void stop()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        process_tools::endProcess(_process);
        _output += QString::fromUtf8(_process.readAll());
    }

    qint64 pid() const { return _process.processId(); }

    // Reads the output until `done` holds on it; false when the host ended or time ran out.
    bool waitUntil(const std::function<bool(const QString &)> &done, int timeoutMs)
    {
        return test_support::spinUntil(
                   [&] {
                       _output += QString::fromUtf8(_process.readAll());
                       return done(_output) || _process.state() == QProcess::NotRunning;
                   },
                   timeoutMs)
            && done(_output);
    }

    bool waitForOutput(const QString &line, qsizetype from = 0, int timeoutMs = 30000)
    {
        return waitUntil([&](const QString &output) { return output.indexOf(line, from) >= 0; }, timeoutMs);
    }

    const QString &output() const { return _output; }

    // The host's visible window, or empty when none shows within 20 s.
    QString findWindow()
    {
        QString window;
        test_support::spinUntil(
            [&] {
                _output += QString::fromUtf8(_process.readAll());
                const std::optional<QString> found =
                    xdotool({"search", "--onlyvisible", "--pid", QString::number(pid())});
                if (found && !found->trimmed().isEmpty())
                    window = found->trimmed().split('\n').first();
                return !window.isEmpty();
            },
            20000);
        return window;
    }

private:
    QProcess _process;
    QString _output;
};

// The lines of the log that start with `prefix`, trimmed.
inline QStringList linesStartingWith(const QString &text, const QString &prefix)
{
    QStringList found;
    for (const QString &line : text.split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(prefix))
            found.append(trimmed);
    }
    return found;
}

// The window's size, or nothing when xdotool cannot tell.
inline std::optional<QSize> windowSize(const QString &window)
{
    const std::optional<QString> geometry = xdotool({"getwindowgeometry", "--shell", window});
    if (!geometry)
        return std::nullopt;
    const QRegularExpressionMatch width = QRegularExpression("WIDTH=(\\d+)").match(*geometry);
    const QRegularExpressionMatch height = QRegularExpression("HEIGHT=(\\d+)").match(*geometry);
    if (!width.hasMatch() || !height.hasMatch())
        return std::nullopt;
    return QSize(width.captured(1).toInt(), height.captured(1).toInt());
}

// Moves the pointer to a point of the window and clicks there with the given button.
inline bool clickAt(const QString &window, int x, int y, int button = 1)
{
    return xdotool({"mousemove", "--window", window, QString::number(x), QString::number(y), "click",
                    QString::number(button)})
        .has_value();
}

} // namespace app_process
