/*
 * Checks a request in three stages and stops at the first failure. First every required header
 * must be present. Then the time header must be a decimal number within the window. Finally the
 * auth header must equal the MD5 signature rebuilt from the path, aid, time, query and body
 * parameters and the shared key. The text and hash builders are public statics, so callers can
 * build the same signature.
 */
#include "RequestVerifier.h"

#include "ErrorCodes.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <utility>

RequestVerifier::RequestVerifier(QByteArray key, qint64 timeWindowSeconds)
    : _key(std::move(key)), _timeWindow(timeWindowSeconds)
{
}

const QStringList &RequestVerifier::requiredHeaders()
{
    static const QStringList names = {"time",      "auth",       "aid",      "clientSys",
                                      "deviceName", "osVersion", "appVersion", "deviceId",
                                      "channel"};
    return names;
}

QByteArray RequestVerifier::header(const HeaderList &headers, const QByteArray &name, bool *found)
{
    // Names match case-insensitively and the first matching header wins; a header present with an
    // empty value still counts as found.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return value;
        }
    }
    if (found)
        *found = false;
    return {};
}

QString RequestVerifier::canonicalText(const QMap<QString, QString> &params)
{
    // QMap iterates in plain code-unit order, which is the order the client signs in.
    QStringList entries;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        entries.append(it.key() + '=' + it.value());
    return entries.join('&');
}

QString RequestVerifier::signature(const QString &path, const QMap<QString, QString> &signParams,
                                   const QMap<QString, QString> &postParams, const QByteArray &key)
{
    // Example: path "/v1/x" with aid=7, time=100 and body n=1 hashes "/v1/x?aid=7&time=100", then
    // the key characters directly after it, then "&n=1".
    QString text = path;
    if (!text.endsWith('?'))
        text += '?';
    // Each key byte is one character; bytes above 0x7F therefore take two bytes in UTF-8.
    text += canonicalText(signParams) + QString::fromLatin1(key);
    const QString post = canonicalText(postParams);
    if (!post.isEmpty())
        text += '&' + post;
    // The hex is lowercase, and the auth header is compared as exact text, so it must be lowercase
    // too.
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

RequestVerifier::Verdict RequestVerifier::verify(const QString &path, const HeaderList &headers,
                                                 const QList<QPair<QString, QString>> &query,
                                                 const QMap<QString, QString> &bodyParams,
                                                 qint64 serverNowSeconds, bool checkTime) const
{
    for (const QString &name : requiredHeaders()) {
        bool found = false;
        header(headers, name.toLatin1(), &found);
        if (!found)
            return {ErrorCode::MissingHeader, QStringLiteral("missing header %1").arg(name)};
    }

    const QString time = QString::fromUtf8(header(headers, "time"));
    // The format is checked even when checkTime is off, so a non-numeric time is always refused;
    // at most twelve digits keeps toLongLong far from overflow.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
    if (!digits.match(time).hasMatch())
        return {ErrorCode::StaleTime, QStringLiteral("request time is not a number")};
    if (checkTime && qAbs(time.toLongLong() - serverNowSeconds) > _timeWindow)
        return {ErrorCode::StaleTime, QStringLiteral("request time out of range")};

    // QMap keeps keys sorted, so insertion order does not matter; a query parameter named aid or
    // time replaces the header's value.
    QMap<QString, QString> signParams;
    signParams.insert(QStringLiteral("aid"), QString::fromUtf8(header(headers, "aid")));
    signParams.insert(QStringLiteral("time"), time);
    for (const auto &[key, value] : query)
        signParams.insert(key, value);

    const QString expected = signature(path, signParams, bodyParams, _key);
    if (QString::fromUtf8(header(headers, "auth")) != expected)
        return {ErrorCode::BadSignature, QStringLiteral("signature mismatch")};
    return {};
}
