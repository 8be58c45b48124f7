/*
 * Sends the book list's tracking events, each under its own event name, with its fields as string
 * parameters.
 */
#include "business/home/main/modules/chapter/ChapterDot.h"

#include "base/track/EventTracker.h"

// `ChapterViewModel` passes "1" for unfolding a book and "0" for folding it.
void ChapterDot::evtkClickBookInBookshelf(const QString &ev, const QString &oid)
{
    EventTracker::track(QStringLiteral("bookshelf.click.click_book.book-0607"),
                        {{QStringLiteral("ev"), ev}, {QStringLiteral("oid"), oid}});
}

void ChapterDot::evtkClickReadInBookshelf(const std::optional<QString> &od, const std::optional<QString> &og,
                                          const std::optional<QString> &oid)
{
    // A missing value is sent as an empty string, so every field is present.
    EventTracker::track(QStringLiteral("bookshelf.click.click_read.book-0607"),
                        {{QStringLiteral("od"), od.value_or(QString())},
                         {QStringLiteral("og"), og.value_or(QString())},
                         {QStringLiteral("oid"), oid.value_or(QString())}});
}

// "ev" is "1" when the deletion was confirmed, "0" when it was refused.
void ChapterDot::evtkChooseDeleteInBookshelf(const QString &ev, const QString &oid)
{
    EventTracker::track(QStringLiteral("bookshelf.choose.choose_delete.book-0607"),
                        {{QStringLiteral("ev"), ev}, {QStringLiteral("oid"), oid}});
}

// `renameRow` passes the shown name as "od" and the new name as "oid".
void ChapterDot::evtkClickChangenameInBookshelf(const QString &od, const QString &oid)
{
    EventTracker::track(QStringLiteral("bookshelf.click.click_changename.book-0628"),
                        {{QStringLiteral("od"), od}, {QStringLiteral("oid"), oid}});
}
