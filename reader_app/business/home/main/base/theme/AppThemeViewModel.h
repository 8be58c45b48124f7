#pragma once

#include "business/home/main/base/theme/AppThemeViewModelInterface.h"
#include "business/home/main/base/theme/model/ThemeColor.h"
#include "business/home/main/base/theme/utils/AppThemeColor.h"
#include "business/home/main/base/theme/utils/AppThemeStyle.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QVariantList>

// The application's colour theme: the chosen style, stored, and the palettes of the current and
// the previous style, so backgrounds can fade from one to the other. Application-wide: made at
// its first lookup and kept for the run. Views reach it as the QML singleton `AppTheme`.
class AppThemeViewModel : public BaseChangeNotifier, public AppThemeViewModelInterface {
    Q_OBJECT
    // An `AppThemeStyle`; writing it chooses a theme.
    Q_PROPERTY(int appThemeStyle READ appThemeStyleIndex WRITE setAppThemeStyleIndex NOTIFY changed)
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
    // By `AppThemeColor` slot.
    Q_PROPERTY(QVariantList themeColors READ themeColors NOTIFY changed)
    Q_PROPERTY(QVariantList lastThemeColors READ lastThemeColors NOTIFY lastThemeColorsChanged)
    Q_PROPERTY(QStringList themeItemNames READ themeItemNames CONSTANT)
    Q_PROPERTY(QVariantList themeItemColors READ themeItemColors CONSTANT)
    Q_PROPERTY(QVariantList themeItemBorderColors READ themeItemBorderColors CONSTANT)

public:
    static inline const QString kAppThemeStyleKey = QStringLiteral("kAppThemeStyleKey");
    // How long the previous palette stays behind a change, a little over the views' fade.
    static constexpr qint64 kCatchUpMs = 260;

    AppThemeViewModel();

    // The stored style; light when nothing valid is stored.
    static AppThemeStyle storedStyle();
    // The asset of `imageName` (ending in ".png") for `style`: the style's own variant when the
    // style is one of `themeStyles`, else the name itself.
    static QString themeImageName(const QString &imageName, const QList<AppThemeStyle> &themeStyles,
                                  AppThemeStyle style);

    AppThemeStyle appThemeStyle() const override { return _appThemeStyle; }
    // Tells the listeners first, then takes effect and is stored; also for the current style.
    void setAppThemeStyle(AppThemeStyle style);
    bool isInit() const { return _isInit; }
    bool isDark() const { return _appThemeStyle == AppThemeStyle::dark; }

    const ThemeColor &themeColor() const { return _themeColor; }
    const ThemeColor &lastThemeColor() const { return _lastThemeColor; }

    QStringList themeItemNames() const;
    QList<QRgb> themeItemColorValues() const;
    QList<QRgb> themeItemBorderColorValues() const;

    // For QML: `themeStyles` holds `AppThemeStyle` numbers; `style` is passed so a binding
    // follows the current style.
    Q_INVOKABLE QString themeImageName(const QString &imageName, const QVariantList &themeStyles,
                                       int style) const;

signals:
    // The previous palette caught up with the current one (no rebuild: views show no fade then).
    void lastThemeColorsChanged();

private:
    int appThemeStyleIndex() const { return static_cast<int>(_appThemeStyle); }
    void setAppThemeStyleIndex(int index);
    QVariantList themeColors() const;
    QVariantList lastThemeColors() const;
    QVariantList themeItemColors() const;
    QVariantList themeItemBorderColors() const;

    void _initData();

    AppThemeStyle _appThemeStyle = AppThemeStyle::light;
    bool _isInit = true;
    ThemeColor _themeColor;
    ThemeColor _lastThemeColor;
    Timer _initTimer;
};
