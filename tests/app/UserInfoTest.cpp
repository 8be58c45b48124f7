#include "BackendFixture.h"

#include "base/user/UserInfoEventListener.h"
#include "base/user/UserToken.h"
#include "base/user/UserTokenService.h"
#include "business/home/main/modules/userInfo/UserInfoViewModel.h"

#include <QJsonDocument>

namespace {

using namespace backend;

class RecordingListener : public UserInfoEventListener {
public:
    std::vector<std::string> events;
    void onUserDidLogin() override { events.push_back("login"); }
    void onUserDidLogout() override { events.push_back("logout"); }
    void onUserInfoDidRefresh() override { events.push_back("refresh"); }
};

// Against devserver's accounts: captcha codes as it printed them, its tokens and user records.
class UserInfoTest : public BackendTest {
protected:
    VirtualTimeSource time{1700000000000};
    RecordingListener listener;

    void SetUp() override
    {
        BackendTest::SetUp();
        server.setClock(time.nowMs() / 1000);
        UserInfoService::instance().bizType = 31;
        UserInfoService::instance().addListener(&listener);
    }
    void TearDown() override
    {
        UserInfoService::instance().removeListener(&listener);
        BackendTest::TearDown();
    }
    UserInfoService &service() { return UserInfoService::instance(); }
    void failNext(const QString &path) { ASSERT_TRUE(server.script(path, {{"mode", "http500"}})); }
};

TEST_F(UserInfoTest, LoginRestoreAndLogoutWithoutATokenInTheLog)
{
    const QString phone = "13800000000";
    testing::internal::CaptureStdout();
    std::optional<RequestError> error;
    EXPECT_FALSE(runVoid(service().loginByCaptcha(phone, "123456"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->map(), (QVariantMap{{"code", -1}, {"message", "captcha codeToken 为空"}}));
    EXPECT_TRUE(server.requests().empty());

    const qsizetype mark = server.outputMark();
    ASSERT_TRUE(runVoid(service().fetchCaptcha(phone)));
    ASSERT_TRUE(service().codeToken);
    const QString codeToken = *service().codeToken;
    const devserver::Recorded captcha = server.requests().back();
    EXPECT_EQ(captcha.fields(), (QJsonObject{{"bizType", "31"}, {"phone", phone}, {"areaCode", "86"}, {"verType", "v3"}}));
    EXPECT_EQ(captcha.error(), 0);
    const QString code = server.captcha(phone, mark);
    ASSERT_EQ(code.size(), 6);
    const QString wrong = code == "000000" ? "111111" : "000000";
    error.reset();
    EXPECT_FALSE(runVoid(service().loginByCaptcha(phone, wrong), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "验证码错误");
    EXPECT_FALSE(service().isLogin);

    ASSERT_TRUE(runVoid(service().loginByCaptcha(phone, code)));
    EXPECT_TRUE(service().isLogin);
    EXPECT_TRUE(service().isRegister()) << "a new phone registers";
    ASSERT_TRUE(service().userInfo);
    ASSERT_TRUE(service().userInfo->uid && !service().userInfo->uid->isEmpty());
    const QString accessToken = service().tokenService().token->accessToken.value_or("");
    const QString refreshToken = service().tokenService().token->refreshToken.value_or("");
    ASSERT_FALSE(accessToken.isEmpty());
    ASSERT_FALSE(refreshToken.isEmpty());
    EXPECT_EQ(listener.events, (std::vector<std::string>{"login"}));
    const devserver::Recorded info = server.requests().back();
    EXPECT_EQ(info.path(), "v1/userinfo");
    EXPECT_EQ(info.error(), 0) << "devserver accepted the access token it issued";
    EXPECT_TRUE(info.header("authorization").value_or("").startsWith("access#"));
    EXPECT_EQ(Preferences::instance().getString("kUserInfoCacheKey"),
              QStringLiteral(R"({"nickname":"听友0000","uid":"%1","phone":"13800000000","avatar":"%2avatars/aiqi.png"})")
                  .arg(*service().userInfo->uid, server.baseUrl()))
        << "uid kept as text";

    // The next start restores the login from the caches and announces only a refresh.
    UserInfoService::instance().removeListener(&listener);
    UserInfoService::resetForTests();
    RequestAuthUtil::instance().updateAuthorization(std::nullopt);
    Request::resetForTests();
    listener.events.clear();
    service().bizType = 31;
    service().addListener(&listener);
    failNext("v1/userinfo");
    EXPECT_FALSE(runVoid(service().setup()));
    EXPECT_TRUE(service().isLogin);
    ASSERT_TRUE(service().userInfo) << "the cached information stays";
    EXPECT_EQ(service().userInfo->nickname, "听友0000");
    EXPECT_TRUE(listener.events.empty());
    ASSERT_TRUE(runVoid(service().fetchUserInfo()));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"refresh"}));
    EXPECT_EQ(server.requests().back().error(), 0) << "the restored token still works";

    // A failed logout request still signs out here, and then fails.
    failNext("v1/passport/logout");
    EXPECT_FALSE(runVoid(service().logout()));
    const devserver::Recorded logout = server.requests().back();
    EXPECT_EQ(logout.path(), "v1/passport/logout");
    EXPECT_TRUE(logout.field("refreshToken").startsWith("refresh#")) << "the refresh token devserver issued";
    EXPECT_FALSE(service().isLogin);
    EXPECT_FALSE(service().userInfo);
    EXPECT_FALSE(RequestAuthUtil::instance().hasAuthorization());
    EXPECT_FALSE(Preferences::instance().contains("kUserInfoCacheKey"));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"refresh", "logout"}));
    const std::size_t sent = server.requests().size();
    EXPECT_TRUE(runVoid(service().logout())) << "without a token: no request";
    EXPECT_EQ(server.requests().size(), sent);

    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[User]login request succeed"), std::string::npos);
    for (const QString &secret : {codeToken, refreshToken, accessToken})
        EXPECT_EQ(log.find(secret.toStdString()), std::string::npos) << "a token in the log";
}

TEST_F(UserInfoTest, LoginRefreshAndLogoutEndTheTokensAtTheServer)
{
    testing::internal::CaptureStdout();
    login("13800000001");
    UserTokenService &tokens = service().tokenService();
    const QString first = tokens.token->accessToken.value_or("");
    ASSERT_TRUE(runVoid(tokens.refresh()));
    EXPECT_NE(tokens.token->accessToken.value_or(""), first);
    ASSERT_TRUE(runVoid(service().fetchUserInfo()));
    EXPECT_EQ(server.requests().back().error(), 0) << "the new access token works";
    // The replaced one does not; devserver says so with its code for an unknown token.
    RequestAuthUtil::instance().updateAuthorization(first);
    EXPECT_FALSE(runVoid(service().fetchUserInfo()));
    EXPECT_EQ(server.requests("v1/userinfo").back().error(), 1407010008);

    const QString refreshToken = tokens.token->refreshToken.value_or("");
    ASSERT_TRUE(runVoid(service().logout()));
    EXPECT_EQ(server.requests("v1/passport/logout").back().error(), 0);
    // After the logout devserver no longer knows the refresh token.
    UserToken stale;
    stale.refreshToken = refreshToken;
    tokens.token = stale;
    runVoid(tokens.refresh());
    EXPECT_EQ(server.requests("v1/passport/refreshToken").back().error(), 1407010007);
    const std::string log = testing::internal::GetCapturedStdout();
    for (const QString &secret : {first, refreshToken})
        EXPECT_EQ(log.find(secret.toStdString()), std::string::npos) << "a token in the log";
}

TEST_F(UserInfoTest, CaptchaAndUserInformationFailures)
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runVoid(service().fetchCaptcha("10001")));
    // A success envelope without a code token.
    ASSERT_TRUE(server.script("v2/passport/captchaSend", {{"mode", "error"}, {"error", 0}, {"msg", "success"}}));
    std::optional<RequestError> error;
    EXPECT_FALSE(runVoid(service().fetchCaptcha("10001"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->map(), (QVariantMap{{"code", -1}, {"message", "验证码获取失败"}}));
    EXPECT_FALSE(service().codeToken) << "a failed captcha request forgets the earlier one";

    // A failed information request right after the login undoes it.
    const qsizetype mark = server.outputMark();
    ASSERT_TRUE(runVoid(service().fetchCaptcha("10001")));
    failNext("v1/userinfo");
    EXPECT_FALSE(runVoid(service().loginByCaptcha("10001", server.captcha("10001", mark))));
    EXPECT_EQ(server.requests("v1/passport/captchaLogin").back().error(), 0) << "the login itself succeeded";
    EXPECT_FALSE(service().isLogin);
    EXPECT_FALSE(service().tokenService().token);
    EXPECT_FALSE(RequestAuthUtil::instance().hasAuthorization());
    EXPECT_TRUE(listener.events.empty());
    testing::internal::GetCapturedStdout();
}

TEST_F(UserInfoTest, TheViewModelFollowsTheServiceAndListenersAreCalledOnce)
{
    testing::internal::CaptureStdout();
    service().addListener(&listener);
    service().removeListener(nullptr);
    auto *viewModel = new UserInfoViewModel();
    int notified = 0;
    viewModel->addListener([&] { ++notified; });
    const qsizetype mark = server.outputMark();
    ASSERT_TRUE(runVoid(service().fetchCaptcha("10002")));
    ASSERT_TRUE(runVoid(service().loginByCaptcha("10002", server.captcha("10002", mark))));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"login"}));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(viewModel->phone(), "10002");
    delete viewModel;
    // A view model that is gone is no longer told.
    EXPECT_TRUE(runVoid(service().logout()));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"login", "logout"}));
    testing::internal::GetCapturedStdout();
}

TEST(UserInfoModelTest, UidBecomesTextAndOtherFieldsMustBeTexts)
{
    EXPECT_EQ(UserInfo::fromJson(QJsonObject{{"uid", 12345}}).uid, "12345");
    EXPECT_EQ(UserInfo::fromJson(QJsonObject{{"uid", true}}).uid, "1");
    EXPECT_EQ(UserInfo::fromJson(QJsonObject{{"uid", "u"}}).uid, "u");
    EXPECT_THROW(UserInfo::fromJson(QJsonObject{{"phone", 1}}), RequestError);
}

} // namespace
