#include "business/home/main/modules/fileManage/BookRedivision.h"

#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/BookTextCache.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageInterface.h"
#include "business/home/main/modules/reader/utils/ReaderUtils.h"

namespace {

// The user's words for why a division failed.
QString redivisionReason(const BookError &error)
{
    switch (error.kind()) {
    case BookError::Kind::io:
        if (const std::optional<BookError::IoFailure> &io = error.ioFailure())
            return QStringLiteral("无法读取 ") + io->path + QStringLiteral("（") + io->reason + QStringLiteral("）");
        return QStringLiteral("无法读取文件");
    case BookError::Kind::decoding:
        if (error.badByte())
            return QStringLiteral("从字节偏移 %1 起不是有效的 UTF-8 文本").arg(*error.badByte());
        return QStringLiteral("不是有效的 UTF-8 文本");
    case BookError::Kind::division:
        return error.message();
    case BookError::Kind::expression:
        return QStringLiteral("章节划分失败");
    default:
        return QStringLiteral("无法解析该书籍");
    }
}

FileManageInterface::OpeningFailed redivisionFailed(const BookInfoModel &book, const QString &why,
                                                     const QString &reason)
{
    return FileManageInterface::OpeningFailed(
        QStringLiteral("dividing the changed book again failed: ") + why,
        QStringLiteral("书籍《%1》的文件已改变, 重新划分章节失败: %2").arg(ChapterViewModel::displayName(&book), reason));
}

// The nearest place at or before (chapter, paragraph, sentence) that `chapters` have.
void keepPlace(const QList<std::shared_ptr<ChapterDataModel>> &chapters, std::optional<qint64> &chapter,
               std::optional<qint64> &paragraph, std::optional<qint64> &sentence)
{
    if (!chapter || *chapter < 0 || chapters.isEmpty())
        return;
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
        return;
    }
    const auto &sentences = paragraphs.at(*paragraph)->sentenceList;
    if (past || (sentence && *sentence >= sentences.size()))
        sentence = last(sentences.size());
}

} // namespace

BookRedivision::Files BookRedivision::check(const BookInfoModel &book, std::optional<QList<CopyStamp>> *now)
{
    if (!book.localPathList || book.localPathList->isEmpty())
        return Files::unknown;
    const std::optional<QList<CopyStamp>> stamps = CopyStamp::ofAll(*book.localPathList);
    if (now)
        *now = stamps;
    if (!stamps)
        return Files::unknown;
    if (!book.copyStamps)
        return Files::unrecorded;
    return *book.copyStamps == *stamps ? Files::unchanged : Files::changed;
}

QCoro::Task<std::shared_ptr<const QString>> BookRedivision::divide(std::shared_ptr<BookInfoModel> book,
                                                                   bool mayWriteText)
{
    if (!mayWriteText)
        throw redivisionFailed(*book, QStringLiteral("its text is not the book's own file in the documents folder"),
                               QStringLiteral("章节划分失败"));
    // The built-in rule has no expression; the custom one, when chosen, its own.
    const std::optional<QString> rule = book->chapterRegex ? book->chapterRegex->regex : std::nullopt;
    BookInfoParser::Described described;
    try {
        QCoro::Task<BookInfoParser::Described> describing = BookInfoParser::describe(book->localPathList->first(), rule);
        described = co_await std::move(describing);
    } catch (const BookError &error) {
        throw redivisionFailed(*book, error.message(), redivisionReason(error));
    } catch (const std::exception &error) {
        throw redivisionFailed(*book, QString::fromUtf8(error.what()), QStringLiteral("无法解析该书籍"));
    }
    if (!described.book)
        throw redivisionFailed(*book, QStringLiteral("the text is empty"), QStringLiteral("文件为空"));
    // The record stays the one the book list, the panel and speech hold; its place is kept
    // once the tree shows what of it is left.
    book->chapterList = described.book->chapterList;
    book->contentLength = described.book->contentLength;
    book->bookSize = described.book->bookSize;
    book->copyStamps = described.book->copyStamps;
    // An EPUB's text was written anew: later openings read its cache instead of decoding it.
    if (book->localPathList->size() > 1)
        BookTextCache::writeInBackground(book->localPathList->last(), described.text);
    co_return described.text;
}

void BookRedivision::keepPlaces(const BookDataModel &tree)
{
    BookInfoModel &book = *tree.bookInfo;
    keepPlace(tree.chapterDataList, book.chapterIndex, book.paragraphIndex, book.sentenceIndex);
    keepPlace(tree.chapterDataList, book.speechChapterIndex, book.speechParagraphIndex, book.speechSentenceIndex);
    // Both measured at the reading place, as the reader measures them.
    if (book.progress)
        book.progress = ReaderUtils::calculateProgress(book);
    if (book.speechProgress)
        book.speechProgress = ReaderUtils::calculateProgress(book);
}

QString BookRedivision::dividedText(const BookInfoModel &book)
{
    return QStringLiteral("书籍《%1》的文件已改变, 已重新划分章节").arg(ChapterViewModel::displayName(&book));
}
