#pragma once

#include "base/widget/AlertAction.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class BasePageState;
class QQmlComponent;

// How an alert is shown and answered.
struct AlertOptions {
    QString content;
    // Own buttons in place of the standard pair; they handle their own taps.
    QList<QQmlComponent *> buttons;
    bool barrierDismissible = false;
    std::function<void(AlertAction)> clickCallBack;
    QString confirm = QStringLiteral("确认");
    QString cancel = QStringLiteral("取消");
    // Shows only once the alerts on screen that waited their turn, and those asked for before
    // it, have closed: questions asked together meet the user one at a time, in order.
    bool waitsItsTurn = false;
};

class QQuickItem;

// The shared confirmation dialog, opened over the main page's context.
class AlertUtils {
public:
    using Options = AlertOptions;

    static AlertUtils &fAlert();
    // The alerts kept until now begin to show.
    static void injectContext(BasePageState *context);

    // Does not wait for the answer: it arrives through this dialog's own callback. Returns the
    // dialog, or null when it is not on screen yet: an alert asked for before the page can show
    // it is kept (and logged), and so is one that waits its turn behind another and one asked
    // for while kept ones wait; they show once the page is ready, one after another in the order
    // they were asked for.
    QQuickItem *showAlert(const QString &title, Options options = {});

    // The titles of the kept alerts not yet shown, the next one first.
    QStringList waiting() const;

private:
    struct Kept {
        QString title;
        Options options;
        // The caller's own buttons may go while the alert waits.
        QList<QPointer<QQmlComponent>> buttons;
    };

    AlertUtils() = default;
    QQuickItem *_open(const QString &title, Options options, std::function<void()> onClosed);
    // Opens the next kept alerts while none of them is on screen; answers the one it opened
    // last.
    QQuickItem *_showKept();

    QPointer<BasePageState> _context;
    QList<Kept> _kept;
    // The kept alert on screen: the next one shows when it closes.
    QPointer<QQuickItem> _keptShown;
};

inline QQuickItem *showAlert(const QString &title, AlertUtils::Options options = {})
{
    return AlertUtils::fAlert().showAlert(title, std::move(options));
}
