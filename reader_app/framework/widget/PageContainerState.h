#pragma once

#include "framework/core/BasePage.h"
#include "framework/core/BasePageState.h"
#include "framework/core/TimeSource.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QQuickItem;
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

public:
    static constexpr qint64 kInvisibleMs = 100;
    // How often the button is looked at while the window manager has a press.
    static constexpr qint64 kHandedOverCheckMs = 25;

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

    // The left button's presses on the window, as the window sees them before any view: where
    // it went down, each move with whether the button is still held, and its release. They
    // drag the window by the content of a movable page, and they end what the window manager
    // was handed.
    void pointerPressed(QPointF scenePosition, QPointF globalPosition);
    void pointerMoved(QPointF globalPosition, bool held);
    void pointerReleased();

    // A drag area was pressed (the title bar, the page): once the press moves past the drag
    // distance, the window manager moves the window; a press that ends before is a click. A
    // resize edge was pressed: the window manager resizes the window at once. Either takes the
    // press under way, once: a drag is a drag only while its own press lasts, and a press the
    // window manager has is nothing else's. A press read after its button went up (the app was
    // busy) is not handed over, and a move or resize handed over is ended once the button is
    // up, in case the window manager took it only then: a window never follows a pointer with
    // no button held.
    Q_INVOKABLE void startWindowDrag();
    Q_INVOKABLE void startWindowResize(int edges);

    // The press under way, counted from the first; 0 while none is.
    quint64 pressSerial() const { return _press ? _pressCount : 0; }

    // The controls inside IgnoreMovable: a press that starts on one never drags the window. A
    // control is forgotten once it is destroyed.
    Q_INVOKABLE void addIgnoredControl(QQuickItem *control);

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
    // The press under way was taken from the views, which see no more of it: the window
    // manager has it (and takes its release), or the window follows it. They should let go
    // of it as if it had been released away from them.
    void pressTaken();

private:
    struct Press {
        QPointF globalPosition;
        QPointF lastPosition;
        bool onIgnoredControl = false;
        // A drag area asked for the window manager's move once the press drags.
        bool windowDrag = false;
        // The window manager has the press.
        bool handedOver = false;
        bool taken = false;
    };

    // Builds the page, or drops it, as the page and the visibility now ask.
    void _rebuild();
    bool _dragsPast(QPointF globalPosition) const;
    // Gives the press to the window manager to move (no edges) or resize the window.
    void _handOver(Qt::Edges edges);
    void _take();
    void _endPress();
    // The button went up after the window manager took a press.
    void _endHandedOver();
    bool _onIgnoredControl(QPointF scenePosition) const;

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
    // Watches the button while the window manager has a press; what it has is named for the log.
    Timer _handedOverCheck;
    QString _handedOver;
    std::optional<Press> _press;
    quint64 _pressCount = 0;
    QList<QPointer<QQuickItem>> _ignoredControls;
};
