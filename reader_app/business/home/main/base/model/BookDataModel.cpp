/*
 * Resolves the book record's stored chapter, paragraph and sentence indexes against the loaded
 * text tree. The reading lookups chain from chapter to paragraph to sentence. At each level they
 * fall back to the first entry when the index is unset or out of range. The speech lookups chain
 * the same way but return null instead of falling back.
 */
#include "business/home/main/base/model/BookDataModel.h"

namespace {

template <typename List>
bool inRange(const std::optional<qint64> &index, const List &list)
{
    // An unset index, a negative one or one past the end fails; e.g. index 3 in a list of three
    // entries is out of range.
    return index && *index >= 0 && *index < list.size();
}

} // namespace

BookDataModel::BookDataModel(std::shared_ptr<BookInfoModel> bookInfo,
                             QList<std::shared_ptr<ChapterDataModel>> chapterDataList,
                             QList<std::shared_ptr<ParagraphDataModel>> paragraphList)
    : bookInfo(std::move(bookInfo)),
      chapterDataList(std::move(chapterDataList)),
      paragraphList(std::move(paragraphList))
{
}

std::shared_ptr<ChapterDataModel> BookDataModel::currentChapterData() const
{
    if (inRange(bookInfo->chapterIndex, chapterDataList))
        return chapterDataList.at(*bookInfo->chapterIndex);
    // A stale chapter index still lands on the first chapter; null comes only from a book with no
    // chapters.
    return chapterDataList.isEmpty() ? nullptr : chapterDataList.first();
}

std::shared_ptr<ParagraphDataModel> BookDataModel::currentParagraphData() const
{
    const auto chapter = currentChapterData();
    if (!chapter || chapter->paragraphList.isEmpty())
        return nullptr;
    if (inRange(bookInfo->paragraphIndex, chapter->paragraphList))
        return chapter->paragraphList.at(*bookInfo->paragraphIndex);
    return chapter->paragraphList.first();
}

const SentenceDataModel *BookDataModel::currentSentenceData() const
{
    const auto paragraph = currentParagraphData();
    if (!paragraph || paragraph->sentenceList.isEmpty())
        return nullptr;
    // The returned pointer addresses an element of the paragraph's sentence list, so it is usable
    // only while that paragraph lives and its list is unchanged.
    if (inRange(bookInfo->sentenceIndex, paragraph->sentenceList))
        return &paragraph->sentenceList.at(*bookInfo->sentenceIndex);
    return &paragraph->sentenceList.first();
}

std::shared_ptr<ParagraphDataModel> BookDataModel::currentSpeechParagraphData() const
{
    // Unlike the reading position, a bad speech chapter index yields null rather than the first
    // chapter.
    if (!inRange(bookInfo->speechChapterIndex, chapterDataList))
        return nullptr;
    const auto &chapter = chapterDataList.at(*bookInfo->speechChapterIndex);
    if (!inRange(bookInfo->speechParagraphIndex, chapter->paragraphList))
        return nullptr;
    return chapter->paragraphList.at(*bookInfo->speechParagraphIndex);
}

const SentenceDataModel *BookDataModel::currentSpeechSentenceData() const
{
    const auto paragraph = currentSpeechParagraphData();
    if (!paragraph || !inRange(bookInfo->speechSentenceIndex, paragraph->sentenceList))
        return nullptr;
    return &paragraph->sentenceList.at(*bookInfo->speechSentenceIndex);
}
