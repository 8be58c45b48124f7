#pragma once

#include "business/home/main/base/model/ChapterInfoModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <memory>
#include <optional>

// Reads the chapter list of a stored description without a JSON tree of it: the list grows with
// the book (300000 chapters are 36 MB of JSON), and QJsonDocument takes seconds and several times
// the text's size for it. The description is cut into its chapter list and the rest, which
// QJsonDocument reads as before. A chapter in the form the book list writes it is read directly;
// any other entry is read by QJsonDocument, so every text reads to the same record, or fails
// with the same kind of error, as when the whole was read by QJsonDocument.
class ChapterListReader {
public:
    // Nothing when `text` is not an object holding one "chapterList" member spelt plainly; the
    // caller then reads it whole.
    static std::optional<ChapterListReader> cut(const QByteArray &text);

    // The description with null in place of its chapter list.
    const QByteArray &rest() const { return _rest; }
    // The chapter list; none for null. Throws a `BookError` of kind typeError as the reading of
    // a whole description does.
    std::optional<QList<std::shared_ptr<ChapterInfoModel>>> chapters() const;

private:
    QByteArray _rest;
    QByteArrayView _list;
};
