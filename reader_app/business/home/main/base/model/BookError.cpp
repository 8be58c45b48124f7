#include "business/home/main/base/model/BookError.h"

BookError::BookError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString()), _kind(kind), _message(message)
{
}

BookError BookError::division(const QString &message)
{
    return BookError(Kind::division, message);
}

QVariantMap BookError::errorMap() const
{
    if (_kind != Kind::division)
        return {};
    return {{QStringLiteral("code"), -1}, {QStringLiteral("message"), _message}};
}
