#include "base/network/RequestError.h"

namespace {

QString withCode(const QString &text, const QVariantMap &map)
{
    const QVariant code = map.value(QStringLiteral("code"));
    return text + QStringLiteral("(") + (code.isNull() ? QString() : code.toString()) + QStringLiteral(")");
}

} // namespace

RequestError::RequestError(Kind kind, QVariantMap map, QString detail)
    : std::runtime_error(
        withCode(detail.isEmpty() ? map.value(QStringLiteral("message")).toString() : detail, map).toStdString())
    , _kind(kind)
    , _map(std::move(map))
    , _detail(std::move(detail))
{
}

RequestError RequestError::envelope(const QVariant &code, const QVariant &message,
                                    const QVariant &data)
{
    return RequestError(Kind::envelope, {{QStringLiteral("code"), code},
                                         {QStringLiteral("message"), message},
                                         {QStringLiteral("data"), data}});
}

RequestError RequestError::transport(int code, const QString &detail)
{
    return RequestError(Kind::transport,
                        {{QStringLiteral("code"), code}, {QStringLiteral("message"), kTransportMessage}},
                        detail.isEmpty() ? QStringLiteral("no reason given") : detail);
}

RequestError RequestError::format(const QString &detail)
{
    return RequestError(Kind::format,
                        {{QStringLiteral("code"), -1}, {QStringLiteral("message"), kFormatMessage}},
                        detail);
}

RequestError RequestError::unconfigured(const QString &path)
{
    return RequestError(Kind::unconfigured,
                        {{QStringLiteral("code"), -1}, {QStringLiteral("message"), kUnconfiguredMessage}},
                        QStringLiteral("no server is configured for ") + path);
}

RequestError RequestError::failure(int code, const QString &message)
{
    return RequestError(Kind::envelope,
                        {{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
}

RequestError RequestError::staleTime(const RequestError &refused)
{
    QVariantMap map = refused.map();
    map.insert(QStringLiteral("message"), kStaleTimeMessage);
    return RequestError(Kind::envelope, std::move(map), refused.message());
}

std::optional<qint64> RequestError::code() const
{
    const QVariant code = _map.value(QStringLiteral("code"));
    if (code.isNull())
        return std::nullopt;
    return code.toLongLong();
}

QString RequestError::message() const
{
    return _map.value(QStringLiteral("message")).toString();
}

QString RequestError::detail() const
{
    return _detail.isEmpty() ? message() : _detail;
}

QString RequestError::text() const
{
    return withCode(message(), _map);
}
