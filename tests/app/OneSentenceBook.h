/*
 * Gives reader tests a ready-made book: one chapter with index 0 holding a single paragraph whose
 * sentences are the given strings, in order. Every reader query is answered from book alone, so a
 * test can set book to null to look as if nothing is being read.
 */
#pragma once

// A reader data holding a book of one paragraph, by default of the one sentence "第一句。", named
// "book.txt" with the custom name "我的书".

#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <QStringList>

#include <memory>

class OneSentenceBook : public BaseChangeNotifier, public ReaderDataInterface {
public:
    explicit OneSentenceBook(const QStringList &sentences = {QStringLiteral("第一句。")})
    {
        auto chapter = std::make_shared<ChapterInfoModel>();
        chapter->index = 0;
        auto paragraph = std::make_shared<ParagraphDataModel>();
        for (int i = 0; i < sentences.size(); ++i)
            paragraph->sentenceList.append(SentenceDataModel(chapter, 0, 0, i, sentences.at(i)));
        auto chapterData = std::make_shared<ChapterDataModel>();
        chapterData->paragraphList.append(paragraph);
        auto info = std::make_shared<BookInfoModel>(BookInfoModel::Init{.name = QStringLiteral("book.txt"),
                                                                        .customName = QStringLiteral("我的书"),
                                                                        .chapterList = BookInfoModel::ChapterList{chapter}});
        book = std::make_shared<BookDataModel>(info, QList{chapterData}, QList{paragraph});
    }
    std::shared_ptr<BookDataModel> book;
    // With book reset to null, this answers null instead of reading through an empty pointer.
    std::shared_ptr<BookInfoModel> getCurrentReadBookInfo() const override { return book ? book->bookInfo : nullptr; }
    std::shared_ptr<BookDataModel> getCurrentReadBookData() const override { return book; }
    // Filtering does nothing here; the paragraphs stay as they were built.
    void updateFilterParagraphData(const QList<std::shared_ptr<ParagraphDataModel>> &, bool) override {}
    bool isReading() const override { return book != nullptr; }
    // The book is never loading and always rendered, so a reader treats it as ready at once.
    bool isLoading() const override { return false; }
    bool isRendered() const override { return true; }
};
