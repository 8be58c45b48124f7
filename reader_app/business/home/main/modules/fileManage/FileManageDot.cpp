/*
 * Sends the bookshelf import's three tracking events through EventTracker::track, each under a
 * fixed event name with a map of string fields. The calls share no state and need no order.
 */
#include "business/home/main/modules/fileManage/FileManageDot.h"

#include "base/track/EventTracker.h"

void FileManageDot::evtkClickImportInBookshelf(int source)
{
    // The source number goes as its decimal text under "ev", as in the start event.
    EventTracker::track(QStringLiteral("bookshelf.click.click_Import.book-0607"),
                        {{QStringLiteral("ev"), QString::number(source)}});
}

void FileManageDot::evtkClickImportStartInBookshelf(int source)
{
    EventTracker::track(QStringLiteral("bookshelf.click.click_Import_start.book-0607"),
                        {{QStringLiteral("ev"), QString::number(source)}});
}

void FileManageDot::evtkImportDoneInBookshelf(const QString &ev, const QString &kv1,
                                              const QString &od, const QString &og,
                                              const QString &oid, const QString &ot)
{
    // k1 is always "top100"; the six other fields are sent exactly as the caller passes them,
    // empty strings included.
    EventTracker::track(QStringLiteral("bookshelf.Import.Import_done.book-0628"),
                        {{QStringLiteral("ev"), ev},
                         {QStringLiteral("k1"), QStringLiteral("top100")},
                         {QStringLiteral("kv1"), kv1},
                         {QStringLiteral("od"), od},
                         {QStringLiteral("og"), og},
                         {QStringLiteral("oid"), oid},
                         {QStringLiteral("ot"), ot}});
}
