#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// The fields of a request body, in the order they came.
struct FormField {
    QString name;
    QString value;     // text fields only
    bool isFile = false;
    QString fileName;  // as the client named it; never used as a path
    QByteArray content;
};

class FormData {
public:
    // Parses an urlencoded or multipart body according to its content type; other bodies give
    // no fields. Answers false when the body claims a form but cannot be read as one.
    static bool parse(const QByteArray &contentType, const QByteArray &body, QList<FormField> *out);

    static QList<FormField> parseUrlEncoded(const QByteArray &body);
    static bool parseMultipart(const QByteArray &boundary, const QByteArray &body,
                               QList<FormField> *out);

    // Form fields as the signature sees them; a file part counts as `filePartText`.
    static QMap<QString, QString> signingMap(const QList<FormField> &fields,
                                             const QString &filePartText);
};
