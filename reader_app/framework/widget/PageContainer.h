#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class PageContainerState;
class QPointingDevice;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class WindowManager;

// The root view of the application: the frame around the page shown, with the window's resize
// edges. The page manager drives it through its state, and the window's presses reach the state
// before any view sees them.
class PageContainer : public QObject {
    Q_OBJECT

public:
    explicit PageContainer(WindowManager &windowManager, QObject *parent = nullptr);
    ~PageContainer() override;

    PageContainerState *state() const { return _state; }

    // Builds the container's view into `window` with `engine`; from then on it counts as
    // mounted. Answers false (and logs why) when the view cannot be made.
    bool mount(QQmlEngine &engine, QQuickWindow *window);
    QQuickItem *rootItem() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The views let go of a press taken from them, with no click or tap: it ends for them far
    // outside the window.
    void _releaseInViews();

    PageContainerState *_state;
    QPointer<QQuickItem> _root;
    QPointer<QQuickWindow> _window;
    // The press's own device: the views keep their hold of a press per device.
    QPointer<const QPointingDevice> _pressDevice;
    bool _releasing = false;
};
