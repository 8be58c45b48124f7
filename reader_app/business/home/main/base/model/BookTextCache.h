#pragma once

#include "business/home/main/base/model/TextDecoder.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

// The decoded text of a book's copy, kept as its UTF-16 units in a private cache folder, so
// an opening reads it in one go instead of decoding the copy again. A cache file names the
// copy's size, modification time and inode: a copy edited or replaced since no longer matches,
// and the copy is decoded as before. Losing the cache loses nothing.
//
// Only copies large enough to pay for the space are cached.
//
// A text from the cache may be the cache file's pages mapped, alive as long as the pointer: keep
// the pointer, views or deep copies (`toString`), never a QString copy of it, past its lifetime.
class BookTextCache {
public:
    // Copies smaller than this are decoded at every opening instead of cached: decoding them
    // takes less than about 50 ms, which does not pay for the cache's disk space (two thirds
    // of a Chinese copy, more than the copy for Latin text). The figure is measured (bench/README.md).
    static constexpr qint64 kMinCopyBytes = 48 * 1024 * 1024;
    // Whether a copy of `copyBytes` bytes gets a cache.
    static bool pays(qint64 copyBytes);
    static void setMinCopyBytesForTest(qint64 bytes);

    // The text of the copy at `copyPath`: from its cache when that matches the copy, else decoded
    // from the copy as an import reads a file, UTF-8 else GBK (a `BookError` when it is neither),
    // and cached on a writer thread of its own, so the caller is not kept waiting and the book's
    // workers are not taken. `decodedAs`, when given, gets the encoding the copy was decoded from;
    // none when the text came from the cache.
    static std::shared_ptr<const QString> read(const QString &copyPath,
                                               std::optional<TextDecoder::Encoding> *decodedAs = nullptr);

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
    // Removes the cache files that no opening can use: of a copy deleted or changed outside the
    // app, of a copy too small to pay, of another format, and half-written ones.
    static void removeStale();
    // `removeStale` on the writer thread (at start: nothing waits for it).
    static void removeStaleInBackground();

    // The cache file of the copy at `copyPath`.
    static QString filePath(const QString &copyPath);
};
