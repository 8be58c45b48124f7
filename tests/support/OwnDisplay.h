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

#include <optional>

namespace own_display {

class Display {
public:
    // `screen`: Xvfb's form, "1024x600x24".
    explicit Display(const QString &screen, bool windowManager = false)
    {
        _server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), screen, QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        QByteArray number;
        test_support::spinUntil(
            [&] {
                number += _server.readAllStandardOutput();
                return number.endsWith('\n') || _server.state() == QProcess::NotRunning;
            },
            10000);
        if (number.trimmed().isEmpty())
            return;
        name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        _previous = qgetenv("DISPLAY");
        qputenv("DISPLAY", name.toLatin1());
        if (!windowManager) {
            running = true;
            return;
        }
        _manager.setProcessChannelMode(QProcess::MergedChannels);
        _manager.start(QStringLiteral("openbox"), {});
        // Ready once it owns the screen's window-manager selection.
        running = test_support::spinUntil(
            [&] {
                const std::optional<QString> owner = process_tools::runTool(
                    QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                return owner && owner->contains(QStringLiteral("window id"));
            },
            10000);
    }
    ~Display()
    {
        if (_manager.state() != QProcess::NotRunning)
            process_tools::endProcess(_manager);
        if (_server.state() != QProcess::NotRunning)
            process_tools::endProcess(_server);
        if (!name.isEmpty())
            qputenv("DISPLAY", _previous);
    }

    // ":N", or empty when the server did not start.
    QString name;
    // The server, and the manager when asked for, are up.
    bool running = false;

private:
    QProcess _server;
    QProcess _manager;
    QByteArray _previous;
};

} // namespace own_display
