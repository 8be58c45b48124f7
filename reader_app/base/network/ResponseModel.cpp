#include "base/network/ResponseModel.h"

#include "base/network/RequestError.h"
#include "base/utils/OrderedJson.h"
#include "framework/utils/NumberText.h"

ResponseModel ResponseModel::fromJson(const QJsonObject &json)
{
    ResponseModel model;
    model.data = json.value(QLatin1String("data"));
    const QJsonValue error = json.value(QLatin1String("error"));
    if (!error.isUndefined() && !error.isNull()) {
        if (!NumberText::isInteger(error))
            throw RequestError::format(QStringLiteral("the response's \"error\" is not an integer"));
        model.error = error.toInteger();
    }
    const QJsonValue msg = json.value(QLatin1String("msg"));
    if (!msg.isUndefined() && !msg.isNull()) {
        if (!msg.isString())
            throw RequestError::format(QStringLiteral("the response's \"msg\" is not a text"));
        model.msg = msg.toString();
    }
    return model;
}

QByteArray ResponseModel::toJson() const
{
    return OrderedJson::write({
        {QStringLiteral("data"), data},
        {QStringLiteral("error"), error ? QJsonValue(*error) : QJsonValue()},
        {QStringLiteral("msg"), msg ? QJsonValue(*msg) : QJsonValue()},
    });
}
