#include "business/feedback/FeedbackViewModel.h"

#include "base/network/RequestError.h"
#include "base/widget/ToastUtils.h"
#include "business/feedback/FeedbackRequestApi.h"
#include "business/feedback/FeedbackService.h"
#include "framework/core/Detached.h"
#include "framework/core/TimeSource.h"
#include "framework/utils/Console.h"

#include <QPointer>

const QList<FeedbackIssueItemModel> &FeedbackViewModel::_issueItemList()
{
    static const QList<FeedbackIssueItemModel> items = {
        {QStringLiteral("用户体验不合理"), 0}, {QStringLiteral("听书没有声音"), 1},
        {QStringLiteral("程序崩溃或卡死"), 2}, {QStringLiteral("文本展示异常"), 3},
        {QStringLiteral("其他问题"), 4},
    };
    return items;
}

FeedbackViewModel::FeedbackViewModel()
    : _issueList(_issueItemList())
{
}

void FeedbackViewModel::selectAtItemValue(int index)
{
    _selectedIndex = index;
    notifyListeners();
}

QStringList FeedbackViewModel::issueTitles() const
{
    QStringList titles;
    for (const FeedbackIssueItemModel &item : _issueList)
        titles.append(item.title);
    return titles;
}

void FeedbackViewModel::submit()
{
    if (_selectedIndex < 0 || _selectedIndex >= _issueList.size())
        return;
    FeedbackService::_uploadXLog(TimeSource::current().nowMs());
    runDetached([](QCoro::Task<bool> report) -> QCoro::Task<void> { co_await std::move(report); }(confirm()),
                QStringLiteral("[Feedback]report failed/"));
}

QCoro::Task<bool> FeedbackViewModel::confirm()
{
    if (_selectedIndex < 0 || _selectedIndex >= _issueList.size())
        co_return false;
    QPointer<FeedbackViewModel> self(this);
    QString failure;
    try {
        co_await FeedbackRequestApi::feedback(_issueList.at(_selectedIndex).title, _suggestText, _contactText);
    } catch (const RequestError &error) {
        failure = error.text();
    } catch (...) {
        failure = kFailedToast;
    }
    if (failure.isEmpty()) {
        if (self)
            FeedbackService::instance().closeAlert();
        co_return true;
    }
    Console::log(QStringLiteral("[Feedback]report failed/") + failure);
    ToastUtils::showToast(failure);
    co_return false;
}
