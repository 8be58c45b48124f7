/*
 * Keeps each book file a later launch handed over as a request in the preference store under
 * kStoreKey, with a flat list of file and copy pairs beside it under kCopiesKey, and keeps the
 * files waiting for a view model in a process-wide State. State is filled lazily: the first call
 * to state() in a run seeds its waiting list from the stored requests, so those a previous run
 * left open are imported again. open adds requests and flushes them to disk, and close removes a
 * request together with its pair. recordCopy and recordedCopy act only while the file's request is
 * open.
 */
#include "business/home/main/modules/fileManage/LaunchRequests.h"

#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"

const QString LaunchRequests::kStoreKey = QStringLiteral("kHandedOverFilesKey");
const QString LaunchRequests::kCopiesKey = QStringLiteral("kHandedOverCopiesKey");

namespace {

// `started` guards the one-time seeding; `waiting` lives only in memory and is never written back
// to the store.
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
        // At this point every stored request belongs to the previous run, because open() calls
        // state() before it appends anything.
        shared.waiting = Preferences::instance().getStringList(LaunchRequests::kStoreKey).value_or(QStringList());
        if (!shared.waiting.isEmpty())
            Console::log(QStringLiteral("[FileManageViewModel] %1 file(s) a later launch handed over were not "
                                        "imported before the app ended; importing them now")
                             .arg(shared.waiting.size()));
    }
    return shared;
}

// Reads the store on each call, so no copy of the requests is cached across writes.
QStringList stored()
{
    return Preferences::instance().getStringList(LaunchRequests::kStoreKey).value_or(QStringList());
}

QStringList storedCopies()
{
    return Preferences::instance().getStringList(LaunchRequests::kCopiesKey).value_or(QStringList());
}

// An empty list removes the key instead of storing an empty value, so a missing key and an empty
// list both read back as empty through value_or.
void storeList(const QString &key, const QStringList &values)
{
    Preferences &store = Preferences::instance();
    if (values.isEmpty())
        store.remove(key);
    else
        store.setStringList(key, values);
}

// Where `path`'s pair starts in the list of files and copies; -1 when it has none.
qsizetype copyIndex(const QStringList &copies, const QString &path)
{
    // Pairs start at even indexes, and `i + 1 < size` skips a trailing entry that has no partner.
    // Example: for ["a","x","b","y"] and path "b", this returns 2.
    for (qsizetype i = 0; i + 1 < copies.size(); i += 2) {
        if (copies[i] == path)
            return i;
    }
    return -1;
}

} // namespace

QStringList LaunchRequests::open(const QStringList &paths, bool *onDisk)
{
    // Seeds the state first, so this run's new requests never land in the waiting list taken from
    // the previous run.
    state();
    QStringList requests = stored();
    QStringList opened;
    for (const QString &path : paths) {
        // Skips a file whose request is already open, and a repeat within `paths` too, because
        // `requests` grows as the loop runs.
        if (requests.contains(path))
            continue;
        requests.append(path);
        opened.append(path);
    }
    if (!opened.isEmpty())
        Preferences::instance().setStringList(kStoreKey, requests);
    // Those open already may wait for a write that failed.
    const bool written = paths.isEmpty() || Preferences::instance().flush();
    if (onDisk)
        *onDisk = written;
    return opened;
}

void LaunchRequests::close(const QString &path)
{
    QStringList requests = stored();
    // Closing a file that has no open request changes nothing, and that includes its pair.
    if (!requests.removeOne(path))
        return;
    storeList(kStoreKey, requests);
    QStringList copies = storedCopies();
    // Removes the file and its copy as one pair.
    if (const qsizetype at = copyIndex(copies, path); at >= 0) {
        copies.remove(at, 2);
        storeList(kCopiesKey, copies);
    }
}

void LaunchRequests::recordCopy(const QString &path, const QString &copy)
{
    // Only an open request can get a copy recorded.
    if (!isOpen(path))
        return;
    QStringList copies = storedCopies();
    // An existing pair gets its copy replaced, so each file keeps at most one pair.
    if (const qsizetype at = copyIndex(copies, path); at >= 0)
        copies[at + 1] = copy;
    else
        copies << path << copy;
    storeList(kCopiesKey, copies);
}

std::optional<QString> LaunchRequests::recordedCopy(const QString &path)
{
    const QStringList copies = storedCopies();
    const qsizetype at = copyIndex(copies, path);
    // A pair left behind for a request that is no longer open is not answered.
    if (at < 0 || !isOpen(path))
        return std::nullopt;
    return copies[at + 1];
}

bool LaunchRequests::isOpen(const QString &path)
{
    return stored().contains(path);
}

void LaunchRequests::wait(const QStringList &paths)
{
    // Adds each path once; the call to state() here may also be the run's first, which seeds the
    // list.
    QStringList &waiting = state().waiting;
    for (const QString &path : paths) {
        if (!waiting.contains(path))
            waiting.append(path);
    }
}

QStringList LaunchRequests::takeWaiting()
{
    // Hands over every waiting file and leaves the list empty.
    return std::exchange(state().waiting, {});
}

bool LaunchRequests::anyWaiting()
{
    return !state().waiting.isEmpty();
}

void LaunchRequests::resetForTest()
{
    // Sets `started` back to false, so the next state() seeds again from the store.
    state() = {};
}
