#pragma once

#include "business/home/main/base/theme/utils/AppThemeStyle.h"

// What the theme offers other view models.
class AppThemeViewModelInterface {
public:
    virtual ~AppThemeViewModelInterface() = default;
    virtual AppThemeStyle appThemeStyle() const = 0;
};
