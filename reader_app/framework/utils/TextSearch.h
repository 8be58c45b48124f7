#pragma once

#include <QList>
#include <QStringView>

namespace TextSearch {

// For each of `patterns`, the offset of its first occurrence in `text`, or -1; an empty pattern
// occurs at 0. One pass over the text (Aho-Corasick): time in proportion to the text and the
// patterns' total length, however many patterns there are. Its memory is some 32 bytes per
// unit of the patterns' total length.
QList<qsizetype> firstOccurrences(QStringView text, const QList<QStringView> &patterns);

} // namespace TextSearch
