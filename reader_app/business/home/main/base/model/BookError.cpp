/*
 * Builds the engine's failures: the constructor hands the message to std::runtime_error as well,
 * so what() and message() tell the same text, and each factory fills the extra fields its kind
 * carries on top of that message.
 */
#include "business/home/main/base/model/BookError.h"

BookError::BookError(Kind kind, const QString &message, std::optional<IoFailure> io)
    : std::runtime_error(message.toStdString()), _kind(kind), _message(message), _io(std::move(io))
{
}

BookError BookError::io(IoFailure::Access access, const QString &path, const QString &reason)
{
    // For example, a failed read of "/books/a.txt" for the reason "No such file" gives "cannot
    // read /books/a.txt: No such file".
    const QString what = access == IoFailure::Access::write ? QStringLiteral("cannot write")
                                                            : QStringLiteral("cannot read");
    return BookError(Kind::io, QStringLiteral("%1 %2: %3").arg(what, path, reason),
                     IoFailure{access, path, reason});
}

BookError BookError::division(const QString &message)
{
    return BookError(Kind::division, message);
}

BookError BookError::decoding(const QString &encoding, qint64 offset)
{
    // decoding("UTF-8", 12) gives "the text is not valid UTF-8 (from byte 12)".
    BookError error(Kind::decoding, QStringLiteral("the text is not valid %1 (from byte %2)").arg(encoding).arg(offset));
    error._badByte = offset;
    return error;
}

BookError BookError::notText(qint64 utf8Byte, qint64 gbkByte)
{
    BookError error(Kind::decoding, QStringLiteral("the text is neither UTF-8 (not valid from byte %1) nor GBK "
                                                   "(not valid from byte %2)")
                                         .arg(utf8Byte)
                                         .arg(gbkByte));
    // Only the UTF-8 offset is kept as the bad byte; the GBK one lives on in the message alone.
    error._badByte = utf8Byte;
    error._neitherEncoding = true;
    return error;
}

QVariantMap BookError::errorMap() const
{
    // Only division failures become a toast map; callers can test the map for emptiness to tell
    // the kinds apart.
    if (_kind != Kind::division)
        return {};
    return {{QStringLiteral("code"), -1}, {QStringLiteral("message"), _message}};
}

QString BookError::messageOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BookError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
