#pragma once

#include <QString>
#include <QVariantMap>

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

    BookError(Kind kind, const QString &message);

    static BookError division(const QString &message);

    Kind kind() const { return _kind; }
    QString message() const { return _message; }
    // {"code": -1, "message": message} for a division failure; empty otherwise.
    QVariantMap errorMap() const;

private:
    Kind _kind;
    QString _message;
};
