#pragma once

#include <QString>

#include <memory>

class BookInfoModel;
class ChapterInfoModel;

// One row of the chapter panel: a book, or one chapter of an unfolded book.
class ChapterRenderItemModel {
public:
    // None when the listed book has no stored description.
    std::shared_ptr<BookInfoModel> bookInfo;
    // None for a book row.
    std::shared_ptr<ChapterInfoModel> chapterInfo;
    std::shared_ptr<ChapterRenderItemModel> next;
    // The name a book row is listed under, shown when it has no description.
    QString listedName;

    // No chapter rows follow (also an unfolded book without chapters).
    bool isFoldBookItem() const { return !next || !next->chapterInfo; }
};
