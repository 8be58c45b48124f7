#include "business/home/main/modules/reader/viewModel/module/readerScroll/ReaderScrollUtils.h"

#include "base/widget/ListScrollController.h"
#include "business/home/main/base/model/BookDataModel.h"

#include <algorithm>

namespace {

bool wholeOn(const ParagraphDataModel &paragraph, int page)
{
    return paragraph.fullyVisibleMap.value(page, false);
}

} // namespace

ReaderScrollUtils::ParagraphList ReaderScrollUtils::combineVisibleParagraphList(const PageLists &pages,
                                                                                bool doubleMode)
{
    if (pages.size() != 2)
        return {};
    ParagraphList combined;
    for (const auto &paragraph : pages.at(0)) {
        if (paragraph && (!doubleMode || wholeOn(*paragraph, 0)))
            combined.append(paragraph);
    }
    if (doubleMode) {
        for (const auto &paragraph : pages.at(1)) {
            if (paragraph && wholeOn(*paragraph, 1))
                combined.append(paragraph);
        }
    }
    std::stable_sort(combined.begin(), combined.end(), [](const auto &a, const auto &b) {
        return a->bookParagraphIndex < b->bookParagraphIndex;
    });
    return combined;
}

QList<ItemPosition> ReaderScrollUtils::sortedPositions(const ItemPositionsListener *listener)
{
    QList<ItemPosition> positions = listener->itemPositions();
    std::stable_sort(positions.begin(), positions.end(),
                     [](const ItemPosition &a, const ItemPosition &b) { return a.index < b.index; });
    return positions;
}

ReaderScrollUtils::ParagraphList ReaderScrollUtils::generateVisibleParagraphList(
    const ListScrollController *controller, const ItemPositionsListener *listener,
    const ParagraphList *paragraphs, int page)
{
    if (!controller || !controller->hasClients() || !listener || listener->itemPositions().isEmpty()
        || !paragraphs || paragraphs->isEmpty())
        return {};
    ParagraphList visible;
    for (const ItemPosition &position : sortedPositions(listener)) {
        if (position.index < 0 || position.index >= paragraphs->size())
            continue;
        const auto &paragraph = paragraphs->at(position.index);
        if (!paragraph)
            continue;
        // NaN edges compare false, so they count as cut.
        paragraph->fullyVisibleMap.insert(page, position.itemLeadingEdge >= 0 && position.itemTrailingEdge <= 1);
        visible.append(paragraph);
    }
    return visible;
}

bool ReaderScrollUtils::isVisibleParagraphListChanged(const ParagraphList &newList, const ParagraphList &oldList)
{
    if (newList.isEmpty())
        return !oldList.isEmpty();
    const bool same = !oldList.isEmpty() && oldList.size() == newList.size()
        && oldList.first() == newList.first() && oldList.last() == newList.last();
    return !same;
}

bool ReaderScrollUtils::isSentenceVisible(const SentenceDataModel *sentence, const ParagraphList &paragraphs)
{
    if (!sentence)
        return false;
    for (const auto &paragraph : paragraphs) {
        if (!paragraph)
            continue;
        // Const access: the list must not detach, or its sentences would move.
        const QList<SentenceDataModel> &sentences = paragraph->sentenceList;
        for (const SentenceDataModel &candidate : sentences) {
            if (&candidate == sentence)
                return true;
        }
    }
    return false;
}

const SentenceDataModel *ReaderScrollUtils::getRenderingSentenceData(const BookDataModel *book,
                                                                     const SentenceDataModel *sentence)
{
    if (!book || !sentence)
        return nullptr;
    const auto chapterInfo = sentence->chapterInfo();
    if (!chapterInfo || !chapterInfo->index)
        return nullptr;
    const qint64 chapterIndex = *chapterInfo->index;
    if (chapterIndex < 0 || chapterIndex >= book->chapterDataList.size())
        return nullptr;
    const auto &chapter = book->chapterDataList.at(chapterIndex);
    const int paragraphIndex = sentence->chapterParagraphIndex();
    if (!chapter || paragraphIndex < 0 || paragraphIndex >= chapter->paragraphList.size())
        return nullptr;
    const auto &paragraph = chapter->paragraphList.at(paragraphIndex);
    const int sentenceIndex = sentence->sentenceIndex();
    if (!paragraph || sentenceIndex < 0 || sentenceIndex >= paragraph->sentenceList.size())
        return nullptr;
    return &std::as_const(paragraph->sentenceList).at(sentenceIndex);
}

namespace {

std::shared_ptr<ParagraphDataModel> paragraphAfter(const BookDataModel *book, const ParagraphDataModel &paragraph)
{
    if (!book)
        return nullptr;
    const qsizetype next = qsizetype(paragraph.bookParagraphIndex) + 1;
    if (next < 0 || next >= book->paragraphList.size())
        return nullptr;
    return book->paragraphList.at(next);
}

} // namespace

std::shared_ptr<ParagraphDataModel> ReaderScrollUtils::nextPageFirstParagraphData(const BookDataModel *book,
                                                                                  int page, const PageLists &pages)
{
    if (page < 0 || page >= pages.size() || pages.at(page).isEmpty())
        return nullptr;
    const auto &last = pages.at(page).last();
    if (!last)
        return nullptr;
    if (!wholeOn(*last, page))
        return last;
    return paragraphAfter(book, *last);
}

std::shared_ptr<ParagraphDataModel> ReaderScrollUtils::previousPageLastParagraphData(const BookDataModel *book,
                                                                                     int page, const PageLists &pages)
{
    if (page < 0 || page >= pages.size() || pages.at(page).isEmpty())
        return nullptr;
    const auto &first = pages.at(page).first();
    if (!first)
        return nullptr;
    if (wholeOn(*first, page))
        return first;
    return paragraphAfter(book, *first);
}

ScrollEdgeStatus ReaderScrollUtils::getScrollEdgeStatus(const BookDataModel *book, const PageLists &pages,
                                                        bool doubleMode)
{
    const ParagraphList combined = combineVisibleParagraphList(pages, doubleMode);
    if (combined.isEmpty() || pages.size() != 2)
        return ScrollEdgeStatus::onePageInLeft;

    const qsizetype total = book ? book->paragraphList.size() : 0;
    const auto &last = combined.last();
    std::shared_ptr<ParagraphDataModel> lastWholeOnLeft;
    const ParagraphList &left = pages.at(0);
    for (auto it = left.crbegin(); it != left.crend(); ++it) {
        if (*it && wholeOn(**it, 0)) {
            lastWholeOnLeft = *it;
            break;
        }
    }
    const bool right = last != lastWholeOnLeft;

    if (combined.size() < total) {
        const auto &info = book->bookInfo;
        if (info && info->chapterIndex == 0 && info->paragraphIndex == 0)
            return ScrollEdgeStatus::leadingInLeft;
        if (last->bookParagraphIndex != total - 1)
            return ScrollEdgeStatus::middlePart;
        return right ? ScrollEdgeStatus::trailingInRight : ScrollEdgeStatus::trailingInLeft;
    }
    return doubleMode && right ? ScrollEdgeStatus::onePageBothLeftAndRight : ScrollEdgeStatus::onePageInLeft;
}
