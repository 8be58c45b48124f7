#pragma once

#include "business/home/main/base/theme/utils/AppThemeStyle.h"

// Told, in registration order, before a theme takes effect.
class IAppThemeViewModelEvent {
public:
    virtual ~IAppThemeViewModelEvent() = default;
    // `isInit`: the style is the one stored, applied at start.
    virtual void appThemeStyleChanged(AppThemeStyle style, bool isInit)
    {
        Q_UNUSED(style);
        Q_UNUSED(isInit);
    }
};
