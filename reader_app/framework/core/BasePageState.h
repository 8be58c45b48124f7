#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>

// What a page keeps while it is in the window: made when the page is built into the container,
// initialised at once, and disposed when the page leaves (or is hidden during a switch).
class BasePageState : public QObject {
    Q_OBJECT
    // The layer over the page on which dialogs, alerts and toasts open; set by the page's view.
    Q_PROPERTY(QQuickItem *overlayLayer READ overlayLayer WRITE setOverlayLayer NOTIFY
                   overlayLayerChanged)

public:
    explicit BasePageState(QObject *parent = nullptr);
    ~BasePageState() override;

    virtual void initState();
    // Releases what the page made; the object itself is deleted later.
    virtual void dispose();
    bool disposed() const { return _disposed; }

    QQuickItem *overlayLayer() const { return _overlayLayer; }
    void setOverlayLayer(QQuickItem *layer);

signals:
    void overlayLayerChanged();

private:
    QPointer<QQuickItem> _overlayLayer;
    bool _disposed = false;
};
