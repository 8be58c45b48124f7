#pragma once

// GoogleTest printers of the application's own values, which a failure would show as their
// memory ("32-byte object <32-06 00-00 ...>"). gtest/internal/custom/gtest-printers.h includes
// this file in the test binaries that see the application's headers. A book record is shown by
// its name and the fields a failure is about, never its chapters one by one (a book has
// thousands); a shared record, as GoogleTest shows a smart pointer, by its address and this; a
// text tree by its size and its record.

#include "base/tts/TTSPlayerState.h"
#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/ChapterRegexModel.h"
#include "business/home/main/base/model/CopyStamp.h"
#include "business/home/main/base/model/TextDigest.h"
#include "framework/core/Preferences.h"

#include <optional>
#include <ostream>

namespace app_value_printers {

template <typename Value>
void printField(std::ostream *os, bool &first, const char *name, const std::optional<Value> &value)
{
    if (!value)
        return;
    *os << (first ? "" : ", ") << name << ' ';
    first = false;
    testing::internal::UniversalPrint(*value, os);
}

} // namespace app_value_printers

inline void PrintTo(const CopyStamp &stamp, std::ostream *os)
{
    *os << "CopyStamp{bytes ";
    if (stamp.bytes)
        *os << *stamp.bytes;
    else
        *os << "null";
    *os << ", modifiedMs ";
    if (stamp.modifiedMs)
        *os << *stamp.modifiedMs;
    else
        *os << "null";
    *os << '}';
}

inline void PrintTo(const TextDigest &digest, std::ostream *os)
{
    bool first = true;
    *os << "TextDigest{";
    app_value_printers::printField(os, first, "units", digest.units);
    app_value_printers::printField(os, first, "xxh128", digest.xxh128);
    *os << '}';
}

inline void PrintTo(const ChapterRegexModel &rule, std::ostream *os)
{
    bool first = true;
    *os << "ChapterRegexModel{";
    app_value_printers::printField(os, first, "name", rule.name);
    app_value_printers::printField(os, first, "regex", rule.regex);
    *os << '}';
}

// The fields that are set, by their names; the chapters and filters by their number.
inline void PrintTo(const BookInfoModel &book, std::ostream *os)
{
    using app_value_printers::printField;
    bool first = true;
    *os << "BookInfoModel{";
    printField(os, first, "name", book.name);
    printField(os, first, "customName", book.customName);
    printField(os, first, "localPathList", book.localPathList);
    if (book.chapterList)
        printField(os, first, "chapters", std::optional<qsizetype>(book.chapterList->size()));
    printField(os, first, "contentLength", book.contentLength);
    printField(os, first, "chapterIndex", book.chapterIndex);
    printField(os, first, "paragraphIndex", book.paragraphIndex);
    printField(os, first, "sentenceIndex", book.sentenceIndex);
    printField(os, first, "progress", book.progress);
    printField(os, first, "speechChapterIndex", book.speechChapterIndex);
    printField(os, first, "speechParagraphIndex", book.speechParagraphIndex);
    printField(os, first, "speechSentenceIndex", book.speechSentenceIndex);
    printField(os, first, "speechProgress", book.speechProgress);
    if (book.filterTextList)
        printField(os, first, "filters", std::optional<qsizetype>(book.filterTextList->size()));
    printField(os, first, "chapterRegex", book.chapterRegex);
    printField(os, first, "customChapterRegex", book.customChapterRegex);
    printField(os, first, "copyStamps", book.copyStamps);
    printField(os, first, "textDigest", book.textDigest);
    *os << '}';
}

// A book's text tree by its record and size.
inline void PrintTo(const BookDataModel &tree, std::ostream *os)
{
    *os << "BookDataModel{" << tree.chapterDataList.size() << " chapters, " << tree.paragraphList.size()
        << " paragraphs, bookInfo ";
    testing::internal::UniversalPrint(tree.bookInfo, os);
    *os << '}';
}

// "TTSPlayerState.playing", as the log writes it.
inline void PrintTo(TTSPlayerState state, std::ostream *os)
{
    *os << ttsPlayerStateText(state).toStdString();
}

inline void PrintTo(Preferences::Failure::Kind kind, std::ostream *os)
{
    switch (kind) {
    case Preferences::Failure::Kind::writeFailed:
        *os << "Failure::Kind::writeFailed";
        return;
    case Preferences::Failure::Kind::unreadable:
        *os << "Failure::Kind::unreadable";
        return;
    case Preferences::Failure::Kind::notKeptAside:
        *os << "Failure::Kind::notKeptAside";
        return;
    case Preferences::Failure::Kind::noFolder:
        *os << "Failure::Kind::noFolder";
        return;
    }
    *os << "Failure::Kind(" << int(kind) << ')';
}
