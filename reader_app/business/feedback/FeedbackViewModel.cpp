#include "business/feedback/FeedbackViewModel.h"

#include "base/network/RequestError.h"
#include "base/widget/ToastUtils.h"
#include "business/feedback/FeedbackRequestApi.h"
#include "business/feedback/FeedbackService.h"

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
    ToastUtils::showToast(failure);
    co_return false;
}
