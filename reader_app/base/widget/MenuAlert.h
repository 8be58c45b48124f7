#pragma once

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>

#include <functional>

class DialogHandle;
class QQuickItem;

// How the menu looks, and who hears that it closed.
struct MenuAlertOptions {
    QColor bgColor = Qt::white;
    QColor textColor = Qt::black;
    int textSize = 12;
    // Called once the menu has closed, whichever way.
    std::function<void()> onClosed;
};


// The shared right-click menu. One menu at a time: a request while one is open only closes it.
class MenuAlert : public QObject {
    Q_OBJECT

public:
    using Options = MenuAlertOptions;

    static constexpr qint64 kItemCallbackDelayMs = 10;

    static MenuAlert &instance();

    // Opens over the window of `context` with its top-left at `offset` (window coordinates). The
    // chosen index reaches `clickCallBack` 10 ms after the menu has gone, and only while
    // `context` still exists.
    void showMenuAlert(QQuickItem *context, const QStringList &items, QPointF offset,
                       std::function<void(int)> clickCallBack, Options options);
    // For views: the callback is a function taking the index.
    Q_INVOKABLE void showMenuAlert(QQuickItem *context, const QStringList &items, QPointF offset,
                                   const QJSValue &clickCallBack, const QColor &bgColor,
                                   const QColor &textColor, int textSize);

    bool isDialogShowing() const { return _isDialogShowing; }
    // The open menu's view, or null.
    QQuickItem *openMenu() const;

private:
    MenuAlert() = default;

    bool _isDialogShowing = false;
    QPointer<DialogHandle> _open;
};

inline void showMenuAlert(QQuickItem *context, const QStringList &items, QPointF offset,
                          std::function<void(int)> clickCallBack, MenuAlert::Options options = {})
{
    MenuAlert::instance().showMenuAlert(context, items, offset, std::move(clickCallBack),
                                        std::move(options));
}
