#pragma once

#include "TestSupport.h"

#include <QCoroTask>
#include <QFile>
#include <QString>

#include <exception>
#include <optional>

namespace book_test {

// Runs a task to its end on the event loop; rethrows its failure.
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    run();
    if (!test_support::spinUntil([&] { return done; }, 60000))
        throw std::runtime_error("the task did not finish");
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the test file");
}

inline QString fixture(const char *relative)
{
    const QString dir = test_support::envPath("QUORVEL_FIXTURES_DIR");
    if (dir.isEmpty())
        return {};
    const QString path = dir + QLatin1Char('/') + QLatin1String(relative);
    return QFile::exists(path) ? path : QString();
}

} // namespace book_test
