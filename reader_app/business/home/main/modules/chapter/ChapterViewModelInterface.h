#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class BookInfoModel;

// The book list's services to the other view models.
class ChapterViewModelInterface {
public:
    virtual ~ChapterViewModelInterface() = default;
    // Removes the book from the list and the store and deletes the files its description
    // records; chooses no other current book and broadcasts nothing, but speech of the current
    // book ends with it. A book whose description records no files is kept; a listed book whose
    // description cannot be read goes without its files, which no readable record names.
    virtual QCoro::Task<void> deleteBook(QString name) = 0;
    // Stores the book's description (nothing for none, or for a book no longer listed); the store
    // has it when this returns.
    virtual void syncBookInfo(std::shared_ptr<BookInfoModel> bookInfo) = 0;
    // Stores the current book at most once per 32 ms; the last position of a burst is stored
    // after the interval (and on quit).
    virtual void syncCurrentBookInfoThrottle() = 0;
    // The listed book names, in the order they were added.
    virtual QStringList bookList() const = 0;
    // The list has been read from the store: what it holds in memory is the library.
    virtual bool loaded() const { return true; }
    // The record of the listed book `name` as the list holds it; none for a name not listed or a
    // description that cannot be read.
    virtual std::shared_ptr<BookInfoModel> listedBook(const QString &name) const
    {
        (void)name;
        return nullptr;
    }
    // The listed book whose description records the file at `path` (any path of that file),
    // other than the book named `except`; none when no listed book does. A book being removed is
    // no longer listed.
    virtual std::optional<QString> bookRecording(const QString &path, const QString &except = {}) const
    {
        (void)path;
        (void)except;
        return std::nullopt;
    }
};
