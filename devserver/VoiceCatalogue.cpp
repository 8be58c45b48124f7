/*
 * Serves a fixed list of nine voices and builds the catalogue answer from it in one of six shapes,
 * chosen by name through variantNamed. entry turns a voice into the JSON the client reads. Each
 * variant picks voices by index and then adds, changes or removes fields. demoText and avatarPng
 * make the content served behind the demo and avatar URLs.
 */
#include "VoiceCatalogue.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

namespace {

// The order must match the Variant enum, since variantNamed and nameOf convert by index.
const QStringList kVariantNames = {"standard", "platforms", "oddSex", "bare", "many", "noList"};

QJsonObject entry(const CloudVoice &voice, const QString &baseUrl)
{
    return QJsonObject{
        {"voiceId", voice.voiceId},
        {"voiceName", voice.voiceName},
        {"voiceDesc", voice.voiceDesc},
        {"sex", voice.sex},
        {"avatar", baseUrl + "avatars/" + voice.voiceId + ".png"},
        {"demoUrl", baseUrl + "demo/" + voice.voiceId + ".wav"},
        {"ttsPlatform", 1},
        {"voiceSpeed", voice.voiceSpeed},
    };
}

} // namespace

QStringList VoiceCatalogue::variantNames()
{
    return kVariantNames;
}

std::optional<VoiceCatalogue::Variant> VoiceCatalogue::variantNamed(const QString &name)
{
    const qsizetype index = kVariantNames.indexOf(name);
    if (index < 0)
        return std::nullopt;
    // For example "bare" is index 3 and becomes Variant::bare.
    return Variant(index);
}

QString VoiceCatalogue::nameOf(Variant variant)
{
    return kVariantNames.at(int(variant));
}

const QList<CloudVoice> &VoiceCatalogue::voices()
{
    // "aiqi" is also the voice the client asks for when its speaker has no id. The first three
    // make the standard catalogue; the others join it in the variants.
    static const QList<CloudVoice> list = {
        {"aiqi", "艾琪", "温柔知性女声", 2, 1.0, "f2", 0xE57399},
        {"aida", "艾达", "沉稳磁性男声", 1, 1.2, "m3", 0x4F7FD9},
        {"aitong", "艾彤", "活泼可爱童声", 3, 0.9, "f5", 0x5CB85C},
        {"aimei", "艾美", "甜美清新女声", 2, 1.0, "f3", 0xD98C4F},
        {"aiya", "艾雅", "优雅大方女声", 2, 1.0, "f4", 0x9A6FD6},
        {"aili", "艾丽", "明快干练女声", 2, 1.1, "f1", 0x4FB7C4},
        {"aina", "艾娜", "亲切温暖女声", 2, 1.0, "f2", 0xC4A24F},
        {"aixin", "艾欣", "轻柔舒缓女声", 2, 0.9, "f3", 0xB85C8A},
        {"aiwen", "艾雯", "知性沉静女声", 2, 1.0, "f4", 0x6F8FD6},
    };
    return list;
}

const CloudVoice *VoiceCatalogue::find(const QString &voiceId)
{
    for (const CloudVoice &voice : voices()) {
        if (voice.voiceId == voiceId)
            return &voice;
    }
    // Ids not in the list, such as the "yue" entry of the platforms variant, give nullptr.
    return nullptr;
}

QJsonObject VoiceCatalogue::listJson(const QString &baseUrl, Variant variant)
{
    const QList<CloudVoice> &all = voices();
    QJsonArray list;
    switch (variant) {
    case Variant::standard:
        for (int i = 0; i < 3; ++i)
            list.append(entry(all.at(i), baseUrl));
        break;
    // Uses voices 0, 3, 4 and 5, with platforms 1, 0, 2 and none in that order.
    case Variant::platforms: {
        list.append(entry(all.at(0), baseUrl));
        // Spoken by the client's own synthesiser: its id is one of the synthesiser's voices.
        QJsonObject system = entry(all.at(3), baseUrl);
        // Only the id and name change; the avatar and demo URLs keep the fourth voice's id.
        system.insert("voiceId", "yue");
        system.insert("voiceName", "粤语");
        system.insert("ttsPlatform", 0);
        list.append(system);
        QJsonObject unknown = entry(all.at(4), baseUrl);
        unknown.insert("ttsPlatform", 2);
        list.append(unknown);
        QJsonObject none = entry(all.at(5), baseUrl);
        none.remove("ttsPlatform");
        list.append(none);
        break;
    }
    // Uses voices 0 to 3: the male and child voices get sex 0 and 4, and the fourth voice gets a
    // JSON null.
    case Variant::oddSex: {
        list.append(entry(all.at(0), baseUrl));
        QJsonObject zero = entry(all.at(1), baseUrl);
        zero.insert("sex", 0);
        list.append(zero);
        QJsonObject four = entry(all.at(2), baseUrl);
        four.insert("sex", 4);
        list.append(four);
        QJsonObject none = entry(all.at(3), baseUrl);
        none.insert("sex", QJsonValue::Null);
        list.append(none);
        break;
    }
    case Variant::bare:
        for (int i = 0; i < 3; ++i) {
            QJsonObject voice = entry(all.at(i), baseUrl);
            // The avatar key stays with a null value while demo and description are absent, so the
            // client gets both kinds of missing field.
            voice.insert("avatar", QJsonValue::Null);
            voice.remove("demoUrl");
            voice.remove("voiceDesc");
            list.append(voice);
        }
        break;
    case Variant::many:
        // Seven female voices, more than a row of cards shows, and a male one.
        list.append(entry(all.at(0), baseUrl));
        // Indices 3 to 8 add six more female voices, seven with the first, and voice 1 comes last
        // as the male one: eight entries in all.
        for (int i = 3; i < all.size(); ++i)
            list.append(entry(all.at(i), baseUrl));
        list.append(entry(all.at(1), baseUrl));
        break;
    case Variant::noList:
        // The data has no voiceList key at all.
        return QJsonObject{{"total", 0}};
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
    // The colour is read as 0xRRGGBB; the background is a lighter shade and the disc the colour
    // itself.
    const QColor colour = QColor::fromRgb(voice.colour);
    image.fill(colour.lighter(160));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // A disc of radius 56 in the centre of the image.
    painter.drawEllipse(QPoint(136, 80), 56, 56);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
