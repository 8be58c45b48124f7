#pragma once

// The ways the server fails a feedback report, with the toast each one shows.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace feedback_failures {

struct Case {
    const char *name;
    QJsonObject script;
    QString toast;
    // The server never answers; the request's time-out ends it.
    bool silent;
};

inline const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        {"error envelope", {{"mode", "error"}, {"error", 5}, {"msg", "x"}}, QStringLiteral("x(5)"), false},
        // The client's own reasons go to the log; the user reads the app's words.
        {"HTTP 500", {{"mode", "http500"}}, QStringLiteral("网络请求失败，请检查网络后重试(500)"), false},
        {"silence", {{"mode", "silence"}}, QStringLiteral("网络请求失败，请检查网络后重试(-1)"), true},
        // So does an answer that cannot be read, whatever is wrong with it.
        {"not JSON", {{"mode", "badjson"}}, QStringLiteral("服务器返回的数据无法读取，请稍后重试(-1)"), false},
        {"a list", {{"mode", "raw"}, {"data", QJsonArray{1}}}, QStringLiteral("服务器返回的数据无法读取，请稍后重试(-1)"),
         false},
        {"neither error nor msg", {{"mode", "raw"}, {"data", QJsonObject{}}},
         QStringLiteral("服务器返回的数据无法读取，请稍后重试(-1)"), false},
        {"error given as text", {{"mode", "textError"}}, QStringLiteral("服务器返回的数据无法读取，请稍后重试(-1)"), false},
    };
    return all;
}

inline void expectToast(const Case &c, const QString &toast)
{
    EXPECT_EQ(toast, c.toast);
}

} // namespace feedback_failures
