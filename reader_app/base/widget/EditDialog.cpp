/*
 * Opens the single-line edit dialog from WidgetLoader on the page's overlay layer, with a
 * DialogHandle as the view's way to answer. The handle's answer turns the edited text into a
 * string for the confirm callback; closing without an answer calls nothing.
 */
#include "base/widget/EditDialog.h"

#include "base/widget/DialogHandle.h"
#include "base/widget/WidgetLoader.h"
#include "framework/core/BasePageState.h"
#include "framework/utils/Console.h"

#include <QQuickItem>

#include <utility>

EditDialog::EditDialog(BasePageState *context, QString title, QString initialText, QString confirm,
                       QString cancel, int maxLength, QString hint,
                       std::function<void(const QString &)> onConfirm)
    : _context(context)
    , _title(std::move(title))
    , _initialText(std::move(initialText))
    , _confirm(std::move(confirm))
    , _cancel(std::move(cancel))
    , _maxLength(maxLength)
    , _hint(std::move(hint))
    , _onConfirm(std::move(onConfirm))
{
}

QQuickItem *EditDialog::show()
{
    Console::log(QStringLiteral("[EditDialog] show"));
    // Without a context or overlay layer the dialog is logged and dropped.
    QQuickItem *layer = _context ? _context->overlayLayer() : nullptr;
    if (!layer) {
        Console::log(QStringLiteral("[EditDialog] no context, dropped"));
        return nullptr;
    }
    // The callback is copied into the handle, so it stays usable after this EditDialog is gone.
    auto *handle = new DialogHandle([onConfirm = _onConfirm](const QVariant &text) {
        if (onConfirm)
            onConfirm(text.toString());
    });
    // `editedText` starts equal to `initialText`, so confirming straight away returns the original
    // text.
    QQuickItem *dialog = WidgetLoader::create(
        layer, QStringLiteral("EditDialog.qml"),
        {{QStringLiteral("handle"), QVariant::fromValue<QObject *>(handle)},
         {QStringLiteral("title"), _title},
         {QStringLiteral("initialText"), _initialText},
         {QStringLiteral("editedText"), _initialText},
         {QStringLiteral("confirmText"), _confirm},
         {QStringLiteral("cancelText"), _cancel},
         {QStringLiteral("maxLength"), _maxLength},
         {QStringLiteral("hintText"), _hint}});
    if (!dialog) {
        // Nothing owns the handle yet, so it is deleted here; once attached it becomes the
        // dialog's child and goes with it.
        delete handle;
        return nullptr;
    }
    handle->attach(dialog);
    return dialog;
}
