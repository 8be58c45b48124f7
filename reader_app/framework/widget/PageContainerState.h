#pragma once

#include "framework/core/BasePage.h"
#include "framework/core/BasePageState.h"
#include "framework/core/TimeSource.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class RequireMovable;
class WindowManager;

// What the page container shows: one page at a time, built only while the content is visible.
// Building a page makes its state; hiding the content or showing another page disposes it.
class PageContainerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *page READ page NOTIFY pageChanged)
    // The state and view of the page as built now; null and empty while nothing is built.
    Q_PROPERTY(QObject *pageState READ pageState NOTIFY builtChanged)
    Q_PROPERTY(QUrl pageView READ pageView NOTIFY builtChanged)
    Q_PROPERTY(bool built READ built NOTIFY builtChanged)
    Q_PROPERTY(bool contentVisible READ contentVisible NOTIFY contentVisibleChanged)
    Q_PROPERTY(bool movableEnabled READ movableEnabled NOTIFY movableChanged)
    // The page content drags the window: the page allows it and no control suspended it.
    Q_PROPERTY(bool movable READ movable NOTIFY movableChanged)
    Q_PROPERTY(bool resizable READ resizable NOTIFY pageChanged)
    Q_PROPERTY(QObject *requireMovable READ requireMovableObject CONSTANT)

public:
    static constexpr qint64 kInvisibleMs = 100;

    explicit PageContainerState(WindowManager &windowManager, QObject *parent = nullptr);
    ~PageContainerState() override;

    BasePage *page() const { return _page; }
    BasePageState *pageState() const { return _pageState; }
    QUrl pageView() const;
    bool built() const { return _builtPage != nullptr; }
    bool contentVisible() const { return _visible; }
    bool movableEnabled() const { return _movableEnabled; }
    bool movable() const;
    bool resizable() const;
    RequireMovable *requireMovable() const { return _requireMovable; }

    // Shows `page` (taking it over); the page shown before leaves with its state.
    void switchPage(BasePage *page);
    // Drops the content now and builds it again 100 ms later.
    void invisibleForAWhile();
    Q_INVOKABLE void enableMovable(bool enabled);

    // Presses on the container's own move and resize areas.
    Q_INVOKABLE void startWindowDrag();
    Q_INVOKABLE void startWindowResize(int edges);

    // Whether the container's view exists in the window; page switches wait for it.
    bool mounted() const { return _mounted; }
    void setMounted(bool mounted);

    // Where page views are loaded from.
    QUrl qmlBaseUrl() const { return _qmlBaseUrl; }
    void setQmlBaseUrl(const QUrl &url) { _qmlBaseUrl = url; }

signals:
    void pageChanged();
    void builtChanged();
    void contentVisibleChanged();
    void movableChanged();
    void mountedChanged();

private:
    QObject *requireMovableObject() const;
    // Builds the page, or drops it, as the page and the visibility now ask.
    void _rebuild();

    WindowManager &_windowManager;
    QPointer<BasePage> _page;
    QPointer<BasePage> _builtPage;
    QPointer<BasePageState> _pageState;
    RequireMovable *_requireMovable;
    bool _movableEnabled = true;
    bool _visible = true;
    bool _mounted = false;
    QUrl _qmlBaseUrl;
    Timer _invisibleTimer;
};
