#pragma once

#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>
#include <stdexcept>

// How the book engine fails. A division failure carries the error map that re-division shows as a
// toast ({"code": -1, "message": ...}); every other kind carries only its message.
class BookError : public std::runtime_error {
public:
    enum class Kind {
        division, // the chapter rule found nothing usable; `errorMap` is set
        typeError, // a stored record holds a value of the wrong kind
        io, // a file could not be read or written
        decoding, // the bytes are not valid in the expected encoding
        epub, // the EPUB cannot be read
        expression, // a custom chapter expression does not compile
    };

    // What an io failure was about, for the user's words; the message keeps the log's.
    struct IoFailure {
        enum class Access { read, write };
        Access access = Access::read;
        QString path;
        QString reason; // the system's
    };

    BookError(Kind kind, const QString &message, std::optional<IoFailure> io = std::nullopt);

    static BookError division(const QString &message);
    // The bytes are not valid `encoding` from byte `offset` on: the first byte of the first
    // character that is not.
    static BookError decoding(const QString &encoding, qint64 offset);
    // The bytes are neither UTF-8 nor GBK: each stops being valid at its byte. `badByte` is the
    // UTF-8 one.
    static BookError notText(qint64 utf8Byte, qint64 gbkByte);
    // An io failure whose message is "cannot read <path>: <reason>" (or "cannot write").
    static BookError io(IoFailure::Access access, const QString &path, const QString &reason);

    Kind kind() const { return _kind; }
    QString message() const { return _message; }
    // The message of any failure, for the log: a BookError's, another exception's text, or
    // "unknown error".
    static QString messageOf(const std::exception_ptr &failure);

    // {"code": -1, "message": message} for a division failure; empty otherwise.
    QVariantMap errorMap() const;
    // Set for the io failures that named their file.
    const std::optional<IoFailure> &ioFailure() const { return _io; }
    // Set for the decoding failures that named their byte.
    const std::optional<qint64> &badByte() const { return _badByte; }
    // Whether the bytes were tried as UTF-8 and as GBK (`notText`), not only as one encoding.
    bool neitherEncoding() const { return _neitherEncoding; }

private:
    Kind _kind;
    QString _message;
    std::optional<IoFailure> _io;
    std::optional<qint64> _badByte;
    bool _neitherEncoding = false;
};
