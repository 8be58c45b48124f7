#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One action of the shortcut table. Its default combination is also the action's id and never
// changes; a null custom combination means the default applies, an empty one means none.
class ShortcutItemModel {
public:
    std::optional<QString> name;
    std::optional<QStringList> defaultFlagKeyCode;
    std::optional<QStringList> customFlagKeyCode;
    bool hasEdited = false;
    std::optional<bool> enableGlobal;
    bool isEditing = false;
    bool isConflict = false;

    // The custom combination, else the default, else none.
    QStringList effectiveKeyCode() const;

    // Throws std::runtime_error when a key code is not a string.
    static ShortcutItemModel fromJson(const QJsonObject &object);
    // The object with its keys in their fixed order.
    QByteArray toJson() const;
};
