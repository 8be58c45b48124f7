#pragma once

// A D-Bus of the test's own (a real dbus-daemon), stopped by its process id.

#include "TestSupport.h"

#include <QProcess>
#include <QString>

class PrivateBus {
public:
    PrivateBus()
    {
        _daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!_daemon.waitForStarted(5000)
            || !test_support::spinUntil([&] { return _daemon.canReadLine(); }, 5000))
            return;
        address = QString::fromUtf8(_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        _daemon.terminate();
        if (!_daemon.waitForFinished(5000))
            _daemon.kill();
        _daemon.waitForFinished(5000);
    }
    // Empty when the daemon did not start.
    QString address;

private:
    QProcess _daemon;
};
