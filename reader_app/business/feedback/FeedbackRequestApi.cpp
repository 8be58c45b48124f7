#include "business/feedback/FeedbackRequestApi.h"

#include "base/network/Request.h"

QString FeedbackRequestApi::content(const QString &issueTitle, const std::optional<QString> &suggestText)
{
    // The "[Windows-PC]" prefix tells support a report came from Windows; this build sends none.
    return QLatin1Char('[') + issueTitle + QLatin1Char(']') + suggestText.value_or(QString());
}

QCoro::Task<void> FeedbackRequestApi::feedback(QString issueTitle, std::optional<QString> suggestText,
                                               std::optional<QString> contactText)
{
    RequestParams params{{QStringLiteral("type"), kType},
                         {QStringLiteral("content"), content(issueTitle, suggestText)}};
    if (contactText)
        params.append({QStringLiteral("contact"), *contactText});
    co_await Request::post(std::move(params), QStringLiteral("v3/feedback/add"));
}
