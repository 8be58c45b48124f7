/*
 * Decides which recorded paths of a book the app may remove or write. realPath resolves only the
 * folder of an entry, so a link or a missing file keeps its own name. own checks each entry in
 * turn: is it directly in the canonical documents folder, is it in the copy's or the EPUB text's
 * place, is it a link, and does another book record it. It logs every entry it rejects. ownsCopy
 * and mayWriteText answer yes or no on top of own.
 */
#include "business/home/main/base/model/BookFiles.h"

#include "business/home/main/base/model/BookInfoParser.h"
#include "framework/utils/Console.h"

#include <QDir>
#include <QFileInfo>

namespace {

void logLeftAlone(const QString &path, const QString &why)
{
    Console::log(QStringLiteral("[BookFiles] left alone: ") + path + QStringLiteral(" (") + why + QLatin1Char(')'));
}

} // namespace

QString BookFiles::realPath(const QString &path)
{
    // A relative path resolves to nothing, which own then treats as outside the documents folder.
    if (!QDir::isAbsolutePath(path))
        return {};
    const QFileInfo entry(path);
    const QString name = entry.fileName();
    // A name of "." or ".." names a folder, not an entry in one, so such paths resolve to nothing.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    // If "/data/books" is a link to "/srv/docs", then "/data/books/a.txt" gives "/srv/docs/a.txt".
    // The result is empty when the folder does not exist.
    const QString folder = QFileInfo(entry.path()).canonicalFilePath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

QString BookFiles::sameForm(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QStringList BookFiles::own(const QStringList &localPathList, const QString &documents,
                           const OtherRecorder &otherRecorder, QList<LeftAlone> *leftAlone)
{
    // An empty folder here means the documents folder cannot be resolved; every entry is then left
    // alone as outside.
    const QString folder = QFileInfo(documents).canonicalFilePath();
    QStringList own;
    QString copy;
    const auto leave = [&](const QString &path, LeftAlone::Why why, const QString &logged,
                           const QString &otherBook = {}) {
        logLeftAlone(path, logged);
        if (leftAlone)
            leftAlone->append({path, why, otherBook});
    };
    for (qsizetype i = 0; i < localPathList.size(); ++i) {
        const QString &path = localPathList[i];
        const QString real = realPath(path);
        // The first entry's real path is kept so that the second entry can be checked against the
        // text path derived from it.
        if (i == 0)
            copy = real;
        const bool epubText = i == 1 && copy.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive)
            && real == BookInfoParser::epubTextPath(copy);
        std::optional<QString> otherBook;
        // The checks run in this order, so each entry is given the first reason that applies.
        // Comparing the entry's parent with the canonical folder admits only files directly in it,
        // not in a subfolder.
        if (folder.isEmpty() || real.isEmpty() || QFileInfo(real).path() != folder)
            leave(path, LeftAlone::Why::outside, QStringLiteral("not in the documents folder"));
        else if (i > 0 && !epubText)
            leave(path, LeftAlone::Why::notTheBooks, QStringLiteral("neither the book's copy nor its text"));
        else if (QFileInfo(path).isSymLink())
            // What a link leads to is not ours to judge; the import never makes one.
            leave(path, LeftAlone::Why::link, QStringLiteral("a link"));
        else if (otherRecorder && (otherBook = otherRecorder(real)))
            // A damaged or edited description may name another book's file: that book keeps it.
            leave(path, LeftAlone::Why::anotherBooks, QStringLiteral("recorded by the book ") + *otherBook, *otherBook);
        else
            own.append(real);
    }
    // Owned entries are returned in their real form, not as recorded.
    return own;
}

bool BookFiles::ownsCopy(const QStringList &localPathList, const std::optional<QString> &documents,
                         const OtherRecorder &otherRecorder)
{
    // Only the first entry is checked, so own treats it as the copy.
    return documents && !localPathList.isEmpty()
           && own({localPathList.first()}, *documents, otherRecorder).size() == 1;
}

bool BookFiles::mayWriteText(const QStringList &localPathList, const std::optional<QString> &documents)
{
    if (localPathList.isEmpty())
        return false;
    const QString copy = localPathList.first();
    // A TXT book writes no extracted text, so it may always be divided again.
    if (!copy.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive))
        return true;
    const QString text = realPath(BookInfoParser::epubTextPath(copy));
    // No other-recorder is passed here. A list holding only the EPUB copy never contains the text
    // path, so the answer is false.
    return documents && !text.isEmpty() && own(localPathList, *documents).contains(text);
}
