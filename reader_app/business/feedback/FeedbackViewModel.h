#pragma once

#include "framework/bind/BaseChangeNotifier.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct FeedbackIssueItemModel {
    QString title;
    int index = -1;
};

// The input of one feedback dialog; made with the dialog and disposed with it.
class FeedbackViewModel : public BaseChangeNotifier {
    Q_OBJECT
    Q_PROPERTY(QStringList issueTitles READ issueTitles CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)

public:
    static inline const QString kFailedToast = QStringLiteral("接口请求失败，请重试");
    static constexpr int kMaxSuggestLength = 250;
    static constexpr int kMaxContactLength = 24;

    FeedbackViewModel();

    const QList<FeedbackIssueItemModel> &issueList() const { return _issueList; }
    int selectedIndex() const { return _selectedIndex; }
    // -1 clears the choice.
    Q_INVOKABLE void selectAtItemValue(int index);
    QStringList issueTitles() const;
    // Kept on every change; a field never typed into stays none.
    Q_INVOKABLE void setSuggestText(const QString &text) { _suggestText = text; }
    Q_INVOKABLE void setContactText(const QString &text) { _contactText = text; }
    const std::optional<QString> &suggestText() const { return _suggestText; }
    const std::optional<QString> &contactText() const { return _contactText; }

    // Sends the report for the chosen issue. Success closes the dialog; a failure shows its
    // toast and keeps the dialog and its input. Answers whether the report was taken.
    QCoro::Task<bool> confirm();
    // The submit click: with an issue chosen, starts the log upload and the report side by side;
    // the dialog's fate depends on the report alone.
    Q_INVOKABLE void submit();

    static const QList<FeedbackIssueItemModel> &_issueItemList();

private:
    QList<FeedbackIssueItemModel> _issueList;
    int _selectedIndex = -1;
    std::optional<QString> _suggestText;
    std::optional<QString> _contactText;
};
