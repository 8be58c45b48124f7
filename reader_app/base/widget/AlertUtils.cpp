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
    fAlert()._context = context;
}

QQuickItem *AlertUtils::showAlert(const QString &title, Options options)
{
    QQuickItem *layer = _context ? _context->overlayLayer() : nullptr;
    if (!layer) {
        Console::log(QStringLiteral("[Alert] no context yet, dropped: ") + title);
        return nullptr;
    }
    try {
        // Each dialog answers to its own callback, so a later alert never takes this one's answer.
        auto *handle = new DialogHandle([callBack = std::move(options.clickCallBack)](const QVariant &value) {
            if (callBack)
                callBack(value.toInt() == int(AlertAction::confirm) ? AlertAction::confirm
                                                                     : AlertAction::cancel);
        });
        QVariantList buttons;
        for (QQmlComponent *button : options.buttons)
            buttons.append(QVariant::fromValue<QObject *>(button));
        QQuickItem *dialog = WidgetLoader::create(
            layer, QStringLiteral("AlertDialog.qml"),
            {{QStringLiteral("handle"), QVariant::fromValue<QObject *>(handle)},
             {QStringLiteral("title"), title},
             {QStringLiteral("content"), options.content},
             {QStringLiteral("buttons"), buttons},
             {QStringLiteral("barrierDismissible"), options.barrierDismissible},
             {QStringLiteral("confirmText"), options.confirm},
             {QStringLiteral("cancelText"), options.cancel}});
        if (!dialog) {
            delete handle;
            return nullptr;
        }
        handle->attach(dialog);
        return dialog;
    } catch (const std::exception &error) {
        Console::log(QStringLiteral("[Alert] cannot open: ") + QString::fromUtf8(error.what()));
    }
    return nullptr;
}
