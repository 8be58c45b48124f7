#pragma once

#include <QString>

#include <memory>
#include <optional>

class BookInfoModel;

// Opens the filter dialog for one book, optionally with a preset text.
class ITextFilterInterface {
public:
    virtual ~ITextFilterInterface() = default;
    virtual void showTextFilterAlert(std::shared_ptr<BookInfoModel> bookInfo,
                                     std::optional<QString> text = std::nullopt) = 0;
};
