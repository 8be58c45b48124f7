#pragma once

#include <QString>
#include <QStringView>

#include <memory>

// The decoded text of a book's UTF-8 copy, kept as its UTF-16 units in a private cache folder, so
// an opening reads it in one go instead of decoding the copy again. A cache file names the
// copy's size, modification time and inode: a copy edited or replaced since no longer matches,
// and the copy is decoded as before. Losing the cache loses nothing.
//
// A text from the cache may be the cache file's pages mapped, alive as long as the pointer: keep
// the pointer, views or deep copies (`toString`), never a QString copy of it, past its lifetime.
class BookTextCache {
public:
    // The text of the copy at `copyPath`: from its cache when that matches the copy, else decoded
    // from the copy (a `BookError` when that fails) and cached on a writer thread of its own, so
    // the caller is not kept waiting and the book's workers are not taken.
    static std::shared_ptr<const QString> read(const QString &copyPath);

    // The cached text, or null when there is none that matches the copy as it is now. A cache
    // file that is short or fails its checksum is removed.
    static std::shared_ptr<const QString> load(const QString &copyPath);
    // Caches `text` as the content of the copy as it is now; a failure is logged and otherwise
    // ignored.
    static void write(const QString &copyPath, QStringView text);
    // `write` on the writer thread, for the copy as it is at this call: when the copy changes
    // before the cache is written, nothing is written.
    static void writeInBackground(const QString &copyPath, std::shared_ptr<const QString> text);
    // Waits until every cache write asked for so far has ended.
    static void waitForWrites();
    static void remove(const QString &copyPath);

    // The cache file of the copy at `copyPath`.
    static QString filePath(const QString &copyPath);
};
