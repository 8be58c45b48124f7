/*
 * Trims a view by the `isSpace` rule and takes the part of a path after its last slash.
 */
#include "business/home/main/base/model/BookText.h"

QStringView BookText::trimmed(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text[start].unicode()))
        ++start;
    while (end > start && isSpace(text[end - 1].unicode()))
        --end;
    return text.mid(start, end - start);
}

QString BookText::fileName(const QString &path)
{
    // With no slash, lastIndexOf gives -1, so mid(0) keeps the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
