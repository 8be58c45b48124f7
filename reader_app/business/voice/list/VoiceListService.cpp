/*
 * Opens the voice list as a dialog, at most one at a time, unless a handler set by
 * `setShowHandler` takes its place. Each dialog gets a new model. The dialog handle's close
 * callback releases the model, and the handle is also used to tell whether a list is showing.
 */
#include "business/voice/list/VoiceListService.h"

#include "base/widget/DialogHandle.h"
#include "base/widget/WidgetLoader.h"
#include "business/userCenter/login/LoginBusinessService.h"
#include "business/voice/core/VoiceDot.h"
#include "business/voice/list/VoiceListDialogViewModel.h"
#include "framework/core/BasePageState.h"
#include "framework/core/GlobalContext.h"
#include "framework/utils/Console.h"

#include <QPointer>

namespace {

VoiceListService::ShowHandler &showHandler()
{
    static VoiceListService::ShowHandler handler;
    return handler;
}

QPointer<DialogHandle> &openList()
{
    // Becomes null once the dialog handle is deleted.
    static QPointer<DialogHandle> handle;
    return handle;
}

// Closing stops the demo and ends the model's registrations; the model goes after its view.
void release(VoiceListDialogViewModel *model)
{
    // `destroy` first, so the demo stops while the model still hears its end; deletion is deferred
    // to the event loop.
    model->destroy();
    model->dispose();
    model->deleteLater();
}

} // namespace

void VoiceListService::show(const std::optional<QString> &bookName)
{
    Console::log(QStringLiteral("[Voice]show voice list/") + bookName.value_or(QString()));
    // A handler takes every call, even while a dialog is showing.
    if (showHandler()) {
        showHandler()(bookName);
        return;
    }
    if (isShowing())
        return;
    // The model records the guide as shown when it is made: only with a page to show it on.
    BasePageState *context = GlobalContext::get();
    if (!context || !context->overlayLayer()) {
        Console::log(QStringLiteral("[Voice]voice list: no context, dialog dropped"));
        return;
    }
    auto *model = new VoiceListDialogViewModel();
    // The dialog's result is ignored; closing releases the model.
    auto *handle = new DialogHandle([](const QVariant &) {}, [model] { release(model); });
    openList() = WidgetLoader::openDialog(QStringLiteral("../../business/voice/list/VoiceListWidget.qml"), model,
                                          handle, QStringLiteral("[Voice]"));
    // When no dialog opens, the model is released here, and no exposure event is sent.
    if (!openList()) {
        release(model);
        return;
    }
    VoiceDot::evtkExposeVoiceChooseInVoiceChoose(bookName);
}

// True only while the handle exists and reports the dialog open.
bool VoiceListService::isShowing()
{
    return openList() && openList()->isOpen();
}

void VoiceListService::showLogin(QObject *context)
{
    Console::log(QStringLiteral("[Voice]show login"));
    LoginBusinessService::instance().showLoginAlert(context);
}

// An empty handler brings the dialog back.
void VoiceListService::setShowHandler(ShowHandler handler)
{
    showHandler() = std::move(handler);
}
