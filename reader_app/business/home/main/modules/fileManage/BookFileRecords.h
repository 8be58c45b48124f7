#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the stored book descriptions say about files: which book created a file, and which names
// are taken. Read from the preference store the book list writes.
class BookFileRecords {
public:
    // The listed book names.
    static QStringList bookNames();
    // The files recorded by the named book's description.
    static QStringList localPaths(const QString &name);
    // Every file the listed books' descriptions record.
    static QStringList recordedPaths();
    // The name of the listed book whose description records `path`; null for a file that no
    // book created (the user's own).
    static std::optional<QString> ownerOf(const QString &path);
};
