/*
 * Holds the chosen colour style, stored in preferences, and two palettes: the current one and the
 * previous one. The constructor loads the stored style into both palettes. On the next timer turn
 * it replays that style through `setAppThemeStyle` with `_isInit` true, so registered listeners
 * hear it as the start-up style. Each later change tells listeners first and moves the outgoing
 * style into the previous palette. After `kCatchUpMs`, a timer brings the previous palette to the
 * current style and emits `lastThemeColorsChanged`.
 */
#include "business/home/main/base/theme/AppThemeViewModel.h"

#include "business/home/main/base/theme/IAppThemeViewModelEvent.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Preferences.h"

#include <QPointer>

namespace {

QVariantList colorList(const ThemeColor &palette)
{
    QVariantList colors;
    // One colour per slot, so list index i is slot i; `fromRgba` keeps each value's alpha.
    for (int slot = 0; slot < AppThemeColors::kCount; ++slot)
        colors.append(QColor::fromRgba(palette.getListenColor(AppThemeColor(slot))));
    return colors;
}

QVariantList colorList(const QList<QRgb> &values)
{
    QVariantList colors;
    for (QRgb value : values)
        colors.append(QColor::fromRgba(value));
    return colors;
}

bool isStyleIndex(qint64 index)
{
    // Guards every conversion from a number, so a stored or QML value outside the enumeration
    // never becomes a style.
    return index >= 0 && index < AppThemeStyles::kCount;
}

} // namespace

AppThemeViewModel::AppThemeViewModel()
{
    // The stored palette is in place before the first frame; the listeners hear of it once the
    // page has registered them, on the next turn.
    _appThemeStyle = storedStyle();
    _themeColor.updateColorData(_appThemeStyle);
    _lastThemeColor = _themeColor;
    _initTimer.start(0, [this] { _initData(); });
}

AppThemeStyle AppThemeViewModel::storedStyle()
{
    const std::optional<qint64> index = Preferences::instance().getInt(kAppThemeStyleKey);
    // Nothing stored, or a negative value, gives light.
    return index && isStyleIndex(*index) ? AppThemeStyle(*index) : AppThemeStyle::light;
}

void AppThemeViewModel::_initData()
{
    setAppThemeStyle(_appThemeStyle);
    // Cleared after this first call, so only the start-up replay reaches listeners with isInit
    // true.
    _isInit = false;
}

void AppThemeViewModel::setAppThemeStyle(AppThemeStyle style)
{
    if (BusinessDelegator *registry = delegator()) {
        for (IAppThemeViewModelEvent *listener : registry->dispatchEvent<IAppThemeViewModelEvent>())
            listener->appThemeStyleChanged(style, _isInit);
    }
    // Reads `_appThemeStyle` before it is replaced, so the previous palette holds the outgoing
    // style; in the start-up replay both palettes get the same style.
    _lastThemeColor.updateColorData(_appThemeStyle);
    _appThemeStyle = style;
    _themeColor.updateColorData(style);
    Preferences::instance().setInt(kAppThemeStyleKey, static_cast<int>(style));
    notifyListeners();
    // One timer per change, each taking the style current when it fires.
    TimeSource::current().startTimer(kCatchUpMs, false, [self = QPointer<AppThemeViewModel>(this)] {
        if (!self)
            return;
        self->_lastThemeColor.updateColorData(self->_appThemeStyle);
        emit self->lastThemeColorsChanged();
    });
}

void AppThemeViewModel::setAppThemeStyleIndex(int index)
{
    // Out-of-range values are ignored, leaving the style unchanged.
    if (isStyleIndex(index))
        setAppThemeStyle(AppThemeStyle(index));
}

QString AppThemeViewModel::themeImageName(const QString &imageName,
                                          const QList<AppThemeStyle> &themeStyles,
                                          AppThemeStyle style)
{
    static const QLatin1String kPng(".png");
    // A style without its own asset uses the plain name.
    if (!themeStyles.contains(style))
        return imageName;
    // For example, "icon.png" in dark becomes "icon_dark.png"; a name without ".png" has the
    // suffix appended, so "icon" becomes "icon_dark.png".
    const QString base = imageName.endsWith(kPng) ? imageName.chopped(kPng.size()) : imageName;
    switch (style) {
    case AppThemeStyle::light:
        return base + QLatin1String("_light.png");
    case AppThemeStyle::book:
        return base + QLatin1String("_book.png");
    case AppThemeStyle::dark:
        return base + QLatin1String("_dark.png");
    case AppThemeStyle::comfortable:
        return base + QLatin1String("_comfortable.png");
    }
    // Reached only for a value outside the four cases.
    return imageName;
}

QString AppThemeViewModel::themeImageName(const QString &imageName,
                                          const QVariantList &themeStyles, int style) const
{
    QList<AppThemeStyle> styles;
    for (const QVariant &entry : themeStyles) {
        bool ok = false;
        const int index = entry.toInt(&ok);
        // Entries that are not numbers, or not styles, are skipped.
        if (ok && isStyleIndex(index))
            styles.append(AppThemeStyle(index));
    }
    // An out-of-range `style` falls back to the current style.
    const AppThemeStyle current = isStyleIndex(style) ? AppThemeStyle(style) : _appThemeStyle;
    return themeImageName(imageName, styles, current);
}

QStringList AppThemeViewModel::themeItemNames() const
{
    // Each of the three item lists has four entries, read side by side by index.
    return {QStringLiteral("默认"), QStringLiteral("护眼"), QStringLiteral("夜间"),
            QStringLiteral("舒适")};
}

QList<QRgb> AppThemeViewModel::themeItemColorValues() const
{
    // The dark swatch is a shade off the dark palette's background.
    return {0xFFFFFFFF, 0xFFF6EFDB, 0xFF10252E, 0xFFCBE2CC};
}

QList<QRgb> AppThemeViewModel::themeItemBorderColorValues() const
{
    // The first border is fully transparent, with alpha 0.
    return {0x00000000, 0xFFCCD4DB, 0xFFCCD4DB, 0xFFCCD4DB};
}

QVariantList AppThemeViewModel::themeColors() const
{
    return colorList(_themeColor);
}

QVariantList AppThemeViewModel::lastThemeColors() const
{
    return colorList(_lastThemeColor);
}

QVariantList AppThemeViewModel::themeItemColors() const
{
    return colorList(themeItemColorValues());
}

QVariantList AppThemeViewModel::themeItemBorderColors() const
{
    return colorList(themeItemBorderColorValues());
}
