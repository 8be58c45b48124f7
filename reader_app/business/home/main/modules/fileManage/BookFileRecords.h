#pragma once

#include "business/home/main/base/model/BookImport.h"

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
    // Every file the stored descriptions record, for the start's sweep of import leftovers: those
    // of the listed books, those of descriptions no listed book has (a value file no entry names
    // among them), and why any of them could not be read (nor the settings file, at a start that
    // found it damaged: it may have named more).
    static BookImport::Records importRecords();
    // The name of the listed book whose description records `path`; null for a file that no
    // book created (the user's own).
    static std::optional<QString> ownerOf(const QString &path);
};
