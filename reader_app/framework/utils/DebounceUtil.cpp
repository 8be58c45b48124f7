#include "framework/utils/DebounceUtil.h"

#include "framework/core/TimeSource.h"
#include "framework/utils/Console.h"

#include <exception>
#include <map>
#include <memory>

namespace {

// One pending call of a tag. An entry exists exactly while its timer is pending.
struct DebounceUtilOperation {
    Timer timer;
};

std::map<QString, std::unique_ptr<DebounceUtilOperation>> &operations()
{
    static std::map<QString, std::unique_ptr<DebounceUtilOperation>> map;
    return map;
}

void runCaught(const QString &tag, const std::function<void()> &callback)
{
    if (!callback)
        return;
    try {
        callback();
    } catch (const std::exception &error) {
        Console::log(QStringLiteral("[DebounceUtil] the callback of \"%1\" threw: %2")
                         .arg(tag, QString::fromUtf8(error.what())));
    } catch (...) {
        Console::log(QStringLiteral("[DebounceUtil] the callback of \"%1\" threw an unknown "
                                    "exception")
                         .arg(tag));
    }
}

} // namespace

void DebounceUtil::debounce(const QString &tag, qint64 durationMs, std::function<void()> callback)
{
    auto &map = operations();
    if (durationMs == 0) {
        map.erase(tag); // stops the pending timer, if any
        runCaught(tag, callback);
        return;
    }
    auto operation = std::make_unique<DebounceUtilOperation>();
    DebounceUtilOperation *const self = operation.get();
    // Replacing the entry destroys the earlier operation, which stops its timer.
    map[tag] = std::move(operation);
    self->timer.start(durationMs, [tag, self, callback = std::move(callback)]() mutable {
        std::function<void()> run = std::move(callback);
        auto &current = operations();
        const auto it = current.find(tag);
        // The entry is this operation (a replaced one never fires); remove it before the
        // callback, so the callback may debounce the same tag again.
        if (it != current.end() && it->second.get() == self)
            current.erase(it);
        runCaught(tag, run);
    });
}

void DebounceUtil::cancel(const QString &tag)
{
    operations().erase(tag);
}

bool DebounceUtil::isPending(const QString &tag)
{
    const auto &map = operations();
    const auto it = map.find(tag);
    return it != map.end() && it->second->timer.isActive();
}
