#include "business/home/main/modules/reader/utils/ReaderUtils.h"

#include "business/home/main/base/model/BookInfoModel.h"

#include <algorithm>

double ReaderUtils::calculateProgress(const BookInfoModel &book)
{
    const qint64 chapter = book.chapterIndex.value_or(0);
    if (!book.chapterList || chapter < 0 || chapter >= book.chapterList->size())
        return 0;
    const double chapters = double(std::max<qsizetype>(book.chapterList->size(), 1));
    const auto info = book.currentChapterInfo();
    if (!info || !info->paragraphLength)
        return double(chapter) / chapters;
    const double paragraph = double(book.paragraphIndex.value_or(0));
    const double paragraphs = double(std::max<qint64>(*info->paragraphLength, 1));
    return double(chapter) / chapters + (paragraph / paragraphs) / chapters;
}
