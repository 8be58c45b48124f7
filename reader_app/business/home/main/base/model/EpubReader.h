#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Reads an EPUB from its bytes, in memory: the container, the package (title, authors, manifest),
// the table of contents (the NCX, else the EPUB 3 navigation document) and the HTML content
// files. Nothing is extracted to disk; a path that leaves the archive is treated as absent. What
// it unpacks is capped per entry and in all, checked against the sizes the archive declares and
// again while inflating, and every document is read without recursion and only as deep as a
// real book nests, so a broken or hostile book fails with a `BookError` of kind epub instead of
// exhausting memory, time or the stack.
class EpubReader {
public:
    static constexpr qint64 kMaxEntryBytes = 64LL * 1024 * 1024;
    // What a book may unpack in all: text deflates by a few times, so more than
    // `kMaxUnpackRatio` times the archive is refused once past `kMinUnpackBytes`, and nothing
    // may pass `kMaxTotalBytes`.
    static constexpr qint64 kMinUnpackBytes = 32LL * 1024 * 1024;
    static constexpr qint64 kMaxUnpackRatio = 16;
    static constexpr qint64 kMaxTotalBytes = 256LL * 1024 * 1024;
    // Elements of any of its documents nested deeper than this refuse the book: no real book
    // comes near it, and the parsers' stacks of open elements cost memory and time in proportion.
    static constexpr int kMaxDepth = 256;

    static qint64 unpackLimit(qint64 archiveBytes);

    struct ContentFile {
        QString path; // inside the archive
        QByteArray html; // UTF-8
    };
    struct TocEntry {
        std::optional<QString> title;
        // The place in `htmlFiles` of the file the entry points to; absent when it points at
        // no content file.
        std::optional<qsizetype> file;
    };

    static EpubReader open(const QByteArray &bytes);
    // A content file as the parser is given it, whatever encoding it declares: UTF-8, a broken
    // sequence read as U+FFFD.
    static QByteArray pageUtf8(const QByteArray &bytes);
    // The text of an HTML document's body: its text nodes joined in document order, character
    // references decoded, nothing added or collapsed; empty without a body. libxml2's HTML
    // parser in recover mode, without network access, its events read as they come (no tree).
    // Throws a `BookError` of kind epub when elements nest deeper than `kMaxDepth`.
    static QString bodyText(QByteArrayView utf8Html);

    std::optional<QString> title() const { return _title; }
    // The creators joined with ", "; empty when the package names none.
    QString author() const { return _author; }
    // The HTML content files in the order of the package manifest.
    const QList<ContentFile> &htmlFiles() const { return _htmlFiles; }
    // The top-level entries of the table of contents, in order.
    const QList<TocEntry> &tableOfContents() const { return _toc; }

private:
    std::optional<QString> _title;
    QString _author;
    QList<ContentFile> _htmlFiles;
    QList<TocEntry> _toc;
};
