/*
 * Keeps the reader's appearance: font, text and background colours, four slider values and
 * double-page mode. The constructor shows the stored colours at once; after kLoadDelayMs,
 * _defaultSetting reads the theme, the system's font families and the stored preferences, falling
 * back to theme colours and fixed defaults for anything missing or out of range. Each update
 * writes its preference and notifies listeners. Slider and double-mode changes are also broadcast
 * to AppearanceViewModelEvent listeners through the registry, and most changes report a JSON
 * snapshot through SettingsDot. reset removes every key and reruns the load.
 */
#include "business/home/main/base/appearance/AppearanceViewModel.h"

#include "base/utils/OrderedJson.h"
#include "base/widget/ToastUtils.h"
#include "business/home/main/base/appearance/AppearanceViewModelEvent.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/base/theme/AppThemeViewModelInterface.h"
#include "business/home/main/modules/settings/SettingsDot.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Detached.h"
#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"
#include "framework/core/WindowManager.h"
#include "framework/utils/Console.h"
#include "framework/utils/DebounceUtil.h"
#include "framework/utils/NumberText.h"
#include "system_plugin/SystemPlugin.h"

#include <QFont>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Stands in for "OPPOSans", which the design asks for and which this platform does not ship.
const QString kBundledFontFamily = QStringLiteral("Noto Sans CJK SC");

// A slider maps position 0..1 linearly onto base..base+span; font size at 0.5 gives 14 + 0.5 × 12
// = 20, its default, and a margin of 28 sits at (28 − 16) / 32 = 0.375.
struct SliderRange {
    double base;
    double span;
};

SliderRange rangeOf(AppearanceSettingType type)
{
    switch (type) {
    case AppearanceSettingType::fontSize:
        return {14, 12};
    case AppearanceSettingType::letterSpacing:
        return {0, 5};
    case AppearanceSettingType::rowSpacing:
        return {1, 1.5};
    case AppearanceSettingType::margin:
        return {16, 32};
    }
    // Reached only for a value outside the enum; the span of 1 keeps getSliderValue from dividing
    // by zero.
    return {0, 1};
}

const QString &keyOf(AppearanceSettingType type)
{
    switch (type) {
    case AppearanceSettingType::fontSize:
        return AppearanceViewModel::kBookTextFontKey;
    case AppearanceSettingType::letterSpacing:
        return AppearanceViewModel::kBookLetterSpaceKey;
    case AppearanceSettingType::rowSpacing:
        return AppearanceViewModel::kBookRowSpaceKey;
    case AppearanceSettingType::margin:
        return AppearanceViewModel::kBookMarginKey;
    }
    return AppearanceViewModel::kBookTextFontKey;
}

bool isSettingType(int type)
{
    // Accepts 0 to 3, the four enum values in declaration order, so any other integer from the
    // view is ignored.
    return type >= 0 && type <= static_cast<int>(AppearanceSettingType::margin);
}

// A stored colour: an unsigned 32-bit ARGB value; anything else counts as not stored.
std::optional<QRgb> storedColor(const QString &key)
{
    const std::optional<qint64> value = Preferences::instance().getInt(key);
    // Bounds are checked before the cast, so a negative or wider value is rejected rather than cut
    // down to 32 bits.
    if (!value || *value < 0 || *value > 0xFFFFFFFFLL)
        return std::nullopt;
    return static_cast<QRgb>(*value);
}

// A stored slider value within the slider's range; anything else counts as not stored.
std::optional<double> storedSetting(AppearanceSettingType type)
{
    const std::optional<double> value = Preferences::instance().getDouble(keyOf(type));
    const SliderRange range = rangeOf(type);
    // Both ends are inclusive; a stored font size of 27 exceeds 14 + 12 and falls back to the
    // default 20, as does NaN or infinity.
    if (!value || !std::isfinite(*value) || *value < range.base || *value > range.base + range.span)
        return std::nullopt;
    return value;
}

std::optional<QString> storedFont()
{
    std::optional<QString> font = Preferences::instance().getString(AppearanceViewModel::kBookCurrentFontKey);
    // Blank or whitespace-only names count as unset, so the load falls back to the first list
    // entry, kDefaultFont.
    if (font && font->trimmed().isEmpty())
        return std::nullopt;
    return font;
}

} // namespace

AppearanceViewModel::AppearanceViewModel()
    : _fontShowNameMap{{kDefaultFont, QStringLiteral("默认 - 设计师推荐")}}
{
    installDefaultFont();
    // One controller per setting type, in settingTypes order, so controller i drives type i.
    for (int i = 0; i < int(settingTypes().size()); ++i)
        _sliderControllers.push_back(new CustomSliderController(this));
    // The reading area shows the stored colours from the first frame rather than flashing white
    // until the load; the load then finds nothing to fade.
    ThemeColor stored;
    // The colours come from the stored style here; the load later takes the style from the
    // registry's theme interface.
    stored.updateColorData(AppThemeViewModel::storedStyle());
    _currentTextColor = storedColor(kBookTextColorKey).value_or(stored.color3());
    _currentBgColor = storedColor(kBookBgColorKey).value_or(stored.color1());
    // Equal last and current colours mean the view has nothing to fade from.
    _lastBgColor = _currentBgColor;
    _loadTimer.start(kLoadDelayMs, [this] {
        runDetached(_defaultSetting(), QStringLiteral("[Appearance] load failed: "));
    });
}

void AppearanceViewModel::installDefaultFont()
{
    // The flag is process-wide, as is the QFont substitution, so later instances skip it.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QFont::insertSubstitution(kDefaultFont, kBundledFontFamily);
}

QString AppearanceViewModel::currentShowFont() const
{
    // Empty until the load has set a font.
    if (!_currentFont)
        return QString();
    for (const auto &[family, shown] : _fontShowNameMap) {
        if (family == *_currentFont)
            return shown;
    }
    // A family without a display name is shown as itself.
    return *_currentFont;
}

QStringList AppearanceViewModel::settingTitles() const
{
    return {QStringLiteral("字号"), QStringLiteral("字间距"), QStringLiteral("行间距"),
            QStringLiteral("边距")};
}

std::vector<AppearanceSettingType> AppearanceViewModel::settingTypes() const
{
    return {AppearanceSettingType::fontSize, AppearanceSettingType::letterSpacing,
            AppearanceSettingType::rowSpacing, AppearanceSettingType::margin};
}

QVariantList AppearanceViewModel::sliderControllerList() const
{
    QVariantList controllers;
    for (CustomSliderController *controller : _sliderControllers)
        controllers.append(QVariant::fromValue<QObject *>(controller));
    return controllers;
}

void AppearanceViewModel::_reloadSliders()
{
    const std::vector<AppearanceSettingType> types = settingTypes();
    // Bounded by both lists in case they differ in length.
    for (size_t i = 0; i < types.size() && i < _sliderControllers.size(); ++i)
        _sliderControllers[i]->reload(getSliderValue(types[i], _valueOf(types[i])));
}

QVariantList AppearanceViewModel::sliderPositions() const
{
    QVariantList positions;
    for (AppearanceSettingType type : settingTypes())
        positions.append(getSliderValue(type, _valueOf(type)));
    return positions;
}

double AppearanceViewModel::_valueOf(AppearanceSettingType type) const
{
    // Casts away const only to reuse _slot's switch; the slot is only read here.
    return const_cast<AppearanceViewModel *>(this)->_slot(type);
}

double &AppearanceViewModel::_slot(AppearanceSettingType type)
{
    switch (type) {
    case AppearanceSettingType::fontSize:
        return _fontSize;
    case AppearanceSettingType::letterSpacing:
        return _letterSpacing;
    case AppearanceSettingType::rowSpacing:
        return _rowSpacing;
    case AppearanceSettingType::margin:
        return _margin;
    }
    return _fontSize;
}

void AppearanceViewModel::updateSetting(AppearanceSettingType type, double position)
{
    // NaN must go first: std::clamp compares false against both ends and would pass it through.
    if (std::isnan(position))
        return;
    // A slider never reports beyond its ends; a caller that does would store a value the next
    // load rejects.
    position = std::clamp(position, 0.0, 1.0);
    const SliderRange range = rangeOf(type);
    // For example, letter spacing at position 0.2 stores 0 + 0.2 × 5 = 1, its default.
    const double value = range.base + position * range.span;
    _slot(type) = value;
    Preferences::instance().setDouble(keyOf(type), value);
    // Listeners hear every move, but the SettingsDot report waits until the slider has been still
    // for kSliderTrackDelayMs and then reads the latest values; the QPointer skips it if the view
    // model is gone.
    DebounceUtil::debounce(kSetReadDebounceTag, kSliderTrackDelayMs,
                           [self = QPointer<AppearanceViewModel>(this)] {
                               if (self)
                                   self->_settingsDot(false);
                           });
    notifyListeners();
    _tellSettingsChanged();
}

void AppearanceViewModel::updateSetting(int type, double position)
{
    if (isSettingType(type))
        updateSetting(AppearanceSettingType(type), position);
}

void AppearanceViewModel::updateTextColor(QRgb color)
{
    _currentTextColor = color;
    // A QRgb is unsigned, so the stored integer lies in the range storedColor accepts.
    Preferences::instance().setInt(kBookTextColorKey, qint64(color));
    notifyListeners();
}

void AppearanceViewModel::updateBgColor(QRgb color)
{
    _setCurrentBgColor(color);
    Preferences::instance().setInt(kBookBgColorKey, qint64(color));
}

void AppearanceViewModel::_setCurrentBgColor(QRgb color)
{
    // The previous colour stays in _lastBgColor so the view can fade from it, until the timer
    // copies the current colour over it.
    _lastBgColor = _currentBgColor;
    _currentBgColor = color;
    notifyListeners();
    emit lastBgColorChanged();
    // One timer per change, each taking the colour current when it fires.
    TimeSource::current().startTimer(kBgCatchUpMs, false, [self = QPointer<AppearanceViewModel>(this)] {
        if (!self)
            return;
        self->_lastBgColor = self->_currentBgColor;
        emit self->lastBgColorChanged();
    });
}

void AppearanceViewModel::updateCurrentFont(const QString &name)
{
    QString family = name;
    // Maps a display name back to its family; a name not in the map is taken as the family itself.
    for (const auto &[candidate, shown] : _fontShowNameMap) {
        if (shown == name)
            family = candidate;
    }
    _currentFont = family;
    Preferences::instance().setString(kBookCurrentFontKey, family);
    _settingsDot(false);
    notifyListeners();
}

void AppearanceViewModel::updateColorType(AppearanceColorType type)
{
    _colorType = type;
    notifyListeners();
}

void AppearanceViewModel::updateColorType(int type)
{
    // Integers other than the two enum values are ignored.
    if (type == static_cast<int>(AppearanceColorType::text)
        || type == static_cast<int>(AppearanceColorType::background))
        updateColorType(AppearanceColorType(type));
}

void AppearanceViewModel::updateDoubleModeEnable()
{
    _setEnableDoubleMode(!_enableDoubleMode);
    _settingsDot(false);
}

void AppearanceViewModel::_setEnableDoubleMode(bool enabled)
{
    _enableDoubleMode = enabled;
    notifyListeners();
    // Without a registry the change is only stored; listeners are told before the preference is
    // written.
    if (BusinessDelegator *registry = delegator()) {
        for (AppearanceViewModelEvent *listener : registry->dispatchEvent<AppearanceViewModelEvent>())
            listener->doubleModeStatusChanged(enabled);
    }
    Preferences::instance().setString(kBookEnableDoubleModeKey,
                                      enabled ? QStringLiteral("1") : QStringLiteral("0"));
}

void AppearanceViewModel::showFontSelectWidget(bool show)
{
    _showFontSelect = show;
    notifyListeners();
}

void AppearanceViewModel::showDoubleModeInfo()
{
    ToastUtils::debounceToast(QStringLiteral("当字体或间距设置过大时, 双页浏览暂不生效"));
}

void AppearanceViewModel::hiddenFontSelect()
{
    showFontSelectWidget(false);
}

void AppearanceViewModel::reset()
{
    runDetached(_reset(), QStringLiteral("[Appearance] reset failed: "));
}

QCoro::Task<void> AppearanceViewModel::_reset()
{
    QPointer<AppearanceViewModel> self(this);
    Preferences &store = Preferences::instance();
    // With every key removed, the load below finds nothing stored and takes theme colours and
    // fixed defaults.
    for (const QString &key : {kBookCurrentFontKey, kBookTextColorKey, kBookBgColorKey, kBookTextFontKey,
                               kBookLetterSpaceKey, kBookRowSpaceKey, kBookMarginKey,
                               kBookEnableDoubleModeKey})
        store.remove(key);
    co_await _defaultSetting();
    // The view model may be deleted while the load awaits, so the report goes through the guard.
    if (self)
        self->_settingsDot(true);
}

double AppearanceViewModel::getSliderValue(AppearanceSettingType type, double value) const
{
    const SliderRange range = rangeOf(type);
    // Inverse of the mapping in updateSetting: a font size of 20 gives (20 − 14) / 12 = 0.5.
    return (value - range.base) / range.span;
}

double AppearanceViewModel::estimateScaleRatio() const
{
    // Each value is divided by its span and weighted; with the defaults 20, 1, 1.8 and 28 this
    // gives 5.83 × 0.22 × 2.4 × 0.9625 ≈ 2.96, or about 1.48 at a pixel ratio of 2. A letter
    // spacing of 0 makes the whole product 0.
    const double ratio = (_fontSize / 12 * 3.5) * (_letterSpacing / 5 * 1.1)
                         * (_rowSpacing / 1.5 * 2) * (_margin / 32 * 1.1);
    double pixelRatio = PageManager::instance().windowManager().devicePixelRatio();
    Console::log(QStringLiteral("devicePixelRatio ") + NumberText::realText(pixelRatio));
    // A window not yet on a screen may report nothing usable.
    if (!std::isfinite(pixelRatio) || pixelRatio <= 0)
        pixelRatio = 1;
    return ratio / pixelRatio;
}

void AppearanceViewModel::appThemeStyleChanged(AppThemeStyle style, bool isInit)
{
    // At start the stored colours stand; only a choice of theme replaces them.
    if (isInit)
        return;
    // A theme choice overwrites and stores both colours from the new style, and the sliders reload
    // from the current values.
    _themeColor.updateColorData(style);
    updateTextColor(_themeColor.color3());
    updateBgColor(_themeColor.color1());
    _reloadSliders();
    _settingsDot(false);
}

QCoro::Task<void> AppearanceViewModel::_defaultSetting()
{
    QPointer<AppearanceViewModel> self(this);
    // Light stands when there is no registry or no theme interface in it.
    AppThemeStyle style = AppThemeStyle::light;
    if (BusinessDelegator *registry = delegator()) {
        if (AppThemeViewModelInterface *theme = registry->dispatchInterface<AppThemeViewModelInterface>())
            style = theme->appThemeStyle();
    }
    _themeColor.updateColorData(style);

    // Without the system's families the stored settings still apply; only the list is short.
    QStringList families;
    try {
        // A failed lookup leaves families empty, so the list holds only kDefaultFont.
        families = co_await SystemPlugin::instance().getFontFamilyNames();
    } catch (const std::exception &error) {
        Console::log(QStringLiteral("[Appearance] font families unavailable: ") + QString::fromUtf8(error.what()));
    }
    // After the await the view model may be deleted or disposed, and nothing below may touch it
    // then.
    if (!self || disposed())
        co_return;
    // kDefaultFont always leads and empty or repeated families are dropped, so first() below
    // always has an entry.
    _fontList = QStringList{kDefaultFont};
    for (const QString &family : std::as_const(families)) {
        if (!family.isEmpty() && !_fontList.contains(family))
            _fontList.append(family);
    }

    _currentFont = storedFont().value_or(_fontList.first());
    _currentTextColor = storedColor(kBookTextColorKey).value_or(_themeColor.color3());
    // This goes through _setCurrentBgColor, so a colour that differs from the one the constructor
    // showed fades in.
    _setCurrentBgColor(storedColor(kBookBgColorKey).value_or(_themeColor.color1()));
    // Missing or out-of-range values fall back to these defaults: font size 20, letter spacing 1,
    // row spacing 1.8, margin 28.
    _fontSize = storedSetting(AppearanceSettingType::fontSize).value_or(20);
    _letterSpacing = storedSetting(AppearanceSettingType::letterSpacing).value_or(1);
    _rowSpacing = storedSetting(AppearanceSettingType::rowSpacing).value_or(1.8);
    _margin = storedSetting(AppearanceSettingType::margin).value_or(28);
    // Only "0" turns it off.
    _setEnableDoubleMode(Preferences::instance().getString(kBookEnableDoubleModeKey) != QStringLiteral("0"));

    _fontShowList.clear();
    // Display names are built in _fontList order, so entry i of _fontShowList names family i.
    for (const QString &family : std::as_const(_fontList)) {
        QString shown = family;
        for (const auto &[candidate, name] : _fontShowNameMap) {
            if (candidate == family)
                shown = name;
        }
        _fontShowList.append(shown);
    }

    notifyListeners();
    _tellSettingsChanged();
    // The sliders reload last, from the values just set.
    _reloadSliders();
}

void AppearanceViewModel::_tellSettingsChanged()
{
    if (BusinessDelegator *registry = delegator()) {
        for (AppearanceViewModelEvent *listener : registry->dispatchEvent<AppearanceViewModelEvent>())
            listener->onAppearanceSettingsChanged();
    }
}

void AppearanceViewModel::_settingsDot(bool isReset)
{
    // Numbers go in as text from NumberText and colours as the decimal of their unsigned value, so
    // every value handed to OrderedJson is a string.
    const auto real = [](double value) { return QJsonValue(NumberText::realText(value)); };
    const QString od = QString::fromUtf8(OrderedJson::write({
        {QStringLiteral("enableDoubleMode"), _enableDoubleMode ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("textColor"), QString::number(_currentTextColor)},
        {QStringLiteral("bgColor"), QString::number(_currentBgColor)},
        {QStringLiteral("fontSize"), real(_fontSize)},
        {QStringLiteral("letterSpacing"), real(_letterSpacing)},
        {QStringLiteral("rowSpacing"), real(_rowSpacing)},
        {QStringLiteral("margin"), real(_margin)},
        {QStringLiteral("font"), _currentFont.value_or(QString())},
    }));
    // The first argument is "1" after reset and "0" for any other change.
    SettingsDot::evtkSetReadInSetting(isReset ? QStringLiteral("1") : QStringLiteral("0"), od,
                                      SettingsDot::readingBookName(delegator()));
}
