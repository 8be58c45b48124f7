#pragma once

#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/ChapterDataModel.h"
#include "business/home/main/base/model/ParagraphDataModel.h"
#include "business/home/main/base/model/SentenceDataModel.h"

#include <QList>

#include <memory>

// The text tree of one opened book: chapters, their paragraphs and the paragraphs' sentences,
// built fresh from the book's text file each time the book becomes current. The positions come
// from `bookInfo`, the same record the book list holds.
class BookDataModel {
public:
    explicit BookDataModel(std::shared_ptr<BookInfoModel> bookInfo,
                           QList<std::shared_ptr<ChapterDataModel>> chapterDataList = {},
                           QList<std::shared_ptr<ParagraphDataModel>> paragraphList = {});

    std::shared_ptr<BookInfoModel> bookInfo;
    QList<std::shared_ptr<ChapterDataModel>> chapterDataList;
    // Every paragraph of the book in reading order; index = `bookParagraphIndex`.
    QList<std::shared_ptr<ParagraphDataModel>> paragraphList;
    // Set and used by the reader.
    std::shared_ptr<ParagraphDataModel> lastReadParagraphData;

    // The reading position, falling back to the first chapter, paragraph and sentence.
    std::shared_ptr<ChapterDataModel> currentChapterData() const;
    std::shared_ptr<ParagraphDataModel> currentParagraphData() const;
    // Points into the current paragraph's list; null when it has no sentences.
    const SentenceDataModel *currentSentenceData() const;
    // The speech position, without any fallback.
    std::shared_ptr<ParagraphDataModel> currentSpeechParagraphData() const;
    const SentenceDataModel *currentSpeechSentenceData() const;
};
