#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

// How a request fails: the awaited task throws one of these, carrying the error map the UI shows
// ("message" followed by "code" in parentheses). `what()` is the text for the log, which keeps
// what the HTTP client said where the map has the app's own words instead.
class RequestError : public std::runtime_error {
public:
    enum class Kind {
        envelope, // the server answered with a non-zero "error": {"code", "message", "data"}
        transport, // no usable answer: {"code": HTTP status or -1, "message"}
        format, // an answer that cannot be read (not JSON, of the wrong shape): {"code": -1, "message"}
        unconfigured, // no server is set for the request, which was not sent: {"code": -1, "message"}
    };

    // What a user reads when the network let a request down; the client's reason goes to the log.
    static inline const QString kTransportMessage = QStringLiteral("网络请求失败，请检查网络后重试");
    static inline const QString kUnconfiguredMessage = QStringLiteral("未配置服务器，在线功能不可用");
    // And when the server's answer cannot be read; what was wrong with it goes to the log.
    static inline const QString kFormatMessage = QStringLiteral("服务器返回的数据无法读取，请稍后重试");
    // And when the server refuses the request's time also after the clock was synchronised.
    static inline const QString kStaleTimeMessage = QStringLiteral("系统时间似乎不正确，请检查系统时间后重试");
    // The server's "error" for a request whose signed time is too far from its clock.
    static constexpr qint64 kStaleTimeCode = 10003;

    RequestError(Kind kind, QVariantMap map, QString detail = {});

    static RequestError envelope(const QVariant &code, const QVariant &message, const QVariant &data);
    // `detail`: the HTTP client's own text (in English, about sockets and certificates).
    static RequestError transport(int code, const QString &detail);
    // `detail`: what is wrong with the answer, for the log.
    static RequestError format(const QString &detail);
    static RequestError unconfigured(const QString &path);
    // A failure of this layer's own making, such as "验证码获取失败", shaped like the others.
    static RequestError failure(int code, const QString &message);
    // `refused` (a stale-time envelope) in the user's words; the server's text stays for the log.
    static RequestError staleTime(const RequestError &refused);

    Kind kind() const { return _kind; }
    const QVariantMap &map() const { return _map; }
    // "code" as a number; absent when the envelope had none.
    std::optional<qint64> code() const;
    // An envelope refusing the request's time.
    bool isStaleTime() const { return _kind == Kind::envelope && code() == kStaleTimeCode; }
    QString message() const;
    // What went wrong, for the log: the client's text where there is one, else the message.
    QString detail() const;
    // The message followed by the code in parentheses, as the UI shows it.
    QString text() const;

private:
    Kind _kind;
    QVariantMap _map;
    QString _detail;
};
