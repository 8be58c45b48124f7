/*
 * Declares the one tracking call made when a book is divided with a custom expression.
 */
#pragma once

#include <QString>

#include <optional>

// The re-division's tracking event.
class ResetChapter {
public:
    static void evtkClickOwnerRegexpInApp(const QString &regex, const std::optional<QString> &bookName);
};
