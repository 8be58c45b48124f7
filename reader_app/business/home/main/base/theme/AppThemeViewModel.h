#pragma once

#include "framework/bind/BaseChangeNotifier.h"

enum class AppThemeStyle { light, book, dark, comfortable };

// The application's theme. Application-wide: made at its first lookup and kept for the run.
class AppThemeViewModel : public BaseChangeNotifier {
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)

public:
    AppThemeViewModel();

    AppThemeStyle appThemeStyle() const { return _appThemeStyle; }
    bool isDark() const { return _appThemeStyle == AppThemeStyle::dark; }

private:
    AppThemeStyle _appThemeStyle = AppThemeStyle::light;
};
