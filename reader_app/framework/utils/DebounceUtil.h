#pragma once

#include <QString>

#include <functional>

// Named trailing-edge debounce timers on the current time source: a call with a tag
// that is still pending replaces the pending callback, so only the last callback of a burst
// runs, one full duration after the last call. Tags of different users never interfere.
// UI thread only.
class DebounceUtil {
public:
    // A duration of exactly 0 cancels the tag's pending call and runs `callback` at once, before
    // returning; any other duration (below 0: the next turn of the loop) starts the tag's timer
    // anew. A callback that throws is caught and logged; the tag is gone before it runs, so the
    // callback may debounce its own tag again.
    static void debounce(const QString &tag, qint64 durationMs, std::function<void()> callback);
    // Drops the pending call of `tag`; a tag without one is ignored.
    static void cancel(const QString &tag);
    // Whether `tag` has a pending call.
    static bool isPending(const QString &tag);
};
