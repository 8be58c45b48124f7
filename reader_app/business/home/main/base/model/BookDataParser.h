#pragma once

#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookInfoModel.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <utility>

// Builds the text tree of a book from its record and its text file: chapters from the record's
// ranges, paragraphs from lines (a line of 500 units or more is cut into paragraphs of at most
// 500 where sentence ends allow), sentences at sentence ends. Sentences are views into the one
// shared text. Each chapter's boundaries are found first as flat offsets, then its objects are
// made with their final numbers.
class BookDataParser {
public:
    static constexpr qsizetype kParagraphLength = 500;
    // The sentence-end rule: a run of . ! ? ~ 。 ！ ？ ； ; and any closing quotes after it.
    static const QString &sentenceEndPattern();

    // Reads the last file of `localPathList` (its cached text, else the file as UTF-8 or GBK) and
    // builds the tree on the worker pool; the chapters' `paragraphLength` are written back on the
    // calling thread. Null without a file or with an empty text; throws a `BookError` when the file
    // cannot be read or decoded.
    static QCoro::Task<std::shared_ptr<BookDataModel>>
    generateBookDataModel(std::shared_ptr<BookInfoModel> bookInfo);
    // The same from a text already decoded (the import's), on the worker pool.
    static QCoro::Task<std::shared_ptr<BookDataModel>>
    generateBookDataModelFrom(std::shared_ptr<BookInfoModel> bookInfo,
                              std::shared_ptr<const QString> text);
    // The same on a text already decoded, on the calling thread; null for an empty text.
    static std::shared_ptr<BookDataModel>
    generateBookDataModel(const std::shared_ptr<BookInfoModel> &bookInfo,
                          std::shared_ptr<const QString> text);

    // The chapter's paragraphs, or null when its range is unset, shorter than two units, or the
    // text is empty. Writes nothing into the chapter record.
    static std::shared_ptr<ChapterDataModel>
    generateChapterDataModel(const std::shared_ptr<ChapterInfoModel> &chapter,
                             const std::shared_ptr<const QString> &text);
    // Pieces as (offset, length) in `text`: each ends at a sentence end, the rest is a last piece.
    static QList<std::pair<qsizetype, qsizetype>> splitBySpaceOrFullStop(QStringView text);
    // Cuts of `cutLength` units, the last one taking the remainder; a cut never parts a
    // surrogate pair.
    static QList<std::pair<qsizetype, qsizetype>> splitByForceCutLength(QStringView text,
                                                                        qsizetype cutLength);

    // Strict GBK decoding on the worker pool; throws a `BookError` on an invalid sequence.
    static QCoro::Task<QString> convertGBKToUTF8(QByteArray bytes);
};
