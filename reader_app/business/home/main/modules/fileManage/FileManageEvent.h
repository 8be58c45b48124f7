#pragma once

#include <memory>

class BookInfoModel;

// Broadcast around every import (and every re-division) through the page's registry.
class FileManageEvent {
public:
    virtual ~FileManageEvent() = default;
    // An import passed its checks and starts copying and parsing.
    virtual void convertBookBegin() {}
    // An import or re-division ended; null when it produced no book. Sent exactly once after
    // each `convertBookBegin`, also when the parse failed.
    virtual void convertBookFinished(std::shared_ptr<BookInfoModel> bookInfo) { (void)bookInfo; }
    // A book `convertBookFinished` announced whose files could not take their names: it is no
    // book after all. Its record goes; its files are the import's to remove, never the listener's.
    virtual void convertBookWithdrawn(std::shared_ptr<BookInfoModel> bookInfo) { (void)bookInfo; }
};
