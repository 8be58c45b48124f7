#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The answer of "v1/book/tts".
class TTSResponseModel {
public:
    std::optional<QString> url;

    // A "url" that is neither a text nor null throws RequestError (format).
    static TTSResponseModel fromJson(const QJsonObject &json);
    // {"url": ...}, null when absent.
    QByteArray toJson() const;
};
