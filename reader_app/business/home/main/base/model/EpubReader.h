#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// Reads an EPUB from its bytes, in memory: the container, the package (title, authors, manifest),
// the table of contents (the NCX, else the EPUB 3 navigation document) and the HTML content
// files. Nothing is extracted to disk; a path that leaves the archive is treated as absent; each
// entry and the whole read are capped, so a broken or hostile book fails with a `BookError` of
// kind epub instead of exhausting memory.
class EpubReader {
public:
    static constexpr qint64 kMaxEntryBytes = 64LL * 1024 * 1024;
    static constexpr qint64 kMaxTotalBytes = 512LL * 1024 * 1024;

    struct ContentFile {
        QString path; // inside the archive
        QString html;
    };
    struct TocEntry {
        std::optional<QString> title;
        // The HTML of the file the entry points to; absent when it points at no content file.
        std::optional<QString> html;
        // That file's place in `htmlFiles`.
        std::optional<qsizetype> file;
    };

    static EpubReader open(const QByteArray &bytes);
    // The text of an HTML document's body: its text nodes joined in document order, character
    // references decoded, nothing added or collapsed; empty without a body. libxml2's HTML
    // parser in recover mode, without network access.
    static QString bodyText(const QString &html);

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
