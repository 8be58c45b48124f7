#include "business/home/main/modules/fileManage/LaunchRequests.h"

#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"

const QString LaunchRequests::kStoreKey = QStringLiteral("kHandedOverFilesKey");

namespace {

struct State {
    bool started = false;
    QStringList waiting;
};

// At its first use in a run, the requests the store still holds are the last run's, none of them
// taken by a view model yet.
State &state()
{
    static State shared;
    if (!shared.started) {
        shared.started = true;
        shared.waiting = Preferences::instance().getStringList(LaunchRequests::kStoreKey).value_or(QStringList());
        if (!shared.waiting.isEmpty())
            Console::log(QStringLiteral("[FileManageViewModel] %1 file(s) a later launch handed over were not "
                                        "imported before the app ended; importing them now")
                             .arg(shared.waiting.size()));
    }
    return shared;
}

QStringList stored()
{
    return Preferences::instance().getStringList(LaunchRequests::kStoreKey).value_or(QStringList());
}

} // namespace

QStringList LaunchRequests::open(const QStringList &paths)
{
    state();
    QStringList requests = stored();
    QStringList opened;
    for (const QString &path : paths) {
        if (requests.contains(path))
            continue;
        requests.append(path);
        opened.append(path);
    }
    if (opened.isEmpty())
        return opened;
    Preferences &store = Preferences::instance();
    store.setStringList(kStoreKey, requests);
    store.flush();
    return opened;
}

void LaunchRequests::close(const QString &path)
{
    QStringList requests = stored();
    if (!requests.removeOne(path))
        return;
    Preferences &store = Preferences::instance();
    if (requests.isEmpty())
        store.remove(kStoreKey);
    else
        store.setStringList(kStoreKey, requests);
}

bool LaunchRequests::isOpen(const QString &path)
{
    return stored().contains(path);
}

void LaunchRequests::wait(const QStringList &paths)
{
    QStringList &waiting = state().waiting;
    for (const QString &path : paths) {
        if (!waiting.contains(path))
            waiting.append(path);
    }
}

QStringList LaunchRequests::takeWaiting()
{
    return std::exchange(state().waiting, {});
}

bool LaunchRequests::anyWaiting()
{
    return !state().waiting.isEmpty();
}

void LaunchRequests::resetForTest()
{
    state() = {};
}
