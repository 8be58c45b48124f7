#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Failures that tests ask for: the next `count` requests to a path fail in the given way (or get
// the given answer) instead of being answered normally.
class FailureScript {
public:
    enum class Mode {
        Error,        // an error envelope with the given code and message
        TokenExpired, // the same, defaulting to the access token's expiry code
        MissingError, // an envelope without "error"
        TextError,    // an envelope whose "error" is not a number
        Http500,      // HTTP 500 with an error page
        BadJson,      // HTTP 200 whose body is not JSON
        Silence,      // no answer at all; the connection is dropped much later
        Delay,        // the normal answer, after `delayMs`
        Trickle,      // the normal answer, its body one byte every `delayMs`
        Answer,       // a success envelope whose data is the given `data`
        Raw,          // HTTP 200 whose body is the given `data` itself, without an envelope
    };

    struct Entry {
        QString path; // without leading "/"; "*" matches every path
        Mode mode = Mode::Error;
        int remaining = 1; // -1: until cleared
        int error = 0;
        QString msg;
        int delayMs = 0;
        QJsonValue data;
    };

    // Adds an entry from the control request's JSON; answers an explanation when it is invalid.
    std::optional<QString> add(const QJsonObject &json);
    // Consumes one use of the first entry that matches `path`.
    std::optional<Entry> take(const QString &path);
    void clear();
    QJsonArray pending() const;

    static QString modeName(Mode mode);

private:
    QList<Entry> _entries;
};
