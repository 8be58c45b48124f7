/*
 * Keeps each book's reading and speech positions as a compact JSON record in its own file, named
 * by the hex SHA-1 of the book's name, in a "positions" folder beside the preference file. `save`
 * builds the record, writing null for unset positions, and rewrites it in place or replaces it;
 * `apply` puts a record back into a book only when it parses whole and names that book; `remove`
 * deletes it; `writable` checks the nearest existing folder.
 */
#include "business/home/main/modules/chapter/BookPositions.h"

#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/JsonFieldReader.h"
#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"
#include "framework/utils/FileUtil.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const QString kName = QStringLiteral("name");
// A record of up to this many bytes is space-padded to exactly this size.
constexpr qsizetype kRecordBytes = 512;

// An unset position is written as null rather than left out.
QJsonValue orNull(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonValue orNull(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

} // namespace

QString BookPositions::folderPath()
{
    return QFileInfo(Preferences::instance().filePath()).absolutePath() + QStringLiteral("/positions");
}

QString BookPositions::filePath(const QString &name)
{
    // 40 hex characters: any name, one with slashes included, maps to a flat file name of fixed
    // length.
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folderPath() + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".json");
}

qint64 BookPositions::save(const BookInfoModel &book)
{
    // An unnamed book has no file; 0 is the failure answer.
    if (!book.name || book.name->isEmpty())
        return 0;
    const QJsonObject record{
        {kName, *book.name},
        {QStringLiteral("chapterIndex"), orNull(book.chapterIndex)},
        {QStringLiteral("paragraphIndex"), orNull(book.paragraphIndex)},
        {QStringLiteral("sentenceIndex"), orNull(book.sentenceIndex)},
        {QStringLiteral("progress"), orNull(book.progress)},
        {QStringLiteral("speechChapterIndex"), orNull(book.speechChapterIndex)},
        {QStringLiteral("speechParagraphIndex"), orNull(book.speechParagraphIndex)},
        {QStringLiteral("speechSentenceIndex"), orNull(book.speechSentenceIndex)},
        {QStringLiteral("speechProgress"), orNull(book.speechProgress)},
    };
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    const QString path = filePath(*book.name);
    // A record of one disk sector is rewritten in place, padded to its fixed size: a scroll's
    // saves then dirty one page, and a sector is written whole. A longer one (a very long
    // name) is written beside and renamed over the old one.
    if (bytes.size() <= kRecordBytes) {
        QByteArray padded = bytes;
        // JSON allows whitespace after the object. Example: a 180-byte record gets 332 trailing
        // spaces.
        padded.resize(kRecordBytes, ' ');
        if (FileUtil::overwriteFile(path, padded))
            return bytes.size();
    } else if (FileUtil::replaceFile(path, bytes)) {
        return bytes.size();
    }
    Console::log(QStringLiteral("[BookPositions] cannot write ") + path + QStringLiteral(": ")
                 + QString::fromLocal8Bit(std::strerror(errno)));
    return 0;
}

void BookPositions::apply(BookInfoModel &book)
{
    if (!book.name || book.name->isEmpty())
        return;
    QFile file(filePath(*book.name));
    if (!file.open(QIODevice::ReadOnly))
        return;
    try {
        const QJsonObject record = JsonFieldReader::parse(file.readAll());
        // A record whose stored name differs from the book's is not used.
        if (JsonFieldReader::text(record, kName) != book.name)
            return;
        // All fields are read into a scratch model first, so a throw partway leaves `book`
        // untouched.
        BookInfoModel read;
        read.chapterIndex = JsonFieldReader::integer(record, QStringLiteral("chapterIndex"));
        read.paragraphIndex = JsonFieldReader::integer(record, QStringLiteral("paragraphIndex"));
        read.sentenceIndex = JsonFieldReader::integer(record, QStringLiteral("sentenceIndex"));
        read.progress = JsonFieldReader::real(record, QStringLiteral("progress"));
        read.speechChapterIndex = JsonFieldReader::integer(record, QStringLiteral("speechChapterIndex"));
        read.speechParagraphIndex = JsonFieldReader::integer(record, QStringLiteral("speechParagraphIndex"));
        read.speechSentenceIndex = JsonFieldReader::integer(record, QStringLiteral("speechSentenceIndex"));
        read.speechProgress = JsonFieldReader::real(record, QStringLiteral("speechProgress"));
        book.chapterIndex = read.chapterIndex;
        book.paragraphIndex = read.paragraphIndex;
        book.sentenceIndex = read.sentenceIndex;
        book.progress = read.progress;
        book.speechChapterIndex = read.speechChapterIndex;
        book.speechParagraphIndex = read.speechParagraphIndex;
        book.speechSentenceIndex = read.speechSentenceIndex;
        book.speechProgress = read.speechProgress;
    } catch (const std::exception &e) {
        // The description's own positions stand.
        Console::log(QStringLiteral("[BookPositions] unreadable record of ") + *book.name
                     + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

bool BookPositions::writable()
{
    // The nearest folder that is there: a missing one is made in it.
    QString folder = folderPath();
    // Walks up until an existing directory is found.
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        // At the root, `absolutePath` gives back the same path; nothing exists above it.
        if (parent == folder)
            return false;
        folder = parent;
    }
    // Only write permission on that folder is tested.
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

void BookPositions::remove(const QString &name)
{
    // A missing record is not an error; the result is not checked.
    QFile::remove(filePath(name));
}
