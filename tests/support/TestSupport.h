#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <functional>

namespace test_support {

// Spins the event loop until `done` holds or `timeoutMs` passes; answers whether it held.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The folder named by an environment variable that CTest sets, or empty.
inline QString envPath(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace test_support
