#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Sends a feedback report to the application server.
class FeedbackRequestApi {
public:
    static constexpr int kType = 999;

    // "[issue]suggestion"; no "contact" key while the contact field was never touched.
    // Throws the request's error unchanged.
    static QCoro::Task<void> feedback(QString issueTitle, std::optional<QString> suggestText,
                                      std::optional<QString> contactText);
    static QString content(const QString &issueTitle, const std::optional<QString> &suggestText);
};
