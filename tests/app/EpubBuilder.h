#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// EPUBs built in memory for tests, from their parts.
namespace epub_build {

// Any ZIP, entries in the given order.
QByteArray zipOf(const QList<std::pair<QByteArray, QByteArray>> &entries);

// An entry that inflates to far more than it takes: its head, `fillBytes` of `fill` repeated (by
// default zeros), its tail; a megabyte per GiB of fill. It declares `declared` bytes, by default
// the truth. Every member has an initialiser: a case names only what it sets.
struct Inflating {
    QByteArray name{};
    qint64 fillBytes = 0;
    QByteArray fill{};
    QByteArray head{};
    QByteArray tail{};
    qint64 declared = -1;
};

// A ZIP of `entries`, stored as they are, then the `inflating` ones.
QByteArray zipInflating(const QList<std::pair<QByteArray, QByteArray>> &entries,
                        const QList<Inflating> &inflating);

// META-INF/container.xml pointing at OEBPS/content.opf.
extern const QByteArray kContainer;

QByteArray page(const QByteArray &body);
QByteArray package(const QByteArray &metadata, const QByteArray &manifest, const QByteArray &spine);
QByteArray navPoint(const QByteArray &title, const QByteArray &src, const QByteArray &inner = {});
QByteArray ncx(const QByteArray &points);

// A whole small book: one chapter per body, each with its table-of-contents entry.
QByteArray book(const QByteArray &title, const QByteArray &author, const QList<QByteArray> &chapterBodies);

} // namespace epub_build
