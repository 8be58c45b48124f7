#include "framework/core/Detached.h"

#include "framework/utils/Console.h"

#include <exception>

void runDetached(QCoro::Task<void> task, QString failureLine)
{
    // The coroutine frame owns both arguments and frees itself at the end.
    [](QCoro::Task<void> work, QString line) -> QCoro::Task<void> {
        try {
            co_await std::move(work);
        } catch (const std::exception &e) {
            Console::log(line + QString::fromUtf8(e.what()));
        } catch (...) {
            Console::log(line + QStringLiteral("unknown error"));
        }
    }(std::move(task), std::move(failureLine));
}
