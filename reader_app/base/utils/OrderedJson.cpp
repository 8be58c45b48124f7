#include "base/utils/OrderedJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A value alone: wrapped in an array by the library's writer, then unwrapped.
QByteArray valueText(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

QByteArray OrderedJson::write(const Entries &entries)
{
    QByteArray out = "{";
    bool first = true;
    for (const auto &[key, value] : entries) {
        if (!first)
            out += ',';
        first = false;
        out += valueText(QJsonValue(key));
        out += ':';
        out += valueText(value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
    }
    out += '}';
    return out;
}
