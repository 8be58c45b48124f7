#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// EPUBs built in memory for tests, from their parts.
namespace epub_build {

// Any ZIP, entries in the given order.
QByteArray zipOf(const QList<std::pair<QByteArray, QByteArray>> &entries);

// A ZIP of `entries`, stored as they are, then (unless `name` is empty) the entry `name` that
// inflates to `zeros` zero bytes in little room (a megabyte per GiB) and declares `declared`
// bytes (by default the truth).
QByteArray zipWithZeros(const QList<std::pair<QByteArray, QByteArray>> &entries, const QByteArray &name,
                        qint64 zeros, qint64 declared = -1);

// META-INF/container.xml pointing at OEBPS/content.opf.
extern const QByteArray kContainer;

QByteArray page(const QByteArray &body);
QByteArray package(const QByteArray &metadata, const QByteArray &manifest, const QByteArray &spine);
QByteArray navPoint(const QByteArray &title, const QByteArray &src, const QByteArray &inner = {});
QByteArray ncx(const QByteArray &points);

// A whole small book: one chapter per body, each with its table-of-contents entry.
QByteArray book(const QByteArray &title, const QByteArray &author, const QList<QByteArray> &chapterBodies);

} // namespace epub_build
