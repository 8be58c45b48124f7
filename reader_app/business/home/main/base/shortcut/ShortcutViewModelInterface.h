#pragma once

#include "business/home/main/modules/settings/model/ShortcutModel.h"

// The shortcut table, for those who look up an action's item.
class ShortcutViewModelInterface {
public:
    virtual ~ShortcutViewModelInterface() = default;
    virtual ShortcutModel data() const = 0;
};
