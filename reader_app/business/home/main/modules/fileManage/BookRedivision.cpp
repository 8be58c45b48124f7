#include "business/home/main/modules/fileManage/BookRedivision.h"

#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/BookText.h"
#include "business/home/main/base/model/BookTextCache.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageInterface.h"
#include "business/home/main/modules/reader/utils/ReaderUtils.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <tuple>

namespace {

FileManageInterface::OpeningFailed redivisionFailed(const BookInfoModel &book, const QString &why,
                                                     const QString &reason)
{
    return FileManageInterface::OpeningFailed(
        QStringLiteral("dividing the changed book again failed: ") + why,
        QStringLiteral("书籍《%1》的文件已改变, 重新划分章节失败: %2").arg(ChapterViewModel::displayName(&book), reason));
}

// Whether the division `now` has the chapters of `before`: the same titles at the same offsets, of
// the same lengths, in a text of the same length.
bool sameChapters(const BookInfoModel &before, const BookInfoModel &now)
{
    if (!before.chapterList || !now.chapterList || before.contentLength != now.contentLength
        || before.chapterList->size() != now.chapterList->size())
        return false;
    for (qsizetype i = 0; i < now.chapterList->size(); ++i) {
        const ChapterInfoModel &a = *before.chapterList->at(i);
        const ChapterInfoModel &b = *now.chapterList->at(i);
        if (a.index != b.index || a.name != b.name || a.locationStart != b.locationStart
            || a.locationEnd != b.locationEnd || a.contentLength != b.contentLength)
            return false;
    }
    return true;
}

// Whether each chapter title the book recorded that `text` reaches lies at its offset there (past
// white space, as the division trims it), two at least. The first chapter may be the text before
// the first title, named by the app rather than found in the text.
bool titlesInPlace(const BookInfoModel &book, QStringView text)
{
    if (!book.chapterList)
        return false;
    qsizetype found = 0;
    for (qsizetype i = 0; i < book.chapterList->size(); ++i) {
        const ChapterInfoModel *chapter = book.chapterList->at(i).get();
        if (!chapter || !chapter->name || !chapter->locationStart || *chapter->locationStart < 0)
            return false;
        if (*chapter->locationStart >= text.size())
            break;
        if (!chapter->name->isEmpty() && BookText::trimmed(text.sliced(*chapter->locationStart)).startsWith(*chapter->name))
            ++found;
        else if (i > 0)
            return false;
    }
    return found >= 2;
}

// The nearest place at or before (chapter, paragraph, sentence) that `chapters` have; answers
// whether it moved.
bool keepPlace(const QList<std::shared_ptr<ChapterDataModel>> &chapters, std::optional<qint64> &chapter,
               std::optional<qint64> &paragraph, std::optional<qint64> &sentence)
{
    const std::tuple<std::optional<qint64>, std::optional<qint64>, std::optional<qint64>> before{chapter, paragraph,
                                                                                                 sentence};
    const auto moved = [&] { return before != std::tuple(chapter, paragraph, sentence); };
    if (!chapter || *chapter < 0 || chapters.isEmpty())
        return false;
    const auto last = [](qsizetype count) { return count > 0 ? std::optional<qint64>(count - 1) : std::nullopt; };
    bool past = *chapter >= chapters.size();
    if (past)
        chapter = chapters.size() - 1;
    const auto &paragraphs = chapters.at(*chapter)->paragraphList;
    if (paragraph && *paragraph >= paragraphs.size())
        past = true;
    if (past)
        paragraph = last(paragraphs.size());
    if (!paragraph || *paragraph < 0) {
        if (past)
            sentence.reset();
        return moved();
    }
    const auto &sentences = paragraphs.at(*paragraph)->sentenceList;
    if (past || (sentence && *sentence >= sentences.size()))
        sentence = last(sentences.size());
    return moved();
}

// Why the file at `path` cannot be opened for reading; none when it can. Opened, never read.
std::optional<BookRedivision::Unreadable> unreadableFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const auto failed = [&path](int error) {
        return BookRedivision::Unreadable{path, QString::fromLocal8Bit(std::strerror(error)), error == ENOENT};
    };
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return failed(errno);
    if (S_ISDIR(info.st_mode))
        return failed(EISDIR);
    // Not held up by a pipe in the file's place.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failed(errno);
    ::close(fd);
    return std::nullopt;
}

} // namespace

BookRedivision::Files BookRedivision::check(const BookInfoModel &book, std::optional<QList<CopyStamp>> *now,
                                            QList<Unreadable> *unreadable)
{
    if (!book.localPathList || book.localPathList->isEmpty())
        return Files::unknown;
    const QStringList &paths = *book.localPathList;
    QList<Unreadable> found;
    for (const QString &path : paths) {
        if (std::optional<Unreadable> file = unreadableFile(path))
            found.append(*file);
    }
    if (unreadable)
        *unreadable = found;
    const std::optional<QList<CopyStamp>> stamps = CopyStamp::ofAll(paths);
    if (now)
        *now = stamps;
    if (paths.size() > 1 && found.size() == 1 && found.first().missing && found.first().path == paths.last())
        return Files::textGone;
    if (!stamps)
        return Files::unknown;
    if (!book.copyStamps)
        return Files::unrecorded;
    return *book.copyStamps == *stamps ? Files::unchanged : Files::changed;
}

bool BookRedivision::isTheBook(const BookInfoModel &book, QStringView text)
{
    if (book.textDigest) {
        if (book.textDigest->begins(text))
            return true;
        // Of its length or longer, and not beginning with the book's text: another text.
        if (!book.textDigest->longerThan(text))
            return false;
    }
    return titlesInPlace(book, text);
}

QCoro::Task<BookRedivision::Divided> BookRedivision::divide(std::shared_ptr<BookInfoModel> book, bool mayWriteText,
                                                            bool ownCopy)
{
    if (!mayWriteText)
        throw redivisionFailed(*book, QStringLiteral("its text is not the book's own file in the documents folder"),
                               QStringLiteral("章节划分失败"));
    // The built-in rule has no expression; the custom one, when chosen, its own.
    const std::optional<QString> rule = book->chapterRegex ? book->chapterRegex->regex : std::nullopt;
    const QString copy = book->localPathList->first();
    BookInfoParser::Described described;
    try {
        QCoro::Task<BookInfoParser::Described> describing = BookInfoParser::describe(copy, rule, ownCopy);
        described = co_await std::move(describing);
    } catch (const BookError &error) {
        throw redivisionFailed(*book, error.message(), reason(error, copy));
    } catch (const std::bad_alloc &) {
        // Told as what it is, not as a fault of the file.
        throw;
    } catch (const std::exception &error) {
        throw redivisionFailed(*book, QString::fromUtf8(error.what()), QStringLiteral("无法解析该书籍"));
    }
    if (!described.book)
        throw redivisionFailed(*book, QStringLiteral("the text is empty"), QStringLiteral("文件为空"));
    // The record stays the one the book list, the panel and speech hold; its place is kept
    // once the tree shows what of it is left. A division like the one it has (a copy touched,
    // copied with its time rounded, or stored anew as UTF-8) leaves its chapters as they are.
    const bool changed = !sameChapters(*book, *described.book);
    if (changed) {
        book->chapterList = described.book->chapterList;
        book->contentLength = described.book->contentLength;
    }
    book->bookSize = described.book->bookSize;
    book->copyStamps = described.book->copyStamps;
    book->textDigest = described.book->textDigest;
    // An EPUB's text was written anew: later openings read its cache instead of decoding it.
    if (book->localPathList->size() > 1)
        BookTextCache::writeInBackground(book->localPathList->last(), described.text);
    co_return Divided{described.text, changed};
}

bool BookRedivision::keepPlaces(const BookDataModel &tree, bool measureAgain)
{
    BookInfoModel &book = *tree.bookInfo;
    const bool readingMoved =
        keepPlace(tree.chapterDataList, book.chapterIndex, book.paragraphIndex, book.sentenceIndex);
    const bool speechMoved = keepPlace(tree.chapterDataList, book.speechChapterIndex, book.speechParagraphIndex,
                                       book.speechSentenceIndex);
    // Both measured at the reading place, as the reader measures them.
    if (measureAgain || readingMoved || speechMoved) {
        if (book.progress)
            book.progress = ReaderUtils::calculateProgress(book);
        if (book.speechProgress)
            book.speechProgress = ReaderUtils::calculateProgress(book);
    }
    return readingMoved || speechMoved;
}

QString BookRedivision::unreadableText(const BookInfoModel &book, const QList<Unreadable> &files)
{
    QStringList each;
    for (const Unreadable &file : files)
        each.append(file.path + QStringLiteral("（") + file.reason + QStringLiteral("）"));
    return QStringLiteral("书籍《%1》的文件无法读取: %2").arg(ChapterViewModel::displayName(&book), each.join(QStringLiteral("; ")));
}

QString BookRedivision::dividedText(const BookInfoModel &book)
{
    return QStringLiteral("书籍《%1》的文件已改变, 已重新划分章节").arg(ChapterViewModel::displayName(&book));
}

QString BookRedivision::reason(const BookError &error, const QString &path)
{
    switch (error.kind()) {
    case BookError::Kind::io:
        if (const std::optional<BookError::IoFailure> &io = error.ioFailure())
            return QStringLiteral("无法读取 ") + io->path + QStringLiteral("（") + io->reason + QStringLiteral("）");
        return QStringLiteral("无法读取 ") + path;
    case BookError::Kind::decoding:
        if (error.neitherEncoding() && error.badByte())
            return QStringLiteral("%1 既不是 UTF-8 文本（从字节偏移 %2 起无效）, 也不是 GBK 文本")
                .arg(path)
                .arg(*error.badByte());
        if (error.badByte())
            return QStringLiteral("%1 从字节偏移 %2 起不是有效的文本").arg(path).arg(*error.badByte());
        return path + QStringLiteral(" 不是有效的文本");
    case BookError::Kind::division:
        return error.message();
    case BookError::Kind::expression:
        return QStringLiteral("章节划分失败");
    default:
        return QStringLiteral("无法解析该书籍");
    }
}
