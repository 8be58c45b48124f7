#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

// How a request fails: the awaited task throws one of these, carrying the error map the UI shows
// ("message" followed by "code" in parentheses).
class RequestError : public std::runtime_error {
public:
    enum class Kind {
        envelope, // the server answered with a non-zero "error": {"code", "message", "data"}
        transport, // no usable answer: {"code": HTTP status or -1, "message"}
        format, // an answer of the wrong shape: {"code": -1, "message"}
    };

    RequestError(Kind kind, QVariantMap map);

    static RequestError envelope(const QVariant &code, const QVariant &message, const QVariant &data);
    static RequestError transport(int code, const QString &message);
    static RequestError format(const QString &message);
    // A failure of this layer's own making, such as "验证码获取失败", shaped like the others.
    static RequestError failure(int code, const QString &message);

    Kind kind() const { return _kind; }
    const QVariantMap &map() const { return _map; }
    // "code" as a number; absent when the envelope had none.
    std::optional<qint64> code() const;
    QString message() const;
    // The message followed by the code in parentheses.
    QString text() const;

private:
    Kind _kind;
    QVariantMap _map;
};
