#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which of the files a book's description records the app may remove or write over. A
// description holds absolute paths: in a home copied or restored under another path, or in an
// edited or damaged description, they name files that are not the book's. Only the book's own
// files in the documents folder qualify.
class BookFiles {
public:
    // The entries of `localPathList` that are this book's: its copy (the first entry) and, when
    // the copy is an EPUB, the copy's extracted text (the second), each a file of its own, not a
    // link, directly in `documents` once every link and ".." of its folder is resolved. Given by
    // that real path. Every other entry is left out, and logged.
    static QStringList own(const QStringList &localPathList, const QString &documents);

    // Whether dividing the book again may write what it writes: a TXT book writes nothing, an
    // EPUB's extracted text is written anew only over the book's own file in `documents`.
    static bool mayWriteText(const QStringList &localPathList, const std::optional<QString> &documents);

    // The path of the entry `path` names once the links and ".." of its folder are resolved (the
    // entry itself may be missing, or a link); empty when that folder cannot be resolved.
    static QString realPath(const QString &path);
};
