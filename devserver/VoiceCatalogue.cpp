#include "VoiceCatalogue.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

const QList<CloudVoice> &VoiceCatalogue::voices()
{
    // "aiqi" is also the voice the client asks for when its speaker has no id.
    static const QList<CloudVoice> list = {
        {"aiqi", "艾琪", "温柔知性女声", 2, 1.0, "f2", 0xE57399},
        {"aida", "艾达", "沉稳磁性男声", 1, 1.2, "m3", 0x4F7FD9},
        {"aitong", "艾彤", "活泼可爱童声", 3, 0.9, "f5", 0x5CB85C},
    };
    return list;
}

const CloudVoice *VoiceCatalogue::find(const QString &voiceId)
{
    for (const CloudVoice &voice : voices()) {
        if (voice.voiceId == voiceId)
            return &voice;
    }
    return nullptr;
}

QJsonObject VoiceCatalogue::listJson(const QString &baseUrl)
{
    QJsonArray list;
    for (const CloudVoice &voice : voices()) {
        list.append(QJsonObject{
            {"voiceId", voice.voiceId},
            {"voiceName", voice.voiceName},
            {"voiceDesc", voice.voiceDesc},
            {"sex", voice.sex},
            {"avatar", baseUrl + "avatars/" + voice.voiceId + ".png"},
            {"demoUrl", baseUrl + "demo/" + voice.voiceId + ".wav"},
            {"ttsPlatform", 1},
            {"voiceSpeed", voice.voiceSpeed},
        });
    }
    return QJsonObject{{"voiceList", list}};
}

QString VoiceCatalogue::demoText(const CloudVoice &voice)
{
    return QStringLiteral("你好，我是%1，很高兴为你读书。").arg(voice.voiceName);
}

QByteArray VoiceCatalogue::avatarPng(const CloudVoice &voice)
{
    // 272 by 160: twice the size of the card that shows it.
    QImage image(272, 160, QImage::Format_ARGB32);
    const QColor colour = QColor::fromRgb(voice.colour);
    image.fill(colour.lighter(160));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPoint(136, 80), 56, 56);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
