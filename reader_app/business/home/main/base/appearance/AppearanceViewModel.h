#pragma once

#include "base/widget/CustomSliderController.h"
#include "business/home/main/base/appearance/AppearanceColorType.h"
#include "business/home/main/base/appearance/AppearanceSettingType.h"
#include "business/home/main/base/appearance/AppearanceViewModelInterface.h"
#include "business/home/main/base/theme/IAppThemeViewModelEvent.h"
#include "business/home/main/base/theme/model/ThemeColor.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"

#include <QColor>
#include <QCoroTask>
#include <QRgb>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <utility>
#include <vector>

// How the reader shows a book: font family, text and background colours, font size, letter and
// line spacing, margin, and whether it may show two pages. Loaded 100 ms after it is made,
// stored at each change; a theme change replaces both colours. Application-wide: made at its
// first lookup and kept for the run. The main page paints its reading area with the background,
// fading from the previous one.
class AppearanceViewModel : public BaseChangeNotifier,
                            public IAppThemeViewModelEvent,
                            public AppearanceViewModelInterface {
    Q_OBJECT
    Q_PROPERTY(QColor currentTextColor READ currentTextColorValue NOTIFY changed)
    Q_PROPERTY(QColor currentBgColor READ currentBgColorValue NOTIFY changed)
    Q_PROPERTY(QColor lastBgColor READ lastBgColorValue NOTIFY lastBgColorChanged)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)
    Q_PROPERTY(double letterSpacing READ letterSpacing NOTIFY changed)
    Q_PROPERTY(double rowSpacing READ rowSpacing NOTIFY changed)
    Q_PROPERTY(double margin READ margin NOTIFY changed)
    // Empty until the first load.
    Q_PROPERTY(QString currentFont READ currentFontText NOTIFY changed)
    Q_PROPERTY(QString currentShowFont READ currentShowFont NOTIFY changed)
    Q_PROPERTY(QStringList fontList READ fontList NOTIFY changed)
    Q_PROPERTY(QStringList fontShowList READ fontShowList NOTIFY changed)
    Q_PROPERTY(bool showFontSelect READ showFontSelect NOTIFY changed)
    Q_PROPERTY(int colorType READ colorTypeIndex NOTIFY changed)
    Q_PROPERTY(bool enableDoubleMode READ enableDoubleMode NOTIFY changed)
    Q_PROPERTY(QStringList settingTitles READ settingTitles CONSTANT)
    // The slider position of each setting, in the order of `settingTitles`.
    Q_PROPERTY(QVariantList sliderPositions READ sliderPositions NOTIFY changed)
    // One controller per slider, in the same order; they move a thumb when a value changes
    // elsewhere (load, reset, theme change).
    Q_PROPERTY(QVariantList sliderControllers READ sliderControllerList CONSTANT)
    Q_PROPERTY(double estimateScaleRatio READ estimateScaleRatio NOTIFY changed)
    // The colour dialog's background: slot color2 of this view model's own palette.
    Q_PROPERTY(QColor dialogColor READ dialogColor NOTIFY changed)

public:
    static inline const QString kBookCurrentFontKey = QStringLiteral("kBookCurrentFontKey");
    static inline const QString kBookTextColorKey = QStringLiteral("kBookTextColorKey");
    static inline const QString kBookBgColorKey = QStringLiteral("kBookBgColorKey");
    static inline const QString kBookTextFontKey = QStringLiteral("kBookTextFontKey");
    static inline const QString kBookLetterSpaceKey = QStringLiteral("kBookLetterSpaceKey");
    static inline const QString kBookRowSpaceKey = QStringLiteral("kBookRowSpaceKey");
    static inline const QString kBookMarginKey = QStringLiteral("kBookMarginKey");
    static inline const QString kBookEnableDoubleModeKey = QStringLiteral("kBookEnableDoubleModeKey");
    static inline const QString kDefaultFont = QStringLiteral("OPPOSans");
    static inline const QString kSetReadDebounceTag = QStringLiteral("evtkSetReadInSetting");
    static constexpr qint64 kLoadDelayMs = 100;
    static constexpr qint64 kBgCatchUpMs = 260;
    static constexpr qint64 kSliderTrackDelayMs = 1000;

    AppearanceViewModel();

    // Maps "OPPOSans" to the bundled CJK family; once per run.
    static void installDefaultFont();

    QRgb currentTextColor() const { return _currentTextColor; }
    QRgb currentBgColor() const { return _currentBgColor; }
    QRgb lastBgColor() const { return _lastBgColor; }
    double fontSize() const { return _fontSize; }
    double letterSpacing() const { return _letterSpacing; }
    double rowSpacing() const { return _rowSpacing; }
    double margin() const { return _margin; }
    const std::optional<QString> &currentFont() const { return _currentFont; }
    QString currentShowFont() const;
    QStringList fontList() const { return _fontList; }
    QStringList fontShowList() const { return _fontShowList; }
    bool showFontSelect() const { return _showFontSelect; }
    AppearanceColorType colorType() const { return _colorType; }
    bool enableDoubleMode() const { return _enableDoubleMode; }
    QStringList settingTitles() const;
    std::vector<AppearanceSettingType> settingTypes() const;
    const ThemeColor &themeColor() const { return _themeColor; }
    const std::vector<CustomSliderController *> &sliderControllers() const { return _sliderControllers; }

    void updateSetting(AppearanceSettingType type, double position);
    void updateTextColor(QRgb color);
    // Through the background's setter: the previous colour stays for a moment.
    void updateBgColor(QRgb color);
    // The colour dialog's reports.
    Q_INVOKABLE void updateTextColor(const QColor &color) { updateTextColor(color.rgba()); }
    Q_INVOKABLE void updateBgColor(const QColor &color) { updateBgColor(color.rgba()); }
    // `name` is an entry of `fontShowList`.
    Q_INVOKABLE void updateCurrentFont(const QString &name);
    void updateColorType(AppearanceColorType type);
    Q_INVOKABLE void updateDoubleModeEnable();
    Q_INVOKABLE void showFontSelectWidget(bool show);
    // The information mark beside the double-page switch.
    Q_INVOKABLE void showDoubleModeInfo();
    Q_INVOKABLE void hiddenFontSelect() override;
    // Forgets every stored value and loads again.
    Q_INVOKABLE void reset();
    // The slider position of `value`.
    double getSliderValue(AppearanceSettingType type, double value) const;

    double estimateScaleRatio() const override;

    void appThemeStyleChanged(AppThemeStyle style, bool isInit) override;

    // For QML: `type` is an AppearanceSettingType number.
    Q_INVOKABLE void updateSetting(int type, double position);
    Q_INVOKABLE void updateColorType(int type);

signals:
    void lastBgColorChanged();

private:
    QColor currentTextColorValue() const { return QColor::fromRgba(_currentTextColor); }
    QColor currentBgColorValue() const { return QColor::fromRgba(_currentBgColor); }
    QColor lastBgColorValue() const { return QColor::fromRgba(_lastBgColor); }
    QString currentFontText() const { return _currentFont.value_or(QString()); }
    int colorTypeIndex() const { return static_cast<int>(_colorType); }
    QVariantList sliderPositions() const;
    QVariantList sliderControllerList() const;
    QColor dialogColor() const { return QColor::fromRgba(_themeColor.color2()); }
    void _reloadSliders();

    void _setCurrentBgColor(QRgb color);
    void _setEnableDoubleMode(bool enabled);
    double _valueOf(AppearanceSettingType type) const;
    double &_slot(AppearanceSettingType type);
    QCoro::Task<void> _defaultSetting();
    QCoro::Task<void> _reset();
    void _settingsDot(bool isReset);
    void _tellSettingsChanged();

    ThemeColor _themeColor;
    QRgb _currentTextColor = 0xFF323A41;
    QRgb _currentBgColor = 0xFFFFFFFF;
    QRgb _lastBgColor = 0xFFFFFFFF;
    double _fontSize = 20;
    double _letterSpacing = 1;
    double _rowSpacing = 1.8;
    double _margin = 16;
    std::optional<QString> _currentFont;
    QStringList _fontList{kDefaultFont};
    // Family to display name, in order.
    std::vector<std::pair<QString, QString>> _fontShowNameMap;
    QStringList _fontShowList;
    bool _showFontSelect = false;
    AppearanceColorType _colorType = AppearanceColorType::text;
    bool _enableDoubleMode = true;
    Timer _loadTimer;
    std::vector<CustomSliderController *> _sliderControllers;
};
