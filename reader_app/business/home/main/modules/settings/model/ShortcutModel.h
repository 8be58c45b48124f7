#pragma once

#include "business/home/main/modules/settings/model/ShortcutItemModel.h"

#include <QByteArray>
#include <QList>

// The keyboard-shortcut table.
class ShortcutModel {
public:
    QList<ShortcutItemModel> shortcut;

    // The JSON array of the items, as the preference store keeps it.
    QByteArray shortcutJson() const
    {
        QByteArray text("[");
        for (qsizetype i = 0; i < shortcut.size(); ++i) {
            if (i > 0)
                text.append(',');
            text.append(shortcut[i].toJson());
        }
        return text.append(']');
    }
};
