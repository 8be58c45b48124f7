// The app's own import of a book file from any bytes: the first byte chooses a TXT or an EPUB
// file, the rest is its content, written to a temporary file and imported as the app imports
// it (read, decode, copy, describe). A book is refused with a `BookError` and leaves no file, or
// is described whole: its chapters cover its text, its copy is the text's UTF-8 form (a UTF-8
// file's own bytes), and once discarded nothing is left.

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookImport.h"

#include "FuzzSupport.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::ensureApplication();
    QDir().mkpath(fuzz_support::scratchFolder().filePath(QStringLiteral("books")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool epub = data[0] & 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    const QString name = epub ? QStringLiteral("book.epub") : QStringLiteral("book.txt");
    const QString source = fuzz_support::scratchFolder().filePath(name);
    const QString books = fuzz_support::scratchFolder().filePath(QStringLiteral("books"));
    {
        QFile file(source);
        fuzz_support::require(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
                              "the source is written");
    }
    try {
        const BookImport::Result result = BookImport::run(source, books + QLatin1Char('/') + name);
        if (const auto &book = result.book) {
            const auto &chapters = *book->chapterList;
            fuzz_support::require(!chapters.isEmpty() && *chapters.first()->locationStart == 0
                                      && *chapters.last()->locationEnd == *book->contentLength - 1
                                      && *book->contentLength == result.text->size(),
                                  "the chapters cover the text");
            for (qsizetype i = 1; i < chapters.size(); ++i)
                fuzz_support::require(*chapters[i]->locationStart == *chapters[i - 1]->locationEnd + 1,
                                      "the chapters follow one another");
            const QByteArray copy = contentOf(result.files.last().first);
            if (epub)
                fuzz_support::require(contentOf(result.files.first().first) == bytes, "the EPUB is copied whole");
            fuzz_support::require(copy == bytes || copy == result.text->toUtf8(),
                                  "the text's copy is its UTF-8 form");
        }
        BookImport::discard(result);
    } catch (const BookError &) {
    }
    fuzz_support::require(filesIn(books).isEmpty(), "nothing is left behind");
    QFile::remove(source);
    return 0;
}
