#pragma once

// An X server of the test's own, with a screen of the test's size and, when asked, a window
// manager on it (openbox, which maximises as desktops do): the shared server of the other tests
// has one screen size and no manager, and a manager there would move their windows. DISPLAY
// names it while it lives.

#include "ProcessTools.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <iostream>
#include <optional>

namespace own_display {

class Display {
public:
    // `screen`: Xvfb's form, "1024x600x24".
    explicit Display(const QString &screen, bool windowManager = false)
        : _previous(qgetenv("DISPLAY"))
    {
        // A loaded machine may take long to start a server or its manager. A server that ends
        // without naming its display (another took the number it chose), or one the manager
        // could not open, is started again.
        QStringList failures;
        for (int attempt = 0; attempt < kServerAttempts && !running; ++attempt) {
            name = startServer(screen);
            if (name.isEmpty()) {
                failures.append(failure);
                continue;
            }
            qputenv("DISPLAY", name.toLatin1());
            _displaySet = true;
            running = !windowManager || startManager();
            if (!running)
                failures.append(failure);
            // A manager that never took the screen would not take another in the test's time.
            if (!running && _managerTimedOut)
                break;
        }
        failure = running ? QString() : failures.join(QStringLiteral("; "));
        // Told, so that a run shows how often a start needed another try.
        if (running && !failures.isEmpty())
            std::cerr << "own display " << name.toStdString() << " after " << failures.size()
                      << " failed start(s): " << failures.join(QStringLiteral("; ")).toStdString() << '\n';
    }
    ~Display()
    {
        if (_manager.state() != QProcess::NotRunning)
            process_tools::endProcess(_manager);
        if (_server.state() != QProcess::NotRunning)
            process_tools::endProcess(_server);
        if (_displaySet)
            qputenv("DISPLAY", _previous);
    }

    // ":N", or empty when the server did not start.
    QString name;
    // The server, and the manager when asked for, are up.
    bool running = false;
    // Why not, when not.
    QString failure;

    // The window manager's process, to stop and go on as a busy one does; 0 without one.
    qint64 managerPid() const { return _manager.processId(); }

    // Returns once the window manager has read every event and message sent to it before (a
    // press it passes on, a move it was handed): it answers a change of the number of desktops,
    // which it reads after them. False when it did not answer.
    bool managerCaughtUp() const
    {
        const auto desktops = [] {
            const std::optional<QString> count = process_tools::runTool(QStringLiteral("xdotool"), {"get_num_desktops"});
            return count ? count->trimmed().toInt() : 0;
        };
        const int count = desktops();
        for (const int wanted : {count + 1, count}) {
            if (count < 1
                || !process_tools::runTool(QStringLiteral("xdotool"), {"set_num_desktops", QString::number(wanted)})
                || !test_support::spinUntil([&] { return desktops() == wanted; }, 30000))
                return false;
        }
        return true;
    }

private:
    // How long a server or manager may take to start on a loaded machine, and how often a
    // server is tried.
    static constexpr int kStartMs = 60000;
    static constexpr int kServerAttempts = 3;

    // Starts Xvfb; its display's name once it answered on -displayfd, or empty when it ended
    // or did not answer in time (then it is ended).
    QString startServer(const QString &screen)
    {
        if (_server.state() != QProcess::NotRunning)
            process_tools::endProcess(_server);
        _server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), screen, QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        QByteArray number;
        test_support::spinUntil(
            [&] {
                number += _server.readAllStandardOutput();
                return number.endsWith('\n') || _server.state() == QProcess::NotRunning;
            },
            kStartMs);
        if (!number.endsWith('\n') || number.trimmed().isEmpty()) {
            const bool ended = _server.state() == QProcess::NotRunning;
            process_tools::endProcess(_server);
            failure = ended ? QStringLiteral("Xvfb ended: ") + QString::fromLocal8Bit(_server.readAllStandardError())
                            : QStringLiteral("Xvfb named no display within %1 s").arg(kStartMs / 1000);
            return {};
        }
        return QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }

    // Starts openbox on DISPLAY; true once it owns the screen's window-manager selection, false
    // (and it is ended) when it ended or did not take the screen in time.
    bool startManager()
    {
        _manager.setProcessChannelMode(QProcess::MergedChannels);
        _manager.start(QStringLiteral("openbox"), {});
        bool owns = false;
        test_support::spinUntil(
            [&] {
                const std::optional<QString> owner = process_tools::runTool(
                    QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                owns = owner && owner->contains(QStringLiteral("window id"));
                return owns || _manager.state() == QProcess::NotRunning;
            },
            kStartMs);
        if (owns)
            return true;
        const bool ended = _manager.state() == QProcess::NotRunning;
        _managerTimedOut = !ended;
        process_tools::endProcess(_manager);
        const QString said = QString::fromLocal8Bit(_manager.readAll()).trimmed();
        failure = ended ? QStringLiteral("openbox ended on %1: %2").arg(name, said)
                        : QStringLiteral("openbox did not take %1 within %2 s: %3").arg(name).arg(kStartMs / 1000).arg(said);
        if (_server.state() == QProcess::NotRunning)
            failure += QStringLiteral(" (Xvfb ended: %1)").arg(QString::fromLocal8Bit(_server.readAllStandardError()).trimmed());
        return false;
    }

    QProcess _server;
    QProcess _manager;
    QByteArray _previous;
    bool _displaySet = false;
    bool _managerTimedOut = false;
};

} // namespace own_display
