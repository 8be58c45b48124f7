/*
 * Shows alert dialogs in the page's overlay layer and queues those that cannot or should not open
 * yet. Queued alerts open one at a time: each one's close callback clears _keptShown and opens the
 * next. injectContext drains the queue once a context with an overlay layer exists. Alerts opened
 * directly do not set _keptShown, so they never hold back the queue.
 */
#include "base/widget/AlertUtils.h"

#include "base/widget/DialogHandle.h"
#include "base/widget/WidgetLoader.h"
#include "framework/core/BasePageState.h"
#include "framework/utils/Console.h"

#include <QQmlComponent>
#include <QQuickItem>

#include <exception>

AlertUtils &AlertUtils::fAlert()
{
    static AlertUtils alert;
    return alert;
}

void AlertUtils::injectContext(BasePageState *context)
{
    AlertUtils &alert = fAlert();
    alert._context = context;
    alert._showKept();
}

QQuickItem *AlertUtils::showAlert(const QString &title, Options options)
{
    const bool ready = _context && _context->overlayLayer();
    // Behind the kept ones, so that the user meets the questions in the order they were asked.
    if (!ready || options.waitsItsTurn || !_kept.isEmpty() || _keptShown) {
        if (!ready)
            Console::log(QStringLiteral("[Alert] no context yet, kept: ") + title);
        else if (!_kept.isEmpty() || _keptShown)
            Console::log(QStringLiteral("[Alert] waits its turn: ") + title);
        // Worked case: with a context, an empty queue and nothing queued on screen, an alert with
        // waitsItsTurn is queued and opened at once, so its dialog is returned. Behind another
        // alert, the call returns nullptr.
        const bool next = ready && _kept.isEmpty() && !_keptShown;
        // The buttons are also kept as QPointer, so a component deleted while its alert waits is
        // dropped rather than handed to the dialog.
        QList<QPointer<QQmlComponent>> buttons(options.buttons.begin(), options.buttons.end());
        _kept.append({title, std::move(options), std::move(buttons)});
        QQuickItem *shown = _showKept();
        return next ? shown : nullptr;
    }
    return _open(title, std::move(options), {});
}

QStringList AlertUtils::waiting() const
{
    QStringList titles;
    for (const Kept &kept : _kept)
        titles.append(kept.title);
    return titles;
}

QQuickItem *AlertUtils::_showKept()
{
    while (!_keptShown && !_kept.isEmpty() && _context && _context->overlayLayer()) {
        Kept next = _kept.takeFirst();
        next.options.buttons.clear();
        for (const QPointer<QQmlComponent> &button : next.buttons) {
            if (button)
                next.options.buttons.append(button);
        }
        // When _open fails, _keptShown stays null and the loop moves on, so that alert is dropped.
        _keptShown = _open(next.title, std::move(next.options), [] {
            AlertUtils &alert = fAlert();
            alert._keptShown = nullptr;
            alert._showKept();
        });
    }
    return _keptShown;
}

QQuickItem *AlertUtils::_open(const QString &title, Options options, std::function<void()> onClosed)
{
    try {
        // Each dialog answers to its own callback, so a later alert never takes this one's answer.
        auto *handle = new DialogHandle(
            [callBack = std::move(options.clickCallBack)](const QVariant &value) {
                if (callBack)
                    callBack(value.toInt() == int(AlertAction::confirm) ? AlertAction::confirm
                                                                         : AlertAction::cancel);
            },
            std::move(onClosed));
        QVariantList buttons;
        for (QQmlComponent *button : options.buttons)
            buttons.append(QVariant::fromValue<QObject *>(button));
        QQuickItem *dialog = WidgetLoader::create(
            _context->overlayLayer(), QStringLiteral("AlertDialog.qml"),
            {{QStringLiteral("handle"), QVariant::fromValue<QObject *>(handle)},
             {QStringLiteral("title"), title},
             {QStringLiteral("content"), options.content},
             {QStringLiteral("buttons"), buttons},
             {QStringLiteral("barrierDismissible"), options.barrierDismissible},
             {QStringLiteral("confirmText"), options.confirm},
             {QStringLiteral("cancelText"), options.cancel}});
        if (!dialog) {
            // The handle is not attached to any dialog yet, so it is deleted here.
            delete handle;
            return nullptr;
        }
        handle->attach(dialog);
        Console::log(QStringLiteral("[Alert] show: ") + title);
        return dialog;
    } catch (const std::exception &error) {
        Console::log(QStringLiteral("[Alert] cannot open: ") + QString::fromUtf8(error.what()));
    }
    return nullptr;
}
