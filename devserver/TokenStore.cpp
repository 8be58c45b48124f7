/*
 * Holds captchas, users and sessions in hashes keyed by token, phone or session id. A session is
 * found through the access or refresh index. Rotation by refresh swaps both index entries, while
 * logout only marks the session revoked. Every check compares expiries with the caller's `now` in
 * seconds, so the caller's clock decides expiry.
 */
#include "TokenStore.h"

#include <QJsonValue>
#include <QRandomGenerator>

namespace {

QString randomToken()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    // Eight words are 32 random bytes, giving 64 hex characters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

QString randomCode()
{
    // Zero-padded to six digits: 42 becomes "000042".
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QChar('0'));
}

} // namespace

TokenStore::TokenStore(qint64 accessTtlSeconds, qint64 refreshTtlSeconds)
    : _accessTtl(accessTtlSeconds), _refreshTtl(refreshTtlSeconds)
{
}

QString TokenStore::issueCaptcha(const QString &phone, qint64 now, QString *code)
{
    const QString codeToken = randomToken();
    // Valid for 300 seconds, with five wrong tries.
    Captcha captcha{phone, randomCode(), now + 300, 5};
    _captchas.insert(codeToken, captcha);
    // Only the latest code per phone is kept, and it stays after the captcha is used or erased.
    _lastCode.insert(phone, captcha.code);
    *code = captcha.code;
    return codeToken;
}

TokenStore::CaptchaCheck TokenStore::useCaptcha(const QString &phone, const QString &code,
                                                const QString &codeToken, qint64 now)
{
    auto it = _captchas.find(codeToken);
    // A wrong phone is refused without spending an attempt or erasing the captcha; only an expired
    // one is removed here.
    if (it == _captchas.end() || it->phone != phone || it->expiry < now) {
        if (it != _captchas.end() && it->expiry < now)
            _captchas.erase(it);
        return CaptchaCheck::UnknownToken;
    }
    if (it->code != code) {
        // After the fifth wrong code the captcha is gone, so later tries answer UnknownToken.
        if (--it->attemptsLeft <= 0)
            _captchas.erase(it);
        return CaptchaCheck::WrongCode;
    }
    _captchas.erase(it); // one use only
    return CaptchaCheck::Ok;
}

QString TokenStore::lastCaptcha(const QString &phone) const
{
    return _lastCode.value(phone);
}

QJsonObject TokenStore::tokenObject(const Session &session, bool isReg) const
{
    // Due for a refresh halfway through the access token's life, in server milliseconds.
    const qint64 issued = session.accessExpiry - _accessTtl;
    QJsonObject token;
    token.insert("refreshToken", session.refresh);
    token.insert("accessToken", session.access);
    token.insert("refreshTime", (issued + _accessTtl / 2) * 1000);
    token.insert("isReg", isReg ? 1 : 0);
    return token;
}

QJsonObject TokenStore::login(const QString &phone, qint64 now)
{
    const bool isReg = !_uids.contains(phone);
    // The first phone gets uid 10001 and the next 10002; a uid stays for every later login, so
    // isReg is true only the first time.
    if (isReg)
        _uids.insert(phone, 10000 + int(_uids.size()) + 1);
    Session session{_nextSession++, phone, randomToken(), randomToken(), now + _accessTtl,
                    now + _refreshTtl, false};
    _sessions.insert(session.id, session);
    _byAccess.insert(session.access, session.id);
    _byRefresh.insert(session.refresh, session.id);
    return tokenObject(session, isReg);
}

TokenStore::State TokenStore::checkAccess(const QString &accessToken, qint64 now,
                                          QString *phone) const
{
    const auto id = _byAccess.constFind(accessToken);
    if (id == _byAccess.cend())
        return State::Unknown;
    const Session &session = _sessions[*id];
    // Tokens replaced by refresh have left the index, and a revoked session stays indexed but is
    // refused here, so both answer Unknown.
    if (session.revoked || session.access != accessToken)
        return State::Unknown;
    if (session.accessExpiry <= now)
        return State::Expired;
    if (phone)
        *phone = session.phone;
    return State::Valid;
}

TokenStore::Session *TokenStore::sessionByRefresh(const QString &token)
{
    const auto id = _byRefresh.constFind(token);
    if (id == _byRefresh.cend())
        return nullptr;
    Session *session = &_sessions[*id];
    return session->revoked || session->refresh != token ? nullptr : session;
}

TokenStore::State TokenStore::refresh(const QString &refreshToken, qint64 now, QJsonObject *token)
{
    Session *session = sessionByRefresh(refreshToken);
    if (!session)
        return State::Unknown;
    if (session->refreshExpiry <= now)
        return State::Expired;
    // The pair rotates: the old access and refresh tokens stop working.
    _byAccess.remove(session->access);
    _byRefresh.remove(session->refresh);
    session->access = randomToken();
    session->refresh = randomToken();
    session->accessExpiry = now + _accessTtl;
    session->refreshExpiry = now + _refreshTtl;
    _byAccess.insert(session->access, session->id);
    _byRefresh.insert(session->refresh, session->id);
    *token = tokenObject(*session, false);
    return State::Valid;
}

TokenStore::State TokenStore::logout(const QString &refreshToken, qint64 now)
{
    Session *session = sessionByRefresh(refreshToken);
    if (!session)
        return State::Unknown;
    const State state = session->refreshExpiry <= now ? State::Expired : State::Valid;
    // The session and its index entries stay, so alias still names it; an already expired refresh
    // token is revoked too and reports Expired.
    session->revoked = true;
    return state;
}

void TokenStore::expire(bool access, bool refresh)
{
    // Zero puts every expiry in the past, so the next check answers Expired rather than Unknown.
    for (Session &session : _sessions) {
        if (access)
            session.accessExpiry = 0;
        if (refresh)
            session.refreshExpiry = 0;
    }
}

QString TokenStore::alias(const QString &token) const
{
    if (token.isEmpty())
        return {};
    // Both tokens of a pair carry the same session id, so a test can match them; tokens replaced
    // by refresh answer "unknown".
    if (const auto id = _byAccess.constFind(token); id != _byAccess.cend())
        return QStringLiteral("access#%1").arg(*id);
    if (const auto id = _byRefresh.constFind(token); id != _byRefresh.cend())
        return QStringLiteral("refresh#%1").arg(*id);
    return QStringLiteral("unknown");
}

QJsonObject TokenStore::userInfo(const QString &phone, const QString &avatarUrl) const
{
    QJsonObject info;
    // A fixed prefix followed by the last four characters of the phone.
    info.insert("nickname", QStringLiteral("听友%1").arg(phone.right(4)));
    // A phone that never logged in gets uid 0.
    info.insert("uid", _uids.value(phone)); // a number, as the real server sends it
    info.insert("phone", phone);
    info.insert("avatar", avatarUrl);
    return info;
}
