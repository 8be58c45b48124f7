#pragma once

#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The state of one open login dialog: the typed phone and code, the resend countdown on the
// app's time source, the message line and the agreement. Made with its dialog and disposed with
// it. The phone and the code are never logged or tracked.
class LoginViewModel : public BaseChangeNotifier {
    Q_OBJECT
    Q_PROPERTY(QString phoneNumber READ phoneNumberText NOTIFY changed)
    Q_PROPERTY(bool hasRequestedCaptcha READ hasRequestedCaptcha NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY changed)
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY changed)
    Q_PROPERTY(bool isPrivacyPolicyChecked READ isPrivacyPolicyChecked NOTIFY changed)

public:
    static constexpr int kCountdownSeconds = 60;
    static constexpr qint64 kTickMs = 1000;

    explicit LoginViewModel(QObject *parent = nullptr);
    ~LoginViewModel() override;

    const std::optional<QString> &phoneNumber() const { return _phoneNumber; }
    const std::optional<QString> &captcha() const { return _captcha; }
    bool hasRequestedCaptcha() const { return _hasRequestedCaptcha; }
    int countdown() const { return _countdown; }
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    bool isPrivacyPolicyChecked() const { return _isPrivacyPolicyChecked; }
    bool isCountingDown() const { return _countdownTimer.isActive(); }

    Q_INVOKABLE void updatePhoneNumber(const QString &text);
    // Kept without a notification: nothing shown depends on it.
    Q_INVOKABLE void updateCaptcha(const QString &text);
    Q_INVOKABLE void updatePrivacyPolicyButton();
    // The first click into the code field asks for a code.
    Q_INVOKABLE void handleNeedSendCaptchaClicked();
    // Asks for a code unless the countdown runs; starts the countdown once the phone is valid.
    Q_INVOKABLE void fetchCaptcha();
    // Checks phone, code and agreement in that order, then logs in; a login closes the dialog.
    Q_INVOKABLE void login();
    Q_INVOKABLE void openUserAgreement();
    Q_INVOKABLE void openPrivacyPolicy();
    // The code field gained or lost the focus: before any request that asks for a code.
    Q_INVOKABLE void captchaFocusChanged();

    // Stops the countdown.
    void destroy();
    void dispose() override;

private:
    QString phoneNumberText() const { return _phoneNumber.value_or(QString()); }
    QString errorMessageText() const { return _errorMessage.value_or(QString()); }
    bool hasErrorMessage() const { return _errorMessage.has_value(); }

    bool _validatePhoneNumber();
    bool _validateCaptcha();
    bool _validatePolicy();
    void _showError(const QString &message);
    void _startTimer();
    void _onTimerExecute();
    QCoro::Task<void> _requestCaptcha(QString phone);
    QCoro::Task<void> _login(QString phone, QString captcha);
    // Opens the web page `page` under the web base, only when that base is an http(s) address.
    static void _openWebPage(const QString &page);

    std::optional<QString> _phoneNumber;
    std::optional<QString> _captcha;
    bool _hasRequestedCaptcha = false;
    int _countdown = 0;
    std::optional<QString> _errorMessage;
    Timer _countdownTimer;
    bool _isPrivacyPolicyChecked = false;
};
