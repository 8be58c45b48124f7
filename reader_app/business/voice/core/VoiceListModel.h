#pragma once

#include "business/voice/core/VoiceModel.h"

#include <QJsonObject>
#include <QList>

#include <memory>

// The catalogue's answer: only its "voiceList" is used (absent or null: no cloud voices).
struct VoiceListModel {
    QList<std::shared_ptr<const VoiceModel>> voiceList;

    // Throws a format RequestError when "voiceList" or one of its voices has the wrong shape.
    static VoiceListModel fromJson(const QJsonObject &json);
};
