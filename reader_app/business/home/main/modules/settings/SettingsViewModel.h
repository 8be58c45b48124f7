#pragma once

#include "business/home/main/base/theme/IAppThemeViewModelEvent.h"
#include "business/home/main/modules/rightSidebar/ISidebarEvent.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"

#include <QColor>
#include <QRgb>
#include <QString>

// The settings page's own state: the scroll bar's colour, the sidebar's width, and the guide
// that points at the settings button the first time it is used. The sections keep their state
// in the view models they edit. A page view model of the main page.
class SettingsViewModel : public BaseChangeNotifier, public ISidebarEvent, public IAppThemeViewModelEvent {
    Q_OBJECT
    Q_PROPERTY(QColor scrollBarColor READ scrollBarColorValue NOTIFY changed)
    Q_PROPERTY(double sidebarWidth READ sidebarWidth NOTIFY changed)
    Q_PROPERTY(bool guideShown READ guideShown NOTIFY changed)
    // The sizes the shown guide was built with.
    Q_PROPERTY(double guideSidebarWidth READ guideSidebarWidth NOTIFY changed)
    Q_PROPERTY(double guideWindowHeight READ guideWindowHeight NOTIFY changed)

public:
    static inline const QString kSettingsGuideKey = QStringLiteral("kSettingsGuideKey");
    static constexpr qint64 kGuideDelayMs = 250;
    static constexpr QRgb kScrollBarColor = 0x66BCBCBC;
    static constexpr QRgb kScrollBarDarkColor = 0x66CCD4DB;

    explicit SettingsViewModel(QObject *parent = nullptr);

    QRgb scrollBarColor() const { return _scrollBarColor; }
    double sidebarWidth() const { return _sidebarWidth; }
    bool guideShown() const { return _guideShown; }
    double guideSidebarWidth() const { return _guideSidebarWidth; }
    double guideWindowHeight() const { return _guideWindowHeight; }

    // Shows the settings page, or hides the sidebar when it shows it.
    Q_INVOKABLE void showOrHide();
    // Puts the guide over the window 250 ms later unless it was closed once before.
    Q_INVOKABLE void showGuide();
    // The tap on the guide's picture: gone for good.
    Q_INVOKABLE void closeGuide();

    // The top row's account buttons. Login opens the login dialog on `context`; logout asks
    // "确认登出?" first.
    Q_INVOKABLE void login(QObject *context);
    Q_INVOKABLE void logout();
    // The phone text as the top row shows it: the part after its last space, with characters 4
    // to 8 masked when that part has eleven.
    Q_INVOKABLE static QString maskPhone(const QString &phone);
    // A tap on a theme swatch (also the current one), tracked with the open book's name.
    Q_INVOKABLE void chooseTheme(int index, const QString &bookName);
    Q_INVOKABLE void feedback(QObject *context);

    // ISidebarEvent
    void sidebarWidthChanged(double width) override;
    // IAppThemeViewModelEvent
    void appThemeStyleChanged(AppThemeStyle style, bool isInit) override;

private:
    QColor scrollBarColorValue() const { return QColor::fromRgba(_scrollBarColor); }

    QRgb _scrollBarColor = kScrollBarColor;
    double _sidebarWidth = 0;
    bool _guideShown = false;
    double _guideSidebarWidth = 0;
    double _guideWindowHeight = 0;
    Timer _guideTimer;
};
