#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class PageContainerState;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class WindowManager;

// The root view of the application: the frame around the page shown, with the window's resize
// edges. The page manager drives it through its state.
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

private:
    PageContainerState *_state;
    QPointer<QQuickItem> _root;
};
