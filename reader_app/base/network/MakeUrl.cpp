#include "base/network/MakeUrl.h"

#include "framework/utils/Console.h"
#include "framework/utils/NumberText.h"

#include <QCryptographicHash>

#include <algorithm>

std::optional<QString> MakeUrl::_appVersion;

QString MakeUrl::makeHttpUrl(const QString &path, const RequestParams &signParams,
                             const std::optional<RequestParams> &postParams)
{
    // Each decoded byte is taken as the character of that code, so bytes from 0x80 up enter the
    // signed text as two UTF-8 bytes; the servers compute it the same way.
    const QString key = QString::fromLatin1(
        QByteArray::fromBase64(_appVersion.value_or(QString()).toLatin1()));
    return _makeHttpUrl(path, key, signParams, postParams);
}

void MakeUrl::setSigningKey(const std::optional<QString> &base64Key)
{
    _appVersion = base64Key;
}

QString MakeUrl::_makeHttpUrl(const QString &path, const QString &key,
                              const RequestParams &signParams,
                              const std::optional<RequestParams> &postParams)
{
    QString s = path;
    if (!s.endsWith(QLatin1Char('?')))
        s += QLatin1Char('?');
    s += _formattedParams(signParams);
    s += key;
    const QString p = _formattedParams(postParams);
    if (!p.isEmpty())
        s += QLatin1Char('&') + p;
    const QString auth = QString::fromLatin1(
        QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Md5).toHex());
    // The signature itself stays out of the log: with its "time" it is a valid request for a while.
    Console::log(QStringLiteral("[Request]signed: ") + path);
    return auth;
}

QString MakeUrl::_formattedParams(const std::optional<RequestParams> &params)
{
    if (!params)
        return {};
    RequestParams sorted = *params;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
    });
    QStringList parts;
    for (const auto &[key, value] : sorted)
        parts << key + QLatin1Char('=') + valueText(value);
    return parts.join(QLatin1Char('&'));
}

QString MakeUrl::valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    if (value.canConvert<UploadFilePart>() && value.metaType() == QMetaType::fromType<UploadFilePart>())
        return QStringLiteral("MultipartFile");
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return NumberText::realText(value.toDouble());
    default:
        return value.toString();
    }
}
