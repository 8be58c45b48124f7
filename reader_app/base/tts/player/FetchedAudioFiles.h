#pragma once

#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <memory>

// The files the cloud players fetch their audio into, in the cache's "audio" folder (0700). The
// process that plays a file holds an flock on it for as long as the file is open, so any start can
// tell a file in use, by this process or another, from one that a killed process left behind.
class FetchedAudioFiles {
public:
    // Empty when there is no cache folder.
    static QString folder();
    // A new file of the folder, open for reading and writing, locked, readable by this user only,
    // removed when destroyed. Null, with `error` naming the cause, when it cannot be made.
    static std::unique_ptr<QTemporaryFile> create(QString *error);
    // Removes the files of the folder that no process holds; answers how many it removed. Only
    // our own files are in the folder, and a start removes what the runs before left, so this
    // stays a handful of files.
    static int removeLeftovers();
    // Runs between the making of a file and its lock (tests: another start comes just then).
    static void setBeforeLockForTest(std::function<void(QTemporaryFile &)> hook);
};
