#pragma once

#include <QByteArray>
#include <QString>

// The one log call of the application code: each message becomes one line on standard output,
// unchanged (callers put their module prefix, such as "[Request]", into the text and never a
// secret). Its first call starts the log channel once.
class Console {
public:
    // A line longer than this is cut there, with a note of its full length: a whole book's
    // description would otherwise make one line of millions of characters.
    static constexpr qsizetype kMaxLineChars = 8192;

    static void log(const QString &message);
    // The same for `prefix` followed by `text`, joined only as far as the line keeps them (a
    // book's description is tens of megabytes).
    static void log(const QString &prefix, const QString &text);
    // The same for `text` given as UTF-8: only what the line keeps of it is decoded.
    static void logUtf8(const QString &prefix, const QByteArray &text);
    // The line as written.
    static QString clipped(const QString &message);
    static QString clipped(const QString &prefix, const QString &text);
    static QString clippedUtf8(const QString &prefix, const QByteArray &text);
};
