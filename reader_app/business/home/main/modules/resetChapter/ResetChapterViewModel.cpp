/*
 * Runs the chapter re-division dialog. showResetChapterAlert opens the dialog and loads the book
 * into it after a short delay through initData. The dialog then edits the current rule and the
 * text through the Q_INVOKABLE methods. confirm starts the resetChapter coroutine, which parses
 * the text again with the chosen rule, announces the result to FileManageEvent listeners and tells
 * the reader data whether the division began, failed or was replaced. _running keeps a second
 * confirmation out while one runs.
 */
#include "business/home/main/modules/resetChapter/ResetChapterViewModel.h"

#include "base/widget/DialogHandle.h"
#include "base/widget/ToastUtils.h"
#include "base/widget/WidgetLoader.h"
#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookFiles.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/modules/fileManage/BookRedivision.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/fileManage/FileManageInterface.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "business/home/main/modules/resetChapter/ResetChapter.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/BasePageState.h"
#include "framework/core/Detached.h"
#include "framework/core/GlobalContext.h"
#include "framework/utils/Console.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>

#include <exception>

const QString ResetChapterViewModel::kDefaultRuleName = QStringLiteral("默认规则");
const QString ResetChapterViewModel::kCustomRuleName = QStringLiteral("自定义规则");
const QString ResetChapterViewModel::kDefaultRuleExample =
    QStringLiteral("示例: \n第18章 三体、墨子、烈焰\n第十八回 三体、墨子、烈焰\n十八卷 三体、墨子、烈焰\n...");
// Used only by copyExample; it is never applied as a rule here.
const QString ResetChapterViewModel::kExampleExpression = QStringLiteral(
    "^([ \t]*)(第{0,1})([序零〇一二两三四五六七八九十百千万a-zA-Z0-9]{1,7})[章节卷集部篇回言]([ \t]+).{0,30}");

ResetChapterViewModel::ResetChapterViewModel()
{
    // The custom rule must stay the last entry: initData and resetChapter write into
    // _regexList.last().
    _regexList = {ChapterRegexModel{kDefaultRuleName, std::nullopt, kDefaultRuleExample},
                  ChapterRegexModel{kCustomRuleName, QString(), std::nullopt}};
    // Every close path goes through this signal, so close() also shuts the dialog.
    connect(this, &ResetChapterViewModel::closeRequested, this, [this] {
        if (_dialog)
            _dialog->close();
    });
}

ResetChapterViewModel::~ResetChapterViewModel()
{
    if (_dialog)
        _dialog->close();
}

void ResetChapterViewModel::showResetChapterAlert(std::shared_ptr<BookInfoModel> bookInfo)
{
    // A dialog still open from an earlier call is closed before a new one is opened.
    if (_dialog)
        _dialog->close();
    QPointer<ResetChapterViewModel> self(this);
    auto *handle = new DialogHandle([](const QVariant &) {}, [self] {
        // A dialog closed before its state arrived must not load it afterwards.
        if (self)
            self->_openDelay.stop();
    });
    _dialog = WidgetLoader::openDialog(
        QStringLiteral("../../business/home/main/modules/resetChapter/ResetChapterWidget.qml"), this,
        handle, QStringLiteral("[ResetChapterViewModel]"));
    // If the dialog could not be opened, no state is loaded.
    if (!_dialog)
        return;
    // The book is moved into the timer callback; initData runs only if the delay is not stopped by
    // the dialog's close callback.
    _openDelay.start(kOpenDelayMs, [this, bookInfo = std::move(bookInfo)] { initData(bookInfo); });
}

void ResetChapterViewModel::initData(std::shared_ptr<BookInfoModel> bookInfo)
{
    _bookInfo = std::move(bookInfo);
    // The book's stored rule is used, or the default rule when there is no book or no stored rule.
    updateCurrentRegex(_bookInfo && _bookInfo->chapterRegex ? *_bookInfo->chapterRegex : _regexList.first());
    // The custom slot takes the book's own custom rule, or a blank custom rule, so one book's
    // expression is not offered for the next.
    _regexList.last() = _bookInfo && _bookInfo->customChapterRegex
        ? *_bookInfo->customChapterRegex
        : ChapterRegexModel{kCustomRuleName, std::nullopt, std::nullopt};
    _animationStatus = false;
    _showStatus = false;
    notifyListeners();
}

void ResetChapterViewModel::updateCurrentRegex(const ChapterRegexModel &rule)
{
    _currentRegex = rule;
    // A custom rule puts its expression into the edit field; any other rule shows its example. A
    // missing value gives an empty string.
    _text = (rule.name == kCustomRuleName ? rule.regex : rule.example).value_or(QString());
    notifyListeners();
}

void ResetChapterViewModel::selectRegex(int index)
{
    // An index out of range is ignored.
    if (index >= 0 && index < _regexList.size())
        updateCurrentRegex(_regexList.at(index));
}

QStringList ResetChapterViewModel::regexNames() const
{
    QStringList names;
    for (const ChapterRegexModel &rule : _regexList)
        names.append(rule.name.value_or(QString()));
    return names;
}

void ResetChapterViewModel::setText(const QString &text)
{
    // Equal text sends no change notification.
    if (_text == text)
        return;
    _text = text;
    notifyListeners();
}

void ResetChapterViewModel::updateAnimationStatus()
{
    // Turning the animation on also sets the panel shown; turning it off leaves showStatus to
    // updateShowStatus.
    _animationStatus = !_animationStatus;
    if (_animationStatus)
        _showStatus = true;
    notifyListeners();
}

void ResetChapterViewModel::updateShowStatus()
{
    _showStatus = !_showStatus;
    notifyListeners();
}

void ResetChapterViewModel::updateExampleAnimationStatus()
{
    _exampleAnimationStatus = !_exampleAnimationStatus;
    if (_exampleAnimationStatus)
        _regexExampleShowStatus = true;
    notifyListeners();
}

void ResetChapterViewModel::updateRegexExzmpleShowStatus()
{
    _regexExampleShowStatus = !_regexExampleShowStatus;
    notifyListeners();
}

QCoro::Task<void> ResetChapterViewModel::resetChapter()
{
    // Needs a loaded book with at least one local path and a chosen rule; it also returns while a
    // division runs.
    if (_running || !_bookInfo || !_bookInfo->localPathList || _bookInfo->localPathList->isEmpty() || !_currentRegex)
        co_return;
    if (!_mayWriteText(*_bookInfo)) {
        showToast(QStringLiteral("章节划分失败"));
        co_return;
    }
    _running = true;
    notifyListeners();
    QPointer<ResetChapterViewModel> self(this);
    // old, divided, copy, selected and keptCustom are captured before the first suspension, so
    // later changes to the view model's members do not alter this run.
    std::shared_ptr<BookInfoModel> old = _bookInfo;
    const std::weak_ptr<BookInfoModel> divided = old;
    const QString copy = old->localPathList->first();
    ChapterRegexModel selected = *_currentRegex;
    std::optional<ChapterRegexModel> keptCustom = old->customChapterRegex;
    // The book's tree goes before the new division is made, which would otherwise be held beside
    // it; it comes back when no new division replaces it.
    if (BusinessDelegator *d = delegator())
        if (auto *readerData = d->dispatchInterface<ReaderDataInterface>())
            readerData->bookDivisionBegin(old);
    bool replaced = false;
    try {
        // For the custom rule the edited text becomes the expression. It is stored in the list's
        // custom slot and on the new record, and is tracked under the custom name or else the
        // plain name.
        if (selected.name == kCustomRuleName) {
            selected.regex = _text;
            _regexList.last() = selected;
            keptCustom = selected;
            ResetChapter::evtkClickOwnerRegexpInApp(_text, old->customName ? old->customName : old->name);
        }
        BusinessDelegator *bus = delegator();
        const FileManageInterface *files = bus ? bus->dispatchInterface<FileManageInterface>() : nullptr;
        // Without a file manager the copy counts as not owned.
        QCoro::Task<std::shared_ptr<BookInfoModel>> parse = BookInfoParser::generateBookInfo(
            copy, selected.regex, files && files->ownsCopy(*old));
        std::shared_ptr<BookInfoModel> result = co_await std::move(parse);
        // If the view model was destroyed while parsing, nothing more is touched.
        if (!self)
            co_return;
        if (result) {
            // The book keeps the name it is listed under (an EPUB's "(2)" included): a parse
            // gives back the plain title, which may be another book's.
            if (old->name)
                result->name = old->name;
            result->chapterRegex = selected;
            result->customChapterRegex = keptCustom;
            result->filterTextList = old->filterTextList;
            result->customName = old->customName;
            // The record divided is replaced: held here it would keep its chapters and their
            // text alive beside the new ones while the new tree is built.
            if (_bookInfo == old)
                _bookInfo.reset();
            old.reset();
        }
        // Listeners receive the result even when it is null.
        if (BusinessDelegator *d = delegator())
            for (FileManageEvent *listener : d->dispatchEvent<FileManageEvent>())
                listener->convertBookFinished(result);
        replaced = result != nullptr;
        _running = false;
        // On success _running is already false, so the block below sends no second notification.
        close();
    } catch (const BookError &e) {
        // A non-empty error map supplies the message. A decoding error gets a reason naming the
        // file, and anything else gets the generic failure text.
        const QVariantMap map = e.errorMap();
        if (!map.isEmpty())
            showToast(map.value(QStringLiteral("message")).toString());
        else if (e.kind() == BookError::Kind::decoding)
            // Neither UTF-8 nor GBK: which file, and from where.
            showToast(QStringLiteral("章节划分失败: ") + BookRedivision::reason(e, copy));
        else
            showToast(QStringLiteral("章节划分失败"));
    } catch (const std::exception &) {
        showToast(QStringLiteral("章节划分失败"));
    }
    // Reached on a null result or an exception. old was not reset then, so lock() still yields the
    // record and the reader can take back its tree.
    if (self && !replaced)
        if (BusinessDelegator *d = delegator())
            if (auto *readerData = d->dispatchInterface<ReaderDataInterface>())
                readerData->bookDivisionFailed(divided.lock());
    // Clears the flag after an exception, which skips the assignment in the try block.
    if (self && _running) {
        _running = false;
        notifyListeners();
    }
}

bool ResetChapterViewModel::_mayWriteText(const BookInfoModel &book) const
{
    BusinessDelegator *d = delegator();
    auto *files = d ? d->dispatchInterface<FileManageInterface>() : nullptr;
    // With no file manager, no documents folder is passed.
    if (BookFiles::mayWriteText(*book.localPathList, files ? files->documentPath() : std::nullopt))
        return true;
    Console::log(QStringLiteral("[ResetChapter] not divided: the text of ") + book.localPathList->first()
                 + QStringLiteral(" is not the book's own file in the documents folder"));
    return false;
}

void ResetChapterViewModel::confirm()
{
    // Failures that escape the coroutine are logged with this prefix.
    runDetached(resetChapter(), QStringLiteral("[ResetChapter] reset failed: "));
}

void ResetChapterViewModel::close()
{
    // Resets both panel flags before the dialog is closed through closeRequested.
    _animationStatus = false;
    _showStatus = false;
    emit closeRequested();
    notifyListeners();
}

void ResetChapterViewModel::copyExample()
{
    // With no clipboard nothing is copied, but the toast is still shown.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(kExampleExpression);
    showToast(QStringLiteral("已复制"));
}
