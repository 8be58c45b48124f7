/*
 * Declares one static tracking call per book-list action; the class holds no state.
 */
#pragma once

#include <QString>

#include <optional>

// The book list's tracking events.
class ChapterDot {
public:
    static void evtkClickBookInBookshelf(const QString &ev, const QString &oid);
    // Each field may be absent.
    static void evtkClickReadInBookshelf(const std::optional<QString> &od, const std::optional<QString> &og,
                                         const std::optional<QString> &oid);
    static void evtkChooseDeleteInBookshelf(const QString &ev, const QString &oid);
    static void evtkClickChangenameInBookshelf(const QString &od, const QString &oid);
};
