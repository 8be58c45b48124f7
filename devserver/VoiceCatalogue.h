#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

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
    static const QList<CloudVoice> &voices();
    static const CloudVoice *find(const QString &voiceId);
    // The "data" of the catalogue answer; URLs point at this server.
    static QJsonObject listJson(const QString &baseUrl);
    static QString demoText(const CloudVoice &voice);
    static QByteArray avatarPng(const CloudVoice &voice);
};
