/*
 * Converts a voice between catalogue JSON and the struct. fromJson reads each key through typed
 * helpers that turn an absent or null key into none and throw a format error on a wrong kind.
 * toJson writes the same eight keys back, with none as JSON null. localImageKey is neither read
 * nor written.
 */
#include "business/voice/core/VoiceModel.h"

#include "base/network/RequestError.h"
#include "base/utils/JsonFields.h"
#include "base/utils/OrderedJson.h"

#include <climits>

namespace {

std::optional<double> number(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // Any JSON number is accepted, integral or not.
    if (!value.isDouble())
        throw RequestError::format(QStringLiteral("voice field %1 is not a number").arg(QLatin1String(key)));
    return value.toDouble();
}

std::optional<int> smallInteger(const QJsonObject &json, const char *key)
{
    const std::optional<qint64> value = JsonFields::integer(json, key, "voice");
    if (!value)
        return std::nullopt;
    // Narrows to int by throwing rather than wrapping: 3000000000 exceeds INT_MAX and throws.
    if (*value < INT_MIN || *value > INT_MAX)
        throw RequestError::format(QStringLiteral("voice field %1 is out of range").arg(QLatin1String(key)));
    return int(*value);
}

QJsonValue numberOrNull(const std::optional<int> &value)
{
    // A default QJsonValue is null, so absent fields are written as null rather than dropped.
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonValue numberOrNull(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

} // namespace

VoiceModel VoiceModel::fromJson(const QJsonObject &json)
{
    VoiceModel voice;
    voice.voiceId = JsonFields::text(json, "voiceId", "voice");
    voice.voiceName = JsonFields::text(json, "voiceName", "voice");
    voice.voiceDesc = JsonFields::text(json, "voiceDesc", "voice");
    voice.sex = smallInteger(json, "sex");
    voice.avatar = JsonFields::text(json, "avatar", "voice");
    voice.demoUrl = JsonFields::text(json, "demoUrl", "voice");
    // An absent ttsPlatform makes isSystemVoice false, since it defaults to -1 there.
    voice.ttsPlatform = smallInteger(json, "ttsPlatform");
    voice.voiceSpeed = number(json, "voiceSpeed");
    return voice;
}

QByteArray VoiceModel::toJson() const
{
    // Keys are listed in the order toJson promises; reordering them changes the output bytes.
    return OrderedJson::write({{QStringLiteral("voiceId"), JsonFields::orNull(voiceId)},
                               {QStringLiteral("voiceName"), JsonFields::orNull(voiceName)},
                               {QStringLiteral("voiceDesc"), JsonFields::orNull(voiceDesc)},
                               {QStringLiteral("sex"), numberOrNull(sex)},
                               {QStringLiteral("avatar"), JsonFields::orNull(avatar)},
                               {QStringLiteral("demoUrl"), JsonFields::orNull(demoUrl)},
                               {QStringLiteral("ttsPlatform"), numberOrNull(ttsPlatform)},
                               {QStringLiteral("voiceSpeed"), numberOrNull(voiceSpeed)}});
}
