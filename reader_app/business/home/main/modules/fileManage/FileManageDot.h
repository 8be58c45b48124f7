/*
 * Static calls, one per tracking event, that take the event's values and send them.
 */
#pragma once

#include <QString>

// The import's tracking events.
class FileManageDot {
public:
    static void evtkClickImportInBookshelf(int source);
    static void evtkClickImportStartInBookshelf(int source);
    // All six values are already text.
    static void evtkImportDoneInBookshelf(const QString &ev, const QString &kv1, const QString &od,
                                          const QString &og, const QString &oid,
                                          const QString &ot);
};
