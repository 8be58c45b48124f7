#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// Compact JSON text of an object whose keys keep the order given (QJsonObject sorts them).
class OrderedJson {
public:
    using Entries = QList<QPair<QString, QJsonValue>>;

    static QByteArray write(const Entries &entries);
};
