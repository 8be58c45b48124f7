#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The small catalogue of cloud voices this server speaks with.
struct CloudVoice {
    QString voiceId;
    QString voiceName;
    QString voiceDesc;
    int sex = 0;
    double voiceSpeed = 1.0;
    QString variant; // espeak-ng voice variant
    unsigned colour = 0; // avatar colour, 0xRRGGBB
};

class VoiceCatalogue {
public:
    // What "v1/book/skuList" answers, chosen through the control endpoint "catalogue".
    enum class Variant {
        standard,    // three cloud voices: female, male, child
        platforms,   // beside a cloud voice, one spoken by the client's synthesiser (0), one of an
                     // unknown platform (2) and one without a platform
        oddSex,      // sexes 0, 4 and none beside a female voice
        bare,        // no avatar, demo or description
        many,        // seven female voices and a male one
        noList,      // data without "voiceList"
    };
    static QStringList variantNames();
    static std::optional<Variant> variantNamed(const QString &name);
    static QString nameOf(Variant variant);

    // Every voice this server can speak with, whatever the catalogue answers.
    static const QList<CloudVoice> &voices();
    static const CloudVoice *find(const QString &voiceId);
    // The "data" of the catalogue answer; URLs point at this server.
    static QJsonObject listJson(const QString &baseUrl, Variant variant = Variant::standard);
    static QString demoText(const CloudVoice &voice);
    static QByteArray avatarPng(const CloudVoice &voice);
};
