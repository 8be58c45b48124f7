#include "base/network/RequestError.h"

namespace {

std::string describe(const QVariantMap &map)
{
    const QVariant code = map.value(QStringLiteral("code"));
    return (map.value(QStringLiteral("message")).toString() + QStringLiteral("(")
            + (code.isNull() ? QString() : code.toString()) + QStringLiteral(")"))
        .toStdString();
}

} // namespace

RequestError::RequestError(Kind kind, QVariantMap map)
    : std::runtime_error(describe(map))
    , _kind(kind)
    , _map(std::move(map))
{
}

RequestError RequestError::envelope(const QVariant &code, const QVariant &message,
                                    const QVariant &data)
{
    return RequestError(Kind::envelope, {{QStringLiteral("code"), code},
                                         {QStringLiteral("message"), message},
                                         {QStringLiteral("data"), data}});
}

RequestError RequestError::transport(int code, const QString &message)
{
    return RequestError(Kind::transport,
                        {{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
}

RequestError RequestError::format(const QString &message)
{
    return RequestError(Kind::format,
                        {{QStringLiteral("code"), -1}, {QStringLiteral("message"), message}});
}

RequestError RequestError::failure(int code, const QString &message)
{
    return RequestError(Kind::envelope,
                        {{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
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

QString RequestError::text() const
{
    return QString::fromStdString(what());
}
