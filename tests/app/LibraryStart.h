#pragma once

#include "BookTestSupport.h"

#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/VirtualTimeSource.h"

#include <QList>
#include <QString>

#include <exception>
#include <memory>

namespace book_test {

// A start of the app over the store in use and a documents folder, as far as the library goes:
// the book list and the import made and registered as the main page makes them, which names or
// removes what an import cut short left in the folder; `loaded` tells whether the list was read.
// `listeners` are registered with them; `toasts` has what the import told.
struct LibraryStart {
    explicit LibraryStart(const QString &documents, const QList<BaseChangeNotifier *> &listeners = {})
    {
        files.setToast([this](const QString &text) { toasts.append(text); });
        files.setDocumentPath(documents);
        registry->init(QList<BaseChangeNotifier *>{&chapters, &files} + listeners);
        time.runDue();
        loaded = chapters.loaded();
    }
    ~LibraryStart() { chapters.dispose(); }
    LibraryStart(const LibraryStart &) = delete;
    LibraryStart &operator=(const LibraryStart &) = delete;

    // The tree of the book's opening; null where the opening fails.
    std::shared_ptr<BookDataModel> open(const std::shared_ptr<BookInfoModel> &book)
    {
        try {
            return await(files.generateBookDataModel(book));
        } catch (const std::exception &) {
            return nullptr;
        }
    }

    VirtualTimeSource time;
    ChapterViewModel chapters;
    FileManageViewModel files;
    std::shared_ptr<BusinessDelegator> registry = BusinessDelegator::create();
    bool loaded = false;
    QStringList toasts;
};

} // namespace book_test
