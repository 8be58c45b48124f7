/*
 * Drives the login flow against a devserver backend on virtual time. Some cases check
 * LoginViewModel on its own, others the dialog and banner as rendered in a WidgetViewHost. SetUp
 * syncs the server clock with the virtual clock, registers the QML types, loads the host and
 * publishes its state to GlobalContext and AlertUtils so dialogs open on its overlay; TearDown
 * undoes this in reverse order. signIns reads back tracked sign-in events and logHolds searches
 * captured logs, so tests can check that attempts are counted and that no phone, code or token is
 * logged. UrlCatcher records opened links instead of passing them to the desktop.
 */
#include "BackendFixture.h"
#include "Screenshots.h"
#include "WidgetViewHost.h"

#include "base/track/EventTrackService.h"
#include "base/widget/AlertUtils.h"
#include "base/widget/ToastUtils.h"
#include "business/userCenter/UserCenterQmlTypes.h"
#include "business/userCenter/banner/BannerType.h"
#include "business/userCenter/banner/BannerViewModel.h"
#include "business/userCenter/login/LoginBusinessService.h"
#include "business/userCenter/login/LoginViewModel.h"
#include "framework/core/GlobalContext.h"

#include <QDesktopServices>
#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace backend;

// Catches what would go to the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers this object for http, https, file and the empty scheme. QDesktopServices calls the
    // slot by the name "open", which is why open is declared as a slot.
    UrlCatcher()
    {
        for (const char *scheme : {"http", "https", "file", ""})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Unregisters the same four schemes, so no handler is left pointing at a destroyed catcher.
    ~UrlCatcher() override
    {
        for (const char *scheme : {"http", "https", "file", ""})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // The links in the order they were opened, each as QUrl::toString gives it.
    QStringList opened;
public slots:
    void open(const QUrl &url) { opened.append(url.toString()); }
};

// The "ev" of every sign-in event tracked so far.
QStringList signIns()
{
    QStringList evs;
    // Only click events with tid sign_in and action click_sign_in count. Each of their params
    // becomes "key=value", so one attempt tracked with ev 1 gives "ev=1"; an event with no params
    // adds nothing.
    for (const DotModel &dot : EventTrackService::instance().dotList) {
        if (dot.tid == "sign_in" && dot.ec == "click" && dot.ea == "click_sign_in") {
            for (const auto &[key, value] : dot.params.value_or(EventTracker::Params{}))
                evs.append(key + "=" + value.toString());
        }
    }
    return evs;
}

// Whether `secret` stands in `log` as a whole word (not inside a longer number or hash).
bool logHolds(const std::string &log, const QString &secret)
{
    // The lookarounds reject a match next to a letter or digit, and escape makes the secret
    // literal. For example, 13800000020 inside 9138000000201 does not count, because a digit comes
    // before it.
    const QRegularExpression word("(?<![0-9A-Za-z])" + QRegularExpression::escape(secret) + "(?![0-9A-Za-z])");
    return word.match(QString::fromStdString(log)).hasMatch();
}

// Against devserver's accounts, on virtual time, with a page whose overlay the dialogs open on.
class LoginTest : public BackendTest {
protected:
    // The virtual clock counts milliseconds; the server clock below is set in seconds from it.
    VirtualTimeSource time{1700000000000};
    WidgetViewHost host;

    void SetUp() override
    {
        BackendTest::SetUp();
        // The server's clock is set to the same instant, in seconds: nowMs divided by 1000.
        server.setClock(time.nowMs() / 1000);
        UserInfoService::instance().bizType = 31;
        UserCenterQmlTypes::registerTypes();
        ASSERT_TRUE(host.load());
        // Dialogs and alerts attach to the host's state, so both must be published before any test
        // opens one.
        GlobalContext::publish(&host.state);
        AlertUtils::injectContext(&host.state);
        // Toasts left over from an earlier test would confuse checks on messages.
        ToastUtils::fToast().clear();
    }
    void TearDown() override
    {
        // The dialog is dismissed while the host state is still published, before the context is
        // taken away.
        LoginBusinessService::instance().dismissLoginAlert();
        WidgetViewHost::flush();
        AlertUtils::injectContext(nullptr);
        GlobalContext::publish(nullptr);
        BackendTest::TearDown();
    }

    // Null whenever no login dialog is open.
    LoginViewModel *dialogViewModel() { return LoginBusinessService::instance().viewModel(); }
    // The login dialog opened, with `phone` typed and the agreement accepted.
    LoginViewModel *openDialogFor(const QString &phone)
    {
        // A null context opens the dialog over no banner.
        LoginBusinessService::instance().showLoginAlert(nullptr);
        LoginViewModel *viewModel = dialogViewModel();
        if (viewModel) {
            viewModel->updatePhoneNumber(phone);
            // A single call marks the agreement as accepted; the validation cases below rely on
            // this.
            viewModel->updatePrivacyPolicyButton();
        }
        return viewModel;
    }
    QQuickItem *dialog() { return LoginBusinessService::instance().dialog(); }
    QQuickItem *inDialog(const char *name) { return host.find(name, dialog()); }
    void clickOn(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        host.click(host.centreOf(item));
    }
    // Typed at the cursor of the named text field.
    void type(QQuickItem *field, const QString &text)
    {
        ASSERT_TRUE(field);
        QQuickItem *edit = host.find("textEdit", field);
        ASSERT_TRUE(edit);
        // Uses the text edit's own insert at its cursor, so the field's input rules apply as they
        // do for typing; the phone test shows letters and a dash being dropped.
        QMetaObject::invokeMethod(edit, "insert", Q_ARG(int, edit->property("cursorPosition").toInt()),
                                  Q_ARG(QString, text));
    }
    QString textOf(QQuickItem *field) { return host.find("textEdit", field)->property("text").toString(); }
    bool codeTokenArrived()
    {
        // The code token is set only once a captchaSend answer has been handled, so this waits on
        // the event loop for it.
        return test_support::spinUntil([] { return UserInfoService::instance().codeToken.has_value(); });
    }
};

// The checks run in this order: empty phone, phone not 11 digits, empty code, code not 6 digits,
// agreement missing. Only the first one that fails sets the message; for example, a ten-digit
// phone with a five-digit code and no agreement reports the phone.
TEST_F(LoginTest, InputIsCheckedPhoneFirstThenCodeThenAgreementAndNothingIsSentUntilItPasses)
{
    enum Action { requestCode, logIn };
    struct Case {
        const char *what;
        std::optional<QString> phone;
        std::optional<QString> captcha;
        bool agreed;
        Action action;
        QString message;
    };
    const QString phone = "13800000001";
    const Case cases[] = {
        {"code asked for, no phone typed", std::nullopt, std::nullopt, true, requestCode, "手机号不能为空"},
        {"code asked for, phone emptied", "", std::nullopt, true, requestCode, "手机号不能为空"},
        {"code asked for, ten digits", "1380000000", std::nullopt, true, requestCode, "手机号不合法，请重新输入"},
        {"code asked for, twelve digits", "138000000012", std::nullopt, true, requestCode, "手机号不合法，请重新输入"},
        {"login, no phone", std::nullopt, "123456", true, logIn, "手机号不能为空"},
        {"login, ten digits before a bad code and no agreement", "1380000000", "12345", false, logIn,
         "手机号不合法，请重新输入"},
        {"login, no code", phone, std::nullopt, true, logIn, "验证码不能为空"},
        {"login, code emptied", phone, "", true, logIn, "验证码不能为空"},
        {"login, five digits before no agreement", phone, "12345", false, logIn, "验证码不合法，请重新输入"},
        {"login, seven digits", phone, "1234567", true, logIn, "验证码不合法，请重新输入"},
        {"login, not agreed", phone, "123456", false, logIn, "请先同意用户协议和隐私政策"},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh view model, so no message or state carries over between cases.
        LoginViewModel viewModel;
        if (c.phone)
            viewModel.updatePhoneNumber(*c.phone);
        if (c.captcha)
            viewModel.updateCaptcha(*c.captcha);
        if (c.agreed)
            viewModel.updatePrivacyPolicyButton();
        c.action == requestCode ? viewModel.fetchCaptcha() : viewModel.login();
        EXPECT_EQ(viewModel.errorMessage().value_or("(none)"), c.message) << c.what;
        // A rejected request must not start the countdown or mark a code as requested.
        EXPECT_EQ(viewModel.countdown(), 0) << c.what;
        EXPECT_FALSE(viewModel.hasRequestedCaptcha()) << c.what;
    }
    EXPECT_TRUE(server.requests().empty()) << "a request went out for bad input";
    EXPECT_TRUE(signIns().isEmpty()) << "bad input is not a login attempt";

    // A corrected input keeps the last message until another replaces it.
    LoginViewModel viewModel;
    viewModel.updatePhoneNumber("1380000000");
    viewModel.login();
    viewModel.updatePhoneNumber(phone);
    // Correcting the phone does not clear the old message; only the next login attempt replaces
    // it.
    EXPECT_EQ(viewModel.errorMessage(), "手机号不合法，请重新输入");
    viewModel.login();
    EXPECT_EQ(viewModel.errorMessage(), "验证码不能为空");
}

TEST_F(LoginTest, TheResendCountdownRunsOnTheAppClockAndASecondRequestDuringItSendsNothing)
{
    LoginViewModel viewModel;
    viewModel.updatePhoneNumber("13800000002");
    viewModel.fetchCaptcha();
    // The countdown starts at 60 as soon as the request is made, before the answer arrives.
    EXPECT_EQ(viewModel.countdown(), 60);
    EXPECT_TRUE(viewModel.hasRequestedCaptcha());
    ASSERT_TRUE(codeTokenArrived());
    EXPECT_EQ(server.requests("v2/passport/captchaSend").back().field("phone"), "13800000002");

    // One virtual second takes the countdown from 60 to 59.
    time.advance(1000);
    EXPECT_EQ(viewModel.countdown(), 59);
    // Every way of asking again while it runs sends nothing.
    viewModel.fetchCaptcha();
    viewModel.handleNeedSendCaptchaClicked();
    viewModel.captchaFocusChanged();
    // 58 more seconds take it from 59 to 1; none of the three calls above sent anything.
    time.advance(58000);
    EXPECT_EQ(viewModel.countdown(), 1);
    EXPECT_EQ(server.count("v2/passport/captchaSend"), 1);

    // At 0 a request is allowed again; the timer stops one tick later.
    time.advance(1000);
    EXPECT_EQ(viewModel.countdown(), 0);
    // The count has reached 0, but the timer is still running until its next tick.
    EXPECT_TRUE(viewModel.isCountingDown());
    time.advance(1000);
    EXPECT_FALSE(viewModel.isCountingDown());

    // A new request starts a fresh countdown of one step a second, also right at 0 while the old
    // timer still ticks. A failed request shows the server's message and keeps counting.
    ASSERT_TRUE(server.script("v2/passport/captchaSend", {{"mode", "error"}, {"error", 1001}, {"msg", "发送过于频繁"}}));
    viewModel.fetchCaptcha();
    // The countdown restarts at 60 even though the request will fail.
    EXPECT_EQ(viewModel.countdown(), 60);
    ASSERT_TRUE(test_support::spinUntil([&] { return viewModel.errorMessage().has_value(); }));
    EXPECT_EQ(viewModel.errorMessage(), "发送过于频繁");
    EXPECT_FALSE(UserInfoService::instance().codeToken);
    // After 60 seconds the count is back at 0, and the timer from the failed request is still
    // running.
    time.advance(60000);
    EXPECT_EQ(viewModel.countdown(), 0);
    EXPECT_TRUE(viewModel.isCountingDown());
    viewModel.fetchCaptcha();
    time.advance(1000);
    EXPECT_EQ(viewModel.countdown(), 59) << "the old timer ticks on beside the new one";
    ASSERT_TRUE(codeTokenArrived());
    // Three sends in all: the first, the failed one and the last.
    EXPECT_EQ(server.count("v2/passport/captchaSend"), 3);
}

TEST_F(LoginTest, ABannerLoginWithThePrintedCodeShowsTheMaskedPhoneAndLogoutAsksFirst)
{
    const QString phone = "13800000020";
    // Stdout is captured for the whole flow, so the end of the test can search the log for
    // secrets.
    testing::internal::CaptureStdout();
    std::unique_ptr<QQuickItem> row(
        WidgetLoader::create(host.root.get(), "../../business/userCenter/banner/BannerWidget.qml", {}));
    ASSERT_TRUE(row);
    row->setWidth(592);
    WidgetViewHost::flush();
    QQuickItem *unlogin = host.find("bannerUnlogin", row.get());
    QQuickItem *feedback = host.find("bannerFeedback", row.get());
    ASSERT_TRUE(unlogin && feedback);
    EXPECT_TRUE(unlogin->isVisible());
    // With the row 592 wide, the feedback banner's centre is at 592 - 144 = 448.
    EXPECT_EQ(host.centreOf(feedback).x(), 592 - 144) << "the feedback banner at the right edge";
    host.expectImagesLoaded(row.get(), {"banner_unlogin.png", "banner_feedback.png"});

    // The logged-out banner opens the login over itself.
    clickOn(unlogin);
    ASSERT_TRUE(dialog());
    // The fields take their initial text 50 ms after they are made, as before any typing.
    time.advance(100);
    EXPECT_EQ(LoginBusinessService::instance().context(), host.find("bannerLogin", row.get()));
    host.expectImagesLoaded(dialog(), {"login_close.png", "login_agree_nor.png"});
    // Asking again with the row as context must not open a second dialog.
    LoginBusinessService::instance().showLoginAlert(row.get());
    EXPECT_EQ(host.findAll("loginDialog").size(), 1) << "a second request opens no second dialog";

    // Only digits reach the phone field; the first click into the code field asks for the code.
    type(inDialog("loginPhoneField"), "138ab000-00020");
    EXPECT_EQ(textOf(inDialog("loginPhoneField")), phone);
    // Marks the server's output here, so server.captcha reads the code printed after this point.
    const qsizetype mark = server.outputMark();
    clickOn(inDialog("loginCaptchaCover"));
    ASSERT_TRUE(codeTokenArrived());
    WidgetViewHost::flush();
    EXPECT_FALSE(inDialog("loginCaptchaCover")->isVisible());
    EXPECT_EQ(inDialog("loginRequestCaptcha")->property("text").toString(), "60s后重新发送");
    time.advance(3000);
    // Three virtual seconds take the label from 60s to 57s.
    EXPECT_EQ(inDialog("loginRequestCaptcha")->property("text").toString(), "57s后重新发送");
    const QString code = server.captcha(phone, mark);
    ASSERT_EQ(code.size(), 6);
    // Seven digits are typed; the field keeps only the first six.
    type(inDialog("loginCaptchaField"), code + "9");
    EXPECT_EQ(textOf(inDialog("loginCaptchaField")), code) << "six digits at most";

    // Not agreed yet: the message line says so and nothing is sent.
    clickOn(inDialog("loginButton"));
    EXPECT_TRUE(inDialog("loginMessage")->isVisible());
    EXPECT_EQ(inDialog("loginMessage")->property("text").toString(), "请先同意用户协议和隐私政策");
    EXPECT_EQ(server.count("v1/passport/captchaLogin"), 0);
    clickOn(inDialog("loginAgree"));
    screenshots::save(host.window, "login_dialog_filled.png");
    clickOn(inDialog("loginButton"));
    ASSERT_TRUE(test_support::spinUntil([&] { return dialog() == nullptr; })) << "the login did not close the dialog";
    EXPECT_TRUE(UserInfoService::instance().isLogin);
    // A successful login is tracked with ev=1.
    EXPECT_EQ(signIns(), QStringList{"ev=1"});
    EXPECT_FALSE(LoginBusinessService::instance().context());

    // The banner has turned to the masked phone without being made again.
    WidgetViewHost::flush();
    QQuickItem *shown = host.find("bannerPhone", row.get());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(unlogin->isVisible());
    // The masked phone keeps the first three and last three digits, with five stars between them.
    EXPECT_EQ(shown->property("text").toString(), "138*****020");
    host.expectImagesLoaded(row.get(), {"banner_login_bg.png", "banner_logout_icon.png"});
    screenshots::save(host.window, "login_banner_logged_in.png");

    // Logout asks first: "取消" keeps the user, "确认" logs out and the banner turns back.
    for (const char *answer : {"alertCancel", "alertConfirm"}) {
        clickOn(host.find("bannerLogout", row.get()));
        QQuickItem *alert = host.find("alertDialog");
        ASSERT_TRUE(alert) << answer;
        EXPECT_EQ(host.find("alertTitle", alert)->property("text").toString(), "确认登出?");
        clickOn(host.find(answer, alert));
        WidgetViewHost::flush();
    }
    ASSERT_TRUE(test_support::spinUntil([] { return !UserInfoService::instance().isLogin; }));
    EXPECT_EQ(server.count("v1/passport/logout"), 1) << "the cancelled one sent nothing";
    WidgetViewHost::flush();
    EXPECT_TRUE(unlogin->isVisible());
    EXPECT_FALSE(shown->isVisible());

    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[User]update userInfo/"), std::string::npos);
    EXPECT_FALSE(logHolds(log, phone)) << "the phone number in the log";
    EXPECT_FALSE(logHolds(log, code)) << "the captcha in the log";
    // Every code token the server received is checked against the log, as well as the phone and
    // the code.
    for (const devserver::Recorded &login : server.requests("v1/passport/captchaLogin"))
        EXPECT_FALSE(logHolds(log, login.field("codeToken"))) << "the code token in the log";
    // No tracked parameter may contain the phone or the code.
    for (const DotModel &dot : EventTrackService::instance().dotList) {
        for (const auto &[key, value] : dot.params.value_or(EventTracker::Params{}))
            EXPECT_FALSE(value.toString().contains(phone) || value.toString().contains(code)) << "tracked: " << key.toStdString();
    }
}

TEST_F(LoginTest, AFailedLoginSaysWhyKeepsTheDialogAndItsInputAndIsTracked)
{
    const QString phone = "13800000030";
    LoginViewModel *viewModel = openDialogFor(phone);
    ASSERT_TRUE(viewModel);
    viewModel->updateCaptcha("123456");

    // Before any code was asked for: the account service's own message, nothing sent.
    viewModel->login();
    ASSERT_TRUE(test_support::spinUntil([&] { return signIns().size() == 1; }));
    EXPECT_EQ(viewModel->errorMessage(), "captcha codeToken 为空");
    EXPECT_EQ(server.count("v1/passport/captchaLogin"), 0);

    // A wrong code: the server's message.
    const qsizetype mark = server.outputMark();
    viewModel->fetchCaptcha();
    ASSERT_TRUE(codeTokenArrived());
    const QString code = server.captcha(phone, mark);
    // Picks a six-digit code that is sure to differ from the real one.
    viewModel->updateCaptcha(code == "000000" ? "111111" : "000000");
    viewModel->login();
    ASSERT_TRUE(test_support::spinUntil([&] { return signIns().size() == 2; }));
    EXPECT_EQ(viewModel->errorMessage(), "验证码错误");
    EXPECT_EQ(signIns(), (QStringList{"ev=0", "ev=0"}));
    EXPECT_TRUE(dialog()) << "the dialog stays open";
    EXPECT_EQ(viewModel->phoneNumber(), phone);
    EXPECT_FALSE(UserInfoService::instance().isLogin);

    // No server at all: a plain failure, in Chinese.
    RequestAuthUtil::instance().apiBaseUrl = "http://127.0.0.1:1/";
    // The virtual clock moves on 60 seconds so that the countdown has ended and a new request is
    // allowed.
    time.advance(60000);
    viewModel->fetchCaptcha();
    ASSERT_TRUE(test_support::spinUntil([&] { return viewModel->errorMessage() != "验证码错误"; }));
    EXPECT_EQ(viewModel->errorMessage(), "获取验证码失败，请检查网络后重试");
    viewModel->updateCaptcha(code);
    viewModel->login();
    ASSERT_TRUE(test_support::spinUntil([&] { return signIns().size() == 3; }));
    // The failed request cleared the code token, so login stops before any network call.
    EXPECT_EQ(viewModel->errorMessage(), "captcha codeToken 为空") << "the failed request forgot the code token";
    // A code token is set directly, so login reaches the network and fails there instead.
    UserInfoService::instance().codeToken = QStringLiteral("kept-from-before");
    viewModel->login();
    ASSERT_TRUE(test_support::spinUntil([&] { return signIns().size() == 4; }));
    EXPECT_EQ(viewModel->errorMessage(), "登录失败，请检查网络后重试");
    EXPECT_TRUE(dialog());
}

// An answer that cannot be read says so in the dialog, in the app's words; the log says what was
// wrong with it, and nobody is logged in.
TEST_F(LoginTest, AnAnswerThatCannotBeReadIsToldInTheDialog)
{
    const QString phone = "13800000031";
    LoginViewModel *viewModel = openDialogFor(phone);
    ASSERT_TRUE(viewModel);

    // The next captchaSend answer is scripted to be unreadable, so the error path for a bad format
    // runs.
    ASSERT_TRUE(server.script("v2/passport/captchaSend", {{"mode", "badjson"}}));
    testing::internal::CaptureStdout();
    viewModel->fetchCaptcha();
    ASSERT_TRUE(test_support::spinUntil([&] { return viewModel->errorMessage().has_value(); }));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(viewModel->errorMessage(), RequestError::kFormatMessage);
    EXPECT_NE(log.find("[Request]failed: POST v2/passport/captchaSend - the response is not JSON: "), std::string::npos)
        << log;

    // A token pair whose token is a number.
    time.advance(60000);
    const qsizetype mark = server.outputMark();
    viewModel->fetchCaptcha();
    ASSERT_TRUE(codeTokenArrived());
    viewModel->updateCaptcha(server.captcha(phone, mark));
    // The login answer carries an access token that is a number instead of a string, so it cannot
    // be read as a token pair.
    ASSERT_TRUE(server.script("v1/passport/captchaLogin",
                              {{"mode", "answer"}, {"data", QJsonObject{{"accessToken", 7}, {"refreshToken", "r"}}}}));
    testing::internal::CaptureStdout();
    viewModel->login();
    ASSERT_TRUE(test_support::spinUntil([&] { return signIns().size() == 1; }));
    log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(viewModel->errorMessage(), RequestError::kFormatMessage);
    EXPECT_NE(log.find("[Request]unreadable data: "), std::string::npos) << log;
    // The log describes the unreadable data but must not contain the token value.
    EXPECT_EQ(log.find("\"accessToken\":7"), std::string::npos) << "the log keeps the token out";
    EXPECT_FALSE(UserInfoService::instance().isLogin);
    EXPECT_TRUE(dialog());
}

TEST_F(LoginTest, ALoginClosesItsOwnDialogNotTheOneAboveAndAClosedDialogLeavesNothingBehind)
{
    const QString phone = "13800000040";
    LoginBusinessService::instance().showLoginAlert(nullptr);
    // QPointer becomes null when the view model is deleted, which shows whether it went away with
    // its dialog.
    QPointer<LoginViewModel> first = dialogViewModel();
    ASSERT_TRUE(first);
    first->updatePhoneNumber("13800000041");
    first->fetchCaptcha();
    ASSERT_TRUE(codeTokenArrived());
    ASSERT_TRUE(first->isCountingDown());

    // The close icon during a countdown: the timer stops; the next dialog starts empty.
    clickOn(inDialog("loginClose"));
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(LoginBusinessService::instance().context());
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isCountingDown());
    WidgetViewHost::flush();
    // Deletion happens only after the flush, so the view model is checked both before and after
    // it.
    EXPECT_FALSE(first) << "the view model goes with its dialog";

    LoginBusinessService::instance().showLoginAlert(nullptr);
    LoginViewModel *viewModel = dialogViewModel();
    ASSERT_TRUE(viewModel);
    EXPECT_EQ(viewModel->countdown(), 0);
    EXPECT_FALSE(viewModel->phoneNumber());
    EXPECT_EQ(textOf(inDialog("loginPhoneField")), "");
    EXPECT_EQ(inDialog("loginRequestCaptcha")->property("text").toString(), "获取验证码");

    // Another dialog opens above the login (the update offer does); the login closes only itself.
    const qsizetype mark = server.outputMark();
    viewModel->updatePhoneNumber(phone);
    viewModel->fetchCaptcha();
    ASSERT_TRUE(codeTokenArrived());
    viewModel->updateCaptcha(server.captcha(phone, mark));
    viewModel->updatePrivacyPolicyButton();
    // A second dialog opened above the login one; the login must close only its own dialog.
    QPointer<QQuickItem> above = showAlert("发现新版本");
    ASSERT_TRUE(above);
    viewModel->login();
    ASSERT_TRUE(test_support::spinUntil([&] { return dialog() == nullptr; }));
    WidgetViewHost::flush();
    EXPECT_TRUE(above && above->isVisible()) << "the dialog above the login was closed";
    EXPECT_TRUE(UserInfoService::instance().isLogin);
}

TEST_F(LoginTest, TheAgreementAndPolicyOpenOnlyUnderAWebAddress)
{
    struct Case {
        const char *base;
        QStringList opened;
    };
    // Only http and https bases open anything. The paths protocol and privacy are appended to the
    // base as given, including any path it already has.
    const Case cases[] = {
        {"", {}},
        {"web/", {}},
        {"file:///etc/", {}},
        {"https://web.example/", {"https://web.example/protocol", "https://web.example/privacy"}},
        {"http://127.0.0.1:8080/pages/", {"http://127.0.0.1:8080/pages/protocol", "http://127.0.0.1:8080/pages/privacy"}},
    };
    for (const Case &c : cases) {
        // A fresh catcher for each case; its destructor removes the handlers again before the next
        // case.
        UrlCatcher catcher;
        RequestAuthUtil::instance().webBaseUrl = QString::fromLatin1(c.base);
        LoginViewModel viewModel;
        viewModel.openUserAgreement();
        viewModel.openPrivacyPolicy();
        EXPECT_EQ(catcher.opened, c.opened) << c.base;
    }
}

TEST(BannerViewModelTest, TheRowHoldsLoginThenFeedbackAndFollowsTheAccount)
{
    // The user service is reset first, so the banner starts logged out whatever earlier tests did.
    UserInfoService::resetForTests();
    BannerViewModel banner;
    EXPECT_FALSE(banner.isLogin());
    EXPECT_EQ(banner.bannerNames(), (QStringList{"BannerType.login", "BannerType.feedBack"}));
    EXPECT_EQ(BannerTypes::text(BannerType::feedBack), "BannerType.feedBack");
    int told = 0;
    banner.addListener([&told] { ++told; });
    UserInfoService::instance().isLogin = true;
    UserInfo signedIn;
    // A phone with a country prefix still masks to 139*****678: the first three and last three
    // digits of the national number.
    signedIn.phone = QStringLiteral("+86 13912345678");
    UserInfoService::instance().userInfo = signedIn;
    banner.onUserDidLogin();
    EXPECT_TRUE(banner.isLogin());
    EXPECT_EQ(banner.maskedPhone(), "139*****678");
    // onUserDidLogin notifies each listener once.
    EXPECT_EQ(told, 1);
    banner.dispose();
    UserInfoService::resetForTests();
}

} // namespace

#include "LoginTest.moc"
