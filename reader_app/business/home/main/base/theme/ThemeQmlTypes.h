#pragma once

// The theme as QML sees it, module "Quorvel.Theme": the singleton `AppTheme` (the application's
// `AppThemeViewModel`, made at its first use) and the enumerations, read scoped:
// `AppThemeStyles.AppThemeStyle.dark`, `AppThemeColors.AppThemeColor.color3`. The theme views
// import it, so any view can take theme colours without being handed a view model.
class ThemeQmlTypes {
public:
    // Runs once when the application object exists (a startup hook), and at the latest from
    // the start-up's framework step; later calls do nothing.
    static void registerTypes();
};
