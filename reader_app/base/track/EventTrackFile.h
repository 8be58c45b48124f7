#pragma once

#include <QString>
#include <QStringList>

// The saved queue of usage events, in a small file of its own beside the preference file
// ("tracking.json", a JSON array of dot texts): the queue is saved seconds after every burst of
// events, which must not rewrite the preference file with every book's description in it.
class EventTrackFile {
public:
    // The saved dot texts; none when there is no file. A file that cannot be read as such a
    // list is logged and removed: it holds only usage events.
    static QStringList load();
    // Replaces the saved list; a failure is logged (the events stay queued in memory).
    static void save(const QStringList &dots);
    static void clear();
    static QString filePath();
};
