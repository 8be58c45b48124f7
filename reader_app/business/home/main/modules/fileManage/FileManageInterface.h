#pragma once

#include "business/home/main/welcome/WelcomeImportInterface.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class BookDataModel;
class BookInfoModel;

// The file import's services to the other view models. Extends the welcome page's import button
// so both reach one implementation.
class FileManageInterface : public WelcomeImportInterface {
public:
    // Where an import was started from: the welcome page (kSourceWelcome), the chapter panel,
    // the speech button.
    static constexpr int kSourceChapter = 1;
    static constexpr int kSourceSpeech = 2;

    // Completes when the dialog has closed and the imports have started, not when they end.
    virtual QCoro::Task<void> importFileWithSelectorAsync(int source) = 0;
    // Imports the paths as if picked in the dialog; one run each, none awaited.
    virtual void importLocalFile(const QStringList &paths) = 0;
    // Deletes a book's files, given as its description records them: only its own in the
    // documents folder and none another listed book records (BookFiles::own), those that exist,
    // an EPUB's text before its copy; throws on the first failure. A toast names every file that
    // stays, and why.
    virtual QCoro::Task<void> deleteFile(QStringList paths) = 0;
    // Names or removes what killed imports left in the documents folder (BookImport::removeLeftovers),
    // by the records stored now: at start, and again once the book list has taken its books back
    // from their files.
    virtual void removeImportLeftovers() = 0;
    // Where books are stored; null until it is known.
    virtual std::optional<QString> documentPath() const = 0;
    // Whether the book's copy is its own in the documents folder (BookFiles::own, no other
    // listed book recording it): one the app may store anew in the form an import stores.
    virtual bool ownsCopy(const BookInfoModel &book) const
    {
        (void)book;
        return false;
    }
    // What `generateBookDataModel` throws when the book cannot be opened and the user is told why
    // in words of its own (the toast's text); any other failure is told with the book's name and
    // the failure's message.
    class OpeningFailed : public std::runtime_error {
    public:
        OpeningFailed(const QString &why, QString toast)
            : std::runtime_error(why.toStdString()), _toast(std::move(toast))
        {
        }
        const QString &toast() const { return _toast; }

    private:
        QString _toast;
    };

    // The book's text tree for the reader; null without files or text. A book whose files
    // changed since its division was made is divided again first (its chapters replaced in the
    // record, its place kept as far as the new division has it).
    virtual QCoro::Task<std::shared_ptr<BookDataModel>>
    generateBookDataModel(std::shared_ptr<BookInfoModel> bookInfo) = 0;
    // The source of the latest `importFileWithSelector`; null before the first.
    virtual std::optional<int> importSource() const = 0;
};
