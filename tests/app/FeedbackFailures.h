#pragma once

// The ways the server fails a feedback report, with the toast each one shows.

#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace feedback_failures {

struct Case {
    const char *name;
    QJsonObject script;
    // Empty: any "message(500)".
    QString toast;
    // The server never answers; the request's time-out ends it.
    bool silent;
};

inline const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        {"error envelope", {{"mode", "error"}, {"error", 5}, {"msg", "x"}}, QStringLiteral("x(5)"), false},
        {"HTTP 500", {{"mode", "http500"}}, QString(), false},
        {"silence", {{"mode", "silence"}}, QStringLiteral("no answer within 5000 ms(-1)"), true},
    };
    return all;
}

inline void expectToast(const Case &c, const QString &toast)
{
    if (c.toast.isEmpty())
        EXPECT_TRUE(toast.endsWith(QStringLiteral("(500)"))) << toast.toStdString();
    else
        EXPECT_EQ(toast, c.toast);
}

} // namespace feedback_failures
