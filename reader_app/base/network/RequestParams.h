#pragma once

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariant>

// A file sent as one part of a multipart form.
struct UploadFilePart {
    QString path;
    QString fileName;
};
Q_DECLARE_METATYPE(UploadFilePart)

// Query or form fields in the order they are sent (signing sorts its own copy).
using RequestParams = QList<QPair<QString, QVariant>>;

// Replaces the value of `key`, or appends it.
inline void setRequestParam(RequestParams &params, const QString &key, const QVariant &value)
{
    for (auto &entry : params) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    params.append({key, value});
}
