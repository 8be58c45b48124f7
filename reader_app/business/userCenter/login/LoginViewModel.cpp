/*
 * Drives the login dialog: QML calls feed in the phone, code and agreement state, validators turn
 * bad input into the message line, and two coroutines run the code request and the login against
 * UserInfoService. Asking for a code starts a one-second countdown from 60 that blocks further
 * requests until it reaches zero. A successful login closes the dialog through
 * LoginBusinessService, and each login result is tracked.
 */
#include "business/userCenter/login/LoginViewModel.h"

#include "base/network/RequestAuthUtil.h"
#include "base/network/RequestError.h"
#include "base/user/UserInfoService.h"
#include "business/userCenter/login/LoginBusinessService.h"
#include "business/userCenter/login/LoginDot.h"
#include "framework/utils/Console.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include <exception>

namespace {

// What a failed request shows: the error map's "message" (empty without one), else `fallback`.
// Without an answer from the server the fallback with a hint is shown and the client's own
// reason logged.
QString failureText(std::exception_ptr failure, const QString &fallback)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RequestError &error) {
        // Any kind other than transport means the server answered, so its own message is shown.
        if (error.kind() != RequestError::Kind::transport)
            return error.message();
        Console::log(QStringLiteral("[Login] no answer from the server: ") + error.detail());
        return fallback + QStringLiteral("，请检查网络后重试");
    } catch (...) {
        return fallback;
    }
}

} // namespace

LoginViewModel::LoginViewModel(QObject *parent) : BaseChangeNotifier(parent) {}

LoginViewModel::~LoginViewModel()
{
    destroy();
}

void LoginViewModel::updatePhoneNumber(const QString &text)
{
    _phoneNumber = text;
    notifyListeners();
}

void LoginViewModel::updateCaptcha(const QString &text)
{
    _captcha = text;
}

void LoginViewModel::updatePrivacyPolicyButton()
{
    _isPrivacyPolicyChecked = !_isPrivacyPolicyChecked;
    notifyListeners();
}

void LoginViewModel::handleNeedSendCaptchaClicked()
{
    // Once a code was asked for, clicks and focus changes no longer request one; a resend must
    // call fetchCaptcha.
    if (!_hasRequestedCaptcha)
        fetchCaptcha();
}

void LoginViewModel::captchaFocusChanged()
{
    if (!_hasRequestedCaptcha)
        fetchCaptcha();
}

void LoginViewModel::fetchCaptcha()
{
    // A running countdown blocks a second request: with 42 seconds left, nothing is sent.
    if (disposed() || _countdown > 0)
        return;
    if (!_validatePhoneNumber())
        return;
    // Countdown and flag are set before the request starts, so a second tap during the request is
    // already refused.
    _countdown = kCountdownSeconds;
    _hasRequestedCaptcha = true;
    notifyListeners();
    _startTimer();
    _requestCaptcha(*_phoneNumber);
}

QCoro::Task<void> LoginViewModel::_requestCaptcha(QString phone)
{
    // The dialog may close during the await; the guarded pointer tells whether this object still
    // exists afterwards.
    QPointer<LoginViewModel> self(this);
    std::exception_ptr failure;
    try {
        co_await UserInfoService::instance().fetchCaptcha(phone);
    } catch (...) {
        failure = std::current_exception();
    }
    // The countdown keeps running after a failure: the next request waits for it.
    if (failure && self)
        self->_showError(failureText(failure, QStringLiteral("获取验证码失败")));
}

void LoginViewModel::login()
{
    if (disposed())
        return;
    // Checks stop at the first failure, so only one message shows: an empty code with an unchecked
    // agreement reports the code.
    if (!_validatePhoneNumber() || !_validateCaptcha() || !_validatePolicy())
        return;
    _login(*_phoneNumber, *_captcha);
}

QCoro::Task<void> LoginViewModel::_login(QString phone, QString captcha)
{
    QPointer<LoginViewModel> self(this);
    std::exception_ptr failure;
    try {
        co_await UserInfoService::instance().loginByCaptcha(phone, captcha);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Only this view model's own dialog: a dialog closed meanwhile and opened anew stays.
        if (self)
            LoginBusinessService::instance().dismissLoginAlert();
        // Tracked even when the dialog has gone.
        LoginDot::evtkClickSignInInSignIn(QStringLiteral("1"));
        co_return;
    }
    LoginDot::evtkClickSignInInSignIn(QStringLiteral("0"));
    if (self)
        self->_showError(failureText(failure, QStringLiteral("登录失败")));
}

bool LoginViewModel::_validatePhoneNumber()
{
    if (!_phoneNumber || _phoneNumber->isEmpty()) {
        _showError(QStringLiteral("手机号不能为空"));
        return false;
    }
    // Only the length is checked: exactly 11 characters, so 10 or 12 give the invalid message.
    if (_phoneNumber->size() != 11) {
        _showError(QStringLiteral("手机号不合法，请重新输入"));
        return false;
    }
    return true;
}

bool LoginViewModel::_validateCaptcha()
{
    if (!_captcha || _captcha->isEmpty()) {
        _showError(QStringLiteral("验证码不能为空"));
        return false;
    }
    // The code must be exactly 6 characters long.
    if (_captcha->size() != 6) {
        _showError(QStringLiteral("验证码不合法，请重新输入"));
        return false;
    }
    return true;
}

bool LoginViewModel::_validatePolicy()
{
    if (!_isPrivacyPolicyChecked) {
        _showError(QStringLiteral("请先同意用户协议和隐私政策"));
        return false;
    }
    return true;
}

void LoginViewModel::_showError(const QString &message)
{
    _errorMessage = message;
    notifyListeners();
}

void LoginViewModel::_startTimer()
{
    // Stopping first means a restart begins from a clean timer.
    _countdownTimer.stop();
    _countdownTimer.startRepeating(kTickMs, [this] { _onTimerExecute(); });
}

void LoginViewModel::_onTimerExecute()
{
    // Ticks take 60 down to 0 over sixty seconds; the next tick finds 0 and stops the timer, so
    // the timer stays active one tick past zero.
    if (_countdown >= 1)
        --_countdown;
    else
        _countdownTimer.stop();
    notifyListeners();
}

void LoginViewModel::openUserAgreement()
{
    _openWebPage(QStringLiteral("protocol"));
}

void LoginViewModel::openPrivacyPolicy()
{
    _openWebPage(QStringLiteral("privacy"));
}

void LoginViewModel::_openWebPage(const QString &page)
{
    // The page name is joined directly after the base text, so a base ending in a slash plus
    // "privacy" gives that page.
    const QString base = RequestAuthUtil::instance().webBaseUrl;
    const QUrl url(base + page);
    // An empty or relative base would open a local path or nothing sensible.
    const bool web = !base.isEmpty() && url.isValid() && !url.host().isEmpty()
                     && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (!web) {
        Console::log(QStringLiteral("[Login] no web address for the page ") + page);
        return;
    }
    // A rejected open is only logged; the dialog shows nothing.
    if (!QDesktopServices::openUrl(url))
        Console::log(QStringLiteral("[Login] cannot open ") + url.toString());
}

void LoginViewModel::destroy()
{
    _countdownTimer.stop();
}

void LoginViewModel::dispose()
{
    // Stops the timer first so no tick notifies a disposed notifier.
    destroy();
    BaseChangeNotifier::dispose();
}
