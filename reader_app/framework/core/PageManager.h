#pragma once

#include "framework/core/RouteTable.h"
#include "framework/core/WindowListener.h"
#include "framework/widget/PageContainer.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class BasePage;
class WindowManager;

// Owns the route table, the page container and the window: prepares the window at start,
// switches pages, gives the window the behaviour each page asks for and remembers each page's
// window bounds.
class PageManager : public QObject, public WindowListener {
    Q_OBJECT

public:
    static inline const QString kHomeMain = QStringLiteral("/home/main");
    static constexpr double kMinimumWidth = 800;
    static constexpr double kMinimumHeight = 600;

    // The manager of the running application, made on first use over the application window.
    static PageManager &instance();

    // A manager over `windowManager`; it serves as `instance()` while it lives (tests).
    explicit PageManager(WindowManager &windowManager, QObject *parent = nullptr);
    ~PageManager() override;

    // Makes the page container, gets the window ready and asks for the main page. Hand
    // `pageContainer()` to the view once this completes; the switch happens when it is mounted.
    QCoro::Task<void> prepare(RouteTable routes);

    static void switchPage(const QString &name);
    // Allows or suspends dragging the window by the page content, once the container is mounted.
    static void enableMovable(bool enabled);

    // The page the container shows, or null.
    BasePage *currentPage() const;
    // Null before `prepare`.
    PageContainer *pageContainer() const { return _pageContainer; }
    WindowManager &windowManager() const { return _windowManager; }
    bool isSwitching() const { return _switching; }
    int switchCount() const { return _switchCount; }

    void onWindowMoved() override;
    void onWindowResized() override;
    void onDpiChanged() override;

private:
    friend class PageUtils;

    void _switchPage(const QString &name);
    void _switchPageWindow(BasePage *page);
    void _onWindowReady();
    void _saveBoundsIfShown();
    void _saveWindowBounds(const QString &name);
    bool _showsPage(const QString &name) const;
    // `bounds` inside the area of the screen it is on.
    QRectF _onScreen(const QRectF &bounds) const;
    // The size of that screen's area; unbounded when no screen is known.
    QSizeF _screenSizeAt(const QRectF &bounds) const;
    // 800 by 600, or less where the screen there is smaller.
    QSizeF _minimumSizeAt(const QRectF &bounds) const;
    // Runs `work` after `delayMs` unless this manager is gone by then.
    void _later(qint64 delayMs, std::function<void()> work);

    WindowManager &_windowManager;
    QPointer<PageManager> _previous;
    QPointer<PageContainer> _pageContainer;
    RouteTable _routes;
    bool _switching = false;
    int _switchCount = 0;
    double _lastPixelRatio = 0.0;
    QSizeF _startSize;
    std::optional<QString> _currentPageName;
    // The window as each page was left, for the next page's place and the page's way back.
    struct LeftWindow {
        QRectF bounds;
        bool maximized = false;
    };
    QHash<QString, LeftWindow> _left;
};
