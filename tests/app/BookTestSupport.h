#pragma once

#include "TestSupport.h"

#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/BookTextCache.h"
#include "business/home/main/base/model/BookWork.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <new>
#include <optional>
#include <vector>

namespace book_test {

// While it lives, every copy gets a text cache, as a copy above the size that pays does; lets a
// small fixture show what a large book does.
struct CacheEveryCopy {
    CacheEveryCopy() { BookTextCache::setMinCopyBytesForTest(0); }
    ~CacheEveryCopy() { BookTextCache::setMinCopyBytesForTest(BookTextCache::kMinCopyBytes); }
    CacheEveryCopy(const CacheEveryCopy &) = delete;
    CacheEveryCopy &operator=(const CacheEveryCopy &) = delete;
};

// While it lives, every whole-book job (an import's reading, a division, a tree's build) fails as
// an allocation that finds no memory does.
struct NoMemoryForBooks {
    NoMemoryForBooks() { BookWork::setJobStartForTest([] { throw std::bad_alloc(); }); }
    ~NoMemoryForBooks() { BookWork::setJobStartForTest({}); }
    NoMemoryForBooks(const NoMemoryForBooks &) = delete;
    NoMemoryForBooks &operator=(const NoMemoryForBooks &) = delete;
};

// Runs a task to its end on the event loop; rethrows its failure.
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    run();
    if (!test_support::spinUntil([&] { return done; }, 60000))
        throw std::runtime_error("the task did not finish");
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

// Every paragraph and sentence of a tree with its numbering and place in the text, and the
// paragraph counts written back into the chapters, as one digest.
inline QByteArray treeDigest(const BookInfoModel &info, const BookDataModel &tree)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const auto &paragraph : tree.paragraphList) {
        hash.addData(QByteArray::number(paragraph->bookParagraphIndex) + "|");
        for (const SentenceDataModel &sentence : paragraph->sentenceList) {
            hash.addData(QByteArray::number(sentence.chapterInfo()->index.value_or(-1)) + ","
                         + QByteArray::number(sentence.chapterParagraphIndex()) + ","
                         + QByteArray::number(sentence.bookParagraphIndex()) + ","
                         + QByteArray::number(sentence.sentenceIndex()) + ","
                         + QByteArray::number(sentence.originStart()) + ","
                         + QByteArray::number(sentence.originContent().size()) + ";");
        }
    }
    for (const auto &chapter : *info.chapterList)
        hash.addData(QByteArray::number(chapter->paragraphLength.value_or(-1)) + " ");
    return hash.result().toHex();
}

// Every sentence's text in reading order, each followed by "|".
inline QString sentenceTexts(const BookDataModel &tree)
{
    QString texts;
    for (const auto &paragraph : tree.paragraphList) {
        for (const SentenceDataModel &sentence : paragraph->sentenceList) {
            texts += sentence.originContent();
            texts += u'|';
        }
    }
    return texts;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the test file");
}

// The file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString fixture(const char *relative)
{
    const QString dir = test_support::envPath("QUORVEL_FIXTURES_DIR");
    if (dir.isEmpty())
        return {};
    const QString path = dir + QLatin1Char('/') + QLatin1String(relative);
    return QFile::exists(path) ? path : QString();
}

// The kinds of damage that make a main preference file unreadable as a whole: each starts the
// store anew, and the library comes back from the description files.
struct MainFileDamage {
    const char *name;
    QByteArray (*damage)(const QByteArray &whole);
};

inline const std::vector<MainFileDamage> &mainFileDamages()
{
    static const std::vector<MainFileDamage> kinds = {
        {"cut short", [](const QByteArray &whole) { return whole.chopped(40); }},
        {"garbage", [](const QByteArray &) { return QByteArray("\x00\xff\xfe not json", 13); }},
        {"version 99",
         [](const QByteArray &whole) { return QByteArray(whole).replace("\"version\": 1", "\"version\": 99"); }},
        {"empty", [](const QByteArray &) { return QByteArray(); }},
    };
    return kinds;
}

// The ways a main preference file loses every book while their description files stay: deleted
// (by the user resetting the settings, or a folder in its place removed), or written again
// naming none (by a start that could not take them back). The library comes back from the
// description files as after damage.
struct MainFileLoss {
    const char *name;
    void (*lose)(const QString &path);
};

inline const std::vector<MainFileLoss> &mainFileLosses()
{
    static const std::vector<MainFileLoss> kinds = {
        {"deleted", [](const QString &path) { QFile::remove(path); }},
        {"naming no book",
         [](const QString &path) {
             writeFile(path, R"({"version": 1, "entries": {)"
                             R"("kAppFirstGuideKey": {"type": "int", "value": "1"}, )"
                             R"("kBookListKey": {"type": "stringList", "value": []}}})");
         }},
    };
    return kinds;
}

// Makes the main preference file at `path` one that names only `books` of those it named, as an
// older copy restored (or one from another machine) does beside the description files of the
// others: their entries gone from it, and so is any list of removed files; the first of `books`
// current.
inline void nameOnly(const QString &path, const QStringList &books)
{
    QJsonObject root = QJsonDocument::fromJson(readFile(path)).object();
    QJsonObject entries = root.value("entries").toObject();
    for (const QString &key : entries.keys()) {
        if (key.startsWith("kBookInfoModelPrefixKey-") && !books.contains(key.mid(24)))
            entries.remove(key);
    }
    entries.insert("kBookListKey", QJsonObject{{"type", "stringList"}, {"value", QJsonArray::fromStringList(books)}});
    entries.insert("kCurrentReadBookKey", QJsonObject{{"type", "string"}, {"value", books.value(0)}});
    root.insert("entries", entries);
    root.remove("removedFiles");
    writeFile(path, QJsonDocument(root).toJson());
}

// What a main preference file's `bytes` lack of naming each of `books` (in its book list, and
// with an entry of its description); empty when they name them all.
inline QString booksNotNamed(const QByteArray &bytes, const QStringList &books)
{
    const QJsonObject entries = QJsonDocument::fromJson(bytes).object().value("entries").toObject();
    QStringList listed;
    for (const QJsonValue &name : entries.value("kBookListKey").toObject().value("value").toArray())
        listed.append(name.toString());
    QStringList lacking;
    for (const QString &book : books) {
        if (!listed.contains(book))
            lacking.append(book + " not listed");
        if (!entries.contains("kBookInfoModelPrefixKey-" + book))
            lacking.append(book + " without its description's entry");
    }
    if (lacking.isEmpty())
        return {};
    return lacking.join(", ") + " in:\n" + QString::fromUtf8(bytes);
}

} // namespace book_test
