/*
 * Turns request bodies into an ordered list of FormField values for urlencoded and multipart
 * forms, and builds the name-to-value map that a signature is checked against. parse chooses the
 * parser from the media type and passes on the multipart boundary parameter; a body with no
 * content type is read as urlencoded. signingMap puts a fixed text in place of each file part's
 * content, and since it builds a map, a repeated field name keeps only its last value.
 */
#include "FormData.h"

#include <QUrl>

namespace {

// Form encoding writes spaces as "+", so they are turned back before percent-decoding; a literal
// plus arrives as %2B and survives.
QString decodeComponent(QByteArray raw)
{
    raw.replace('+', ' ');
    return QUrl::fromPercentEncoding(raw);
}

// The value of `key` in a header parameter list such as `form-data; name="a"; filename="b"`.
QByteArray headerParameter(const QByteArray &header, const QByteArray &key)
{
    // Keys are compared lowercased, so `key` must be passed in lower case; surrounding quotes are
    // removed only when both ends have one.
    for (QByteArray part : header.split(';')) {
        part = part.trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq <= 0 || part.left(eq).trimmed().toLower() != key)
            continue;
        QByteArray value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

QList<FormField> FormData::parseUrlEncoded(const QByteArray &body)
{
    QList<FormField> fields;
    // Empty pairs, as in "a=1&&b=2" or after a trailing "&", are skipped; a pair with no "=" gives
    // a field with that name and a null value.
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        FormField field;
        field.name = decodeComponent(eq < 0 ? pair : pair.left(eq));
        field.value = eq < 0 ? QString() : decodeComponent(pair.mid(eq + 1));
        fields.append(field);
    }
    return fields;
}

bool FormData::parseMultipart(const QByteArray &boundary, const QByteArray &body,
                              QList<FormField> *out)
{
    if (boundary.isEmpty())
        return false;
    // Each part starts at "--boundary"; any preamble before the first delimiter is ignored.
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return false;
    while (true) {
        pos += delimiter.size();
        // After a delimiter comes either "--", which ends the body, or CRLF, which starts another
        // part; anything else makes the whole body unreadable.
        if (body.mid(pos, 2) == "--")
            return true; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return false;
        pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            return false;
        // A part's content ends at CRLF plus the next delimiter; that CRLF belongs to the
        // delimiter, so pos = next + 2 lands on "--boundary" for the next round.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            return false;

        FormField field;
        // Header lines are split on LF only, and trimming removes the trailing CR before the
        // comparison; a part without Content-Disposition keeps an empty name.
        for (const QByteArray &line : body.mid(pos, headEnd - pos).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0 || line.left(colon).trimmed().toLower() != "content-disposition")
                continue;
            const QByteArray disposition = line.mid(colon + 1).trimmed();
            field.name = QString::fromUtf8(headerParameter(disposition, "name"));
            // A filename parameter, even an empty one, marks the part as a file whose content is
            // kept as raw bytes; text parts are decoded as UTF-8.
            if (disposition.contains("filename=")) {
                field.isFile = true;
                field.fileName = QString::fromUtf8(headerParameter(disposition, "filename"));
            }
        }
        const QByteArray content = body.mid(headEnd + 4, next - headEnd - 4);
        if (field.isFile)
            field.content = content;
        else
            field.value = QString::fromUtf8(content);
        out->append(field);
        pos = next + 2;
    }
}

bool FormData::parse(const QByteArray &contentType, const QByteArray &body, QList<FormField> *out)
{
    // Example: "Multipart/Form-Data; boundary=xyz" gives the type "multipart/form-data" and the
    // boundary "xyz".
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    if (type == "multipart/form-data")
        return parseMultipart(headerParameter(contentType, "boundary"), body, out);
    if (type == "application/x-www-form-urlencoded" || (type.isEmpty() && !body.isEmpty())) {
        *out = parseUrlEncoded(body);
        return true;
    }
    // Any other content type leaves `out` unchanged and still succeeds, so such a body yields no
    // fields.
    return true;
}

QMap<QString, QString> FormData::signingMap(const QList<FormField> &fields,
                                            const QString &filePartText)
{
    QMap<QString, QString> map;
    for (const FormField &field : fields)
        map.insert(field.name, field.isFile ? filePartText : field.value);
    return map;
}
