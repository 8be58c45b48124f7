#include "BackendFixture.h"

#include "base/user/UserToken.h"
#include "base/user/UserTokenInterceptor.h"
#include "base/user/UserTokenService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using namespace backend;

const QByteArray kTokenData =
    R"({"refreshToken":"RT-old","accessToken":"AT-old","refreshTime":1700000000000,"isReg":1})";

class UserTokenTest : public BackendTest {
protected:
    VirtualTimeSource time{1700000000000};
    UserTokenService &tokens() { return UserInfoService::instance().tokenService(); }

    void SetUp() override
    {
        BackendTest::SetUp();
        server.setClock(time.nowMs() / 1000);
    }
    // A real token pair from devserver; answers its refresh token.
    QString loginForReal()
    {
        testing::internal::CaptureStdout();
        login();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(tokens().token && tokens().token->refreshToken);
        return tokens().token ? tokens().token->refreshToken.value_or(QString()) : QString();
    }
    std::vector<devserver::Recorded> refreshes() { return server.requests("v1/passport/refreshToken"); }

    void storeToken(const QByteArray &json)
    {
        ASSERT_TRUE(runVoid(SecureStore::write("kUserTokenCacheKey", QString::fromUtf8(json))));
    }
};

TEST_F(UserTokenTest, TokenJsonKeepsItsKeyOrderAndRejectsWrongTypes)
{
    const UserToken token = UserToken::fromJson(QJsonDocument::fromJson(kTokenData).object());
    EXPECT_EQ(token.toJson(), kTokenData);
    EXPECT_EQ(UserToken{}.toJson(), R"({"refreshToken":null,"accessToken":null,"refreshTime":null,"isReg":null})");
    EXPECT_THROW(UserToken::fromJson(QJsonObject{{"refreshTime", "soon"}}), RequestError);
    EXPECT_THROW(UserToken::fromJson(QJsonObject{{"accessToken", 5}}), RequestError);
}

TEST_F(UserTokenTest, TheCacheIsLoadedIntoTheAuthorizationHeaderAndNeverWrittenInTheClear)
{
    struct Row {
        const char *name;
        std::optional<QByteArray> cached;
        bool ok;
        bool hasToken;
    } rows[] = {
        {"nothing cached", std::nullopt, true, false},
        {"a list", QByteArray("[1]"), true, false},
        {"garbled", QByteArray("{nope"), false, false},
        {"a token", kTokenData, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        UserInfoService::resetForTests();
        RequestAuthUtil::instance().updateAuthorization(std::nullopt);
        runVoid(SecureStore::remove("kUserTokenCacheKey"));
        if (row.cached)
            storeToken(*row.cached);
        testing::internal::CaptureStdout();
        EXPECT_EQ(runVoid(tokens().setup()), row.ok);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(tokens().token.has_value(), row.hasToken);
        EXPECT_EQ(RequestAuthUtil::instance().hasAuthorization(), row.hasToken);
    }

    testing::internal::CaptureStdout();
    UserToken fresh = UserToken::fromJson(QJsonDocument::fromJson(kTokenData).object());
    fresh.accessToken = "AT-new";
    tokens().updateToken(fresh);
    QCoreApplication::processEvents();
    testing::internal::GetCapturedStdout();
    Preferences::instance().flush();
    QFile preferences(Preferences::instance().filePath());
    if (preferences.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(preferences.readAll().contains("AT-new")) << "the token is not a preference";
    }
    EXPECT_EQ(QFile::permissions(SecureStore::filePath()) & 0x0077, 0) << "owner only";
    const auto stored = run(SecureStore::read("kUserTokenCacheKey"));
    ASSERT_TRUE(stored && *stored);
    EXPECT_TRUE((*stored)->contains("AT-new"));
}

TEST_F(UserTokenTest, RefreshIsDueOnlyStrictlyAfterTheRefreshTime)
{
    struct Row {
        const char *name;
        std::optional<qint64> refreshTime;
        int requests;
    } rows[] = {
        {"no refresh time", std::nullopt, 0},
        {"equal to now", 1700000000000, 0},
        {"one ms before now", 1699999999999, 1},
    };
    const QString refreshToken = loginForReal();
    ASSERT_FALSE(refreshToken.isEmpty());
    const auto accessToken = tokens().token->accessToken;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(server.control("DELETE", "requests"));
        UserToken token;
        token.refreshToken = refreshToken;
        token.accessToken = accessToken;
        token.refreshTime = row.refreshTime;
        tokens().token = token;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(runVoid(tokens().checkAndRefresh()));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(int(refreshes().size()), row.requests);
        EXPECT_EQ(log.find("[User]check refresh token") != std::string::npos, row.refreshTime.has_value());
        if (row.requests) {
            ASSERT_TRUE(tokens().token->accessToken);
            EXPECT_NE(tokens().token->accessToken, accessToken) << "devserver's new pair";
            EXPECT_NE(tokens().token->refreshToken, refreshToken);
            // devserver accepts only the refresh token it issued; the field order is checked
            // in RequestStandInTest.
            EXPECT_EQ(refreshes().front().error(), 0);
            EXPECT_EQ(refreshes().front().field("bizType"), "31");
        }
    }
}

TEST_F(UserTokenTest, InterceptorCodeTableAndSingleFlightRefresh)
{
    const QString refreshToken = loginForReal();
    ASSERT_FALSE(refreshToken.isEmpty());
    ASSERT_TRUE(runVoid(tokens().setup()));
    int expired = 0;
    tokens().onTokenExpired = [&] { ++expired; };
    UserToken token;
    token.refreshToken = refreshToken;
    tokens().token = token;

    // The first refresh is never answered, so several answers arrive while it is outstanding.
    ASSERT_TRUE(server.script("v1/passport/refreshToken", {{"mode", "silence"}}));

    UserTokenInterceptor interceptor(UserInfoService::instance().tokenService().weak_from_this());
    struct Row {
        QJsonValue body;
        int refreshes; // refresh requests sent so far
        int expired;
    } rows[] = {
        {QJsonObject{{"error", 0}}, 0, 0},
        {QJsonObject{{"error", 1407010006}}, 0, 0},
        {QJsonObject{{"error", "oops"}}, 0, 0},
        {QJsonValue("text"), 0, 0},
        {QJsonArray{1407010004}, 0, 0},
        {QJsonObject{{"error", 1407010005}}, 0, 1},
        {QJsonObject{{"error", "1407010007"}}, 0, 2},
        {QJsonObject{{"error", 1407010009}}, 0, 3},
        {QJsonObject{{"error", 1407010010}}, 0, 4},
        {QJsonObject{{"error", 1407010004}}, 1, 4},
        {QJsonObject{{"error", "1407010008"}}, 1, 4},
        {QJsonObject{{"error", 1407010004}}, 1, 4},
    };
    testing::internal::CaptureStdout();
    for (const Row &row : rows) {
        SCOPED_TRACE(QJsonDocument(QJsonArray{row.body}).toJson().toStdString());
        interceptor.onResponse(row.body);
        if (row.refreshes) {
            ASSERT_TRUE(test_support::spinUntil([&] { return !refreshes().empty(); }));
        }
        EXPECT_EQ(int(refreshes().size()), row.refreshes);
        EXPECT_EQ(expired, row.expired);
    }
    EXPECT_TRUE(tokens().isRefreshing);
    // The outstanding refresh times out; the old token stays, and a new code starts a new one.
    time.advance(Request::kTimeoutMs);
    ASSERT_TRUE(test_support::spinUntil([&] { return !tokens().isRefreshing; }));
    EXPECT_EQ(tokens().token->refreshToken, refreshToken);
    interceptor.onResponse(QJsonObject{{"error", 1407010004}});
    ASSERT_TRUE(test_support::spinUntil([&] { return tokens().token->refreshToken != refreshToken; }));
    ASSERT_EQ(refreshes().size(), 2u);
    EXPECT_FALSE(refreshes()[0].answered()) << "the silent one";
    EXPECT_EQ(refreshes()[1].error(), 0);
    EXPECT_TRUE(tokens().token->accessToken) << "devserver's new pair";

    // Without a refresh token nothing is sent.
    tokens().clear();
    interceptor.onResponse(QJsonObject{{"error", 1407010004}});
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes().size(), 2u);
    testing::internal::GetCapturedStdout();
}

} // namespace
