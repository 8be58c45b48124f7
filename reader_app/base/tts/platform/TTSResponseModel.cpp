#include "base/tts/platform/TTSResponseModel.h"

#include "base/utils/JsonFields.h"
#include "base/utils/OrderedJson.h"

TTSResponseModel TTSResponseModel::fromJson(const QJsonObject &json)
{
    TTSResponseModel model;
    model.url = JsonFields::text(json, "url", "tts");
    return model;
}

QByteArray TTSResponseModel::toJson() const
{
    return OrderedJson::write({{QStringLiteral("url"), JsonFields::orNull(url)}});
}
