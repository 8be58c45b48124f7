#pragma once

#include "base/widget/AlertAction.h"

#include <QList>
#include <QPointer>
#include <QString>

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
};

class QQuickItem;

// The shared confirmation dialog, opened over the main page's context.
class AlertUtils {
public:
    using Options = AlertOptions;

    static AlertUtils &fAlert();
    static void injectContext(BasePageState *context);

    // Does not wait for the answer: it arrives through this dialog's own callback. Returns the
    // dialog, or null when nothing could be shown (no context yet: dropped and logged).
    QQuickItem *showAlert(const QString &title, Options options = {});

private:
    AlertUtils() = default;
    QPointer<BasePageState> _context;
};

inline QQuickItem *showAlert(const QString &title, AlertUtils::Options options = {})
{
    return AlertUtils::fAlert().showAlert(title, std::move(options));
}
