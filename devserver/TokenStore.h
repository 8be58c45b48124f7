#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

// Captchas, sign-ins and their token pairs, all in memory. Tokens are random and expire on
// this server's clock; expired tokens are kept so that "expired" and "unknown" stay apart.
class TokenStore {
public:
    enum class State { Valid, Expired, Unknown };
    enum class CaptchaCheck { Ok, UnknownToken, WrongCode };

    TokenStore(qint64 accessTtlSeconds, qint64 refreshTtlSeconds);

    // Answers the code token; `code` receives the six digits that would go out by SMS.
    QString issueCaptcha(const QString &phone, qint64 now, QString *code);
    CaptchaCheck useCaptcha(const QString &phone, const QString &code, const QString &codeToken,
                            qint64 now);
    QString lastCaptcha(const QString &phone) const;

    // A new sign-in; the answer is the token object the client reads.
    QJsonObject login(const QString &phone, qint64 now);
    State checkAccess(const QString &accessToken, qint64 now, QString *phone) const;
    State refresh(const QString &refreshToken, qint64 now, QJsonObject *token);
    State logout(const QString &refreshToken, qint64 now);
    void expire(bool access, bool refresh);

    // Stands in for a token in recordings, so a test can tell which sign-in a request used
    // without the token itself ever leaving the server.
    QString alias(const QString &token) const;
    QJsonObject userInfo(const QString &phone, const QString &avatarUrl) const;

private:
    struct Session {
        int id = 0;
        QString phone;
        QString access;
        QString refresh;
        qint64 accessExpiry = 0;  // seconds
        qint64 refreshExpiry = 0; // seconds
        bool revoked = false;
    };
    struct Captcha {
        QString phone;
        QString code;
        qint64 expiry = 0;
        int attemptsLeft = 5;
    };

    QJsonObject tokenObject(const Session &session, bool isReg) const;
    Session *sessionByRefresh(const QString &token);

    qint64 _accessTtl;
    qint64 _refreshTtl;
    int _nextSession = 1;
    QHash<int, Session> _sessions;
    QHash<QString, int> _byAccess;
    QHash<QString, int> _byRefresh;
    QHash<QString, Captcha> _captchas; // by code token
    QHash<QString, QString> _lastCode; // by phone
    QHash<QString, int> _uids;         // by phone
};
