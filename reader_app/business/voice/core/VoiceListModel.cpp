/*
 * Parses the catalogue's voice list into shared, read-only voices.
 */
#include "business/voice/core/VoiceListModel.h"

#include "base/network/RequestError.h"

#include <QJsonArray>

VoiceListModel VoiceListModel::fromJson(const QJsonObject &json)
{
    VoiceListModel model;
    const QJsonValue list = json.value(QLatin1String("voiceList"));
    // An absent or null field gives an empty list, for example {"voiceList": null}.
    if (list.isUndefined() || list.isNull())
        return model;
    if (!list.isArray())
        throw RequestError::format(QStringLiteral("voice list field voiceList is not a list"));
    for (const QJsonValue &entry : list.toArray()) {
        // One bad entry throws and discards the whole list, not just that voice.
        if (!entry.isObject())
            throw RequestError::format(QStringLiteral("voice list entry is not an object"));
        model.voiceList.append(std::make_shared<const VoiceModel>(VoiceModel::fromJson(entry.toObject())));
    }
    return model;
}
