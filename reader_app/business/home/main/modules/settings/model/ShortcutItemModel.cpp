/*
 * Reads one shortcut entry from a JSON object and writes it back with its keys in a fixed order.
 * On reading, key-code lists go through codesOf, which tells an absent or null list apart from a
 * real one. On writing, they go through codesValue or an empty array.
 */
#include "business/home/main/modules/settings/model/ShortcutItemModel.h"

#include "base/utils/OrderedJson.h"

#include <QJsonArray>

#include <stdexcept>

namespace {

// Absent and null give nullopt; a non-array or any non-string element throws naming the key; an
// empty array gives an empty list, which is not nullopt.
std::optional<QStringList> codesOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray())
        throw std::runtime_error(QStringLiteral("\"%1\" is not a list").arg(key).toStdString());
    QStringList codes;
    for (const QJsonValue &code : value.toArray()) {
        if (!code.isString())
            throw std::runtime_error(
                QStringLiteral("a key code of \"%1\" is not a string").arg(key).toStdString());
        codes.append(code.toString());
    }
    return codes;
}

QJsonValue codesValue(const std::optional<QStringList> &codes)
{
    return codes ? QJsonValue(QJsonArray::fromStringList(*codes)) : QJsonValue(QJsonValue::Null);
}

} // namespace

QStringList ShortcutItemModel::effectiveKeyCode() const
{
    // A set but empty custom list is returned as is, so an unbound shortcut stays unbound instead
    // of falling back to the default.
    if (customFlagKeyCode)
        return *customFlagKeyCode;
    return defaultFlagKeyCode.value_or(QStringList());
}

ShortcutItemModel ShortcutItemModel::fromJson(const QJsonObject &object)
{
    ShortcutItemModel item;
    const QJsonValue name = object.value(QStringLiteral("name"));
    // A name or enableGlobal of the wrong type is left unset rather than rejected; only the
    // key-code lists throw.
    if (name.isString())
        item.name = name.toString();
    const QJsonValue enableGlobal = object.value(QStringLiteral("enableGlobal"));
    if (enableGlobal.isBool())
        item.enableGlobal = enableGlobal.toBool();
    item.defaultFlagKeyCode = codesOf(object, QStringLiteral("defaultFlagKeyCode"));
    item.customFlagKeyCode = codesOf(object, QStringLiteral("customFlagKeyCode"));
    // hasEdited, isEditing and isConflict are written by toJson but not read here, so a parsed
    // item has them false.
    return item;
}

QByteArray ShortcutItemModel::toJson() const
{
    // An absent default list is written as an empty array, while an absent custom list stays null,
    // so the null-versus-empty distinction survives only for the custom combination.
    return OrderedJson::write({
        {QStringLiteral("name"), name ? QJsonValue(*name) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("defaultFlagKeyCode"), QJsonArray::fromStringList(defaultFlagKeyCode.value_or(QStringList()))},
        {QStringLiteral("customFlagKeyCode"), codesValue(customFlagKeyCode)},
        {QStringLiteral("hasEdited"), hasEdited},
        {QStringLiteral("enableGlobal"), enableGlobal ? QJsonValue(*enableGlobal) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("isEditing"), isEditing},
        {QStringLiteral("isConflict"), isConflict},
    });
}
