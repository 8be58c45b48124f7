#pragma once

#include "framework/core/TimeSource.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class BasePageState;
class QQuickItem;

// The toast facility: the context the toasts are drawn over, the toast on screen and the ones
// waiting behind it. A toast stays for its display time, fades out, and then the next one shows.
class ToastQueue : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
    Q_PROPERTY(bool fading READ fading NOTIFY changed)
    Q_PROPERTY(int fadeDuration READ fadeDuration NOTIFY changed)
    Q_PROPERTY(int gravity READ gravity NOTIFY changed)

public:
    enum Gravity { top, center, bottom };
    Q_ENUM(Gravity)

    struct Toast {
        QString message;
        qint64 duration = 2500;
        Gravity gravity = center;
        int fadeDuration = 350;
    };

    explicit ToastQueue(QObject *parent = nullptr);
    ~ToastQueue() override;

    // Puts its view on the context's overlay layer; later toasts are drawn there. The toast on
    // screen was seen over the page it leaves, and ends with it.
    void setContext(BasePageState *context);
    bool hasContext() const;
    BasePageState *context() const;
    // Without a context the toast waits for one (false); it shows once a context is set.
    bool enqueue(const Toast &toast);
    // Drops the toast on screen and every waiting one.
    void clear();

    QString message() const { return _current.message; }
    bool showing() const { return _showing; }
    bool fading() const { return _fading; }
    int fadeDuration() const { return _current.fadeDuration; }
    int gravity() const { return _current.gravity; }
    QStringList waiting() const;

signals:
    void changed();

private:
    void _showNext();
    void _endShown();
    // When a toast leaves the screen, so that a wait for the next one knows it may come.
    void _logEnded() const;

    QPointer<BasePageState> _context;
    QPointer<QQuickItem> _view;
    QList<Toast> _queue;
    Toast _current;
    bool _showing = false;
    bool _fading = false;
    Timer _timer;
};
