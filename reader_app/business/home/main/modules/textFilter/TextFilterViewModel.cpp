#include "business/home/main/modules/textFilter/TextFilterViewModel.h"

#include "base/widget/DialogHandle.h"
#include "base/widget/ToastUtils.h"
#include "base/widget/WidgetLoader.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/BookText.h"
#include "business/home/main/modules/chapter/ChapterViewModelInterface.h"
#include "business/home/main/modules/textFilter/ITextFilterEvent.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/BasePageState.h"
#include "framework/core/GlobalContext.h"
#include "framework/utils/Console.h"

#include <QQuickItem>

TextFilterViewModel::TextFilterViewModel()
    : _toast([](const QString &text) { showToast(text); })
{
}

TextFilterViewModel::~TextFilterViewModel()
{
    if (_dialog)
        _dialog->close();
}

void TextFilterViewModel::setToast(Toast toast)
{
    _toast = std::move(toast);
}

QStringList TextFilterViewModel::filterContents() const
{
    QStringList contents;
    for (const FilterTextModel &filter : _filterTextList)
        contents.append(filter.content.value_or(QString()));
    return contents;
}

void TextFilterViewModel::showTextFilterAlert(std::shared_ptr<BookInfoModel> bookInfo,
                                              std::optional<QString> text)
{
    _bookInfo = std::move(bookInfo);
    _presetText = std::move(text);
    _initData();
    if (_dialog)
        _dialog->close();
    _dialog = WidgetLoader::openDialog(
        QStringLiteral("../../business/home/main/modules/textFilter/TextFilterWidget.qml"), this,
        new DialogHandle([](const QVariant &) {}), QStringLiteral("[TextFilterViewModel]"));
}

void TextFilterViewModel::_initData()
{
    _inputText = _presetText;
    _filterTextList = _bookInfo && _bookInfo->filterTextList ? *_bookInfo->filterTextList
                                                             : QList<FilterTextModel>();
    notifyListeners();
}

void TextFilterViewModel::onInputChanged(const QString &text)
{
    _inputText = text;
    _presetText = text;
}

void TextFilterViewModel::saveFilterText()
{
    if (!_inputText || BookText::trimmed(*_inputText).isEmpty())
        return;
    if (_inputText->size() < 2) {
        _toastText(QStringLiteral("不得少于两个字符"));
        return;
    }
    // Kept exactly as typed: leading spaces are part of what is cut out.
    _filterTextList.append(FilterTextModel{*_inputText, _isRegular});
    _storeAndAnnounce();
    _toastText(QStringLiteral("添加成功"));
    _inputText.reset();
    _presetText.reset();
    if (_isRegular)
        updateRegularStatus();
    closeDialog();
    notifyListeners();
}

void TextFilterViewModel::deleteFilterText(int index)
{
    if (index < 0 || index >= _filterTextList.size())
        return;
    _filterTextList.removeAt(index);
    _storeAndAnnounce();
    notifyListeners();
}

void TextFilterViewModel::updateRegularStatus()
{
    _isRegular = !_isRegular;
    notifyListeners();
}

void TextFilterViewModel::closeDialog()
{
    if (_dialog)
        _dialog->close();
}

void TextFilterViewModel::_storeAndAnnounce()
{
    if (_bookInfo)
        _bookInfo->filterTextList = _filterTextList;
    BusinessDelegator *bus = delegator();
    if (!bus)
        return;
    if (auto *chapters = bus->dispatchInterface<ChapterViewModelInterface>())
        chapters->syncBookInfo(_bookInfo);
    for (ITextFilterEvent *member : bus->dispatchEvent<ITextFilterEvent>())
        member->textFilterUpdate();
}

void TextFilterViewModel::_toastText(const QString &text)
{
    if (_toast)
        _toast(text);
}
