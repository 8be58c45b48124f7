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

// The one reason a test may skip: the fixtures kept beside the checkout (QUORVEL_FIXTURES_DIR)
// are absent. scripts/run-tests.sh accepts skips whose reason starts with this text and fails on
// any other; a missing tool or server is a failure, never a skip.
inline constexpr char kFixturesAbsent[] = "fixtures absent: ";

} // namespace test_support
