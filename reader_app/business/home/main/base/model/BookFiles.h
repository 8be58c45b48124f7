#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Which of the files a book's description records the app may remove or write over. A
// description holds absolute paths: in a home copied or restored under another path, or in an
// edited or damaged description, they name files that are not the book's. Only the book's own
// files in the documents folder qualify.
class BookFiles {
public:
    // An entry that is not the book's to remove, and why.
    struct LeftAlone {
        enum class Why { outside, notTheBooks, link, anotherBooks };
        QString path; // as recorded
        Why why;
        QString otherBook; // for anotherBooks: the listed book that records it
    };
    // The listed book, other than the one whose files are sorted, that records a file; none when
    // no other book does.
    using OtherRecorder = std::function<std::optional<QString>(const QString &path)>;

    // The entries of `localPathList` that are this book's: its copy (the first entry) and, when
    // the copy is an EPUB, the copy's extracted text (the second), each a file of its own, not a
    // link, directly in `documents` once every link and ".." of its folder is resolved, and no
    // file that `otherRecorder` names another listed book for. Given by that real path. Every
    // other entry is left out, logged, and added to `leftAlone` when one is given.
    static QStringList own(const QStringList &localPathList, const QString &documents,
                           const OtherRecorder &otherRecorder = {}, QList<LeftAlone> *leftAlone = nullptr);

    // Whether the book's copy, the first entry of `localPathList`, is its own (`own`): a copy the
    // app may store anew in the form an import stores.
    static bool ownsCopy(const QStringList &localPathList, const std::optional<QString> &documents,
                         const OtherRecorder &otherRecorder = {});

    // Whether dividing the book again may write what it writes: a TXT book writes nothing, an
    // EPUB's extracted text is written anew only over the book's own file in `documents`.
    static bool mayWriteText(const QStringList &localPathList, const std::optional<QString> &documents);

    // The path of the entry `path` names once the links and ".." of its folder are resolved (the
    // entry itself may be missing, or a link); empty when that folder cannot be resolved.
    static QString realPath(const QString &path);

    // One form for every path of one file: its canonical path where it exists, else the cleaned
    // absolute path.
    static QString sameForm(const QString &path);
};
