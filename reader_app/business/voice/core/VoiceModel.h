#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// One voice of the catalogue or of the system synthesiser. Shared and never changed once made;
// voices are told apart by `voiceId` everywhere.
struct VoiceModel {
    std::optional<QString> voiceId;
    std::optional<QString> voiceName;
    std::optional<QString> voiceDesc;
    // 1 male, 2 female, 3 child.
    std::optional<int> sex;
    std::optional<QString> avatar;
    std::optional<QString> demoUrl;
    // 0: the system synthesiser speaks it; any other value: a cloud voice.
    std::optional<int> ttsPlatform;
    // The voice's own speed factor, sent with cloud requests.
    std::optional<double> voiceSpeed;
    // System voices only: "system1" or "system2", the name of the card's local image.
    std::optional<QString> localImageKey;

    bool isSystemVoice() const { return ttsPlatform.value_or(-1) == 0; }

    // A missing or null key is none; a member of the wrong kind throws a format RequestError.
    static VoiceModel fromJson(const QJsonObject &json);
    // The eight catalogue keys in their order, none as null.
    QByteArray toJson() const;
};
