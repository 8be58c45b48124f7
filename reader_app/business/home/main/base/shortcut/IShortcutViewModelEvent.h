#pragma once

#include <QStringList>

// A bound key combination was pressed; the argument is the action id, the default combination
// of the shortcut item.
class IShortcutViewModelEvent {
public:
    virtual ~IShortcutViewModelEvent() = default;
    virtual void shortcutKeyDown(const QStringList &actionId) { (void)actionId; }
};
