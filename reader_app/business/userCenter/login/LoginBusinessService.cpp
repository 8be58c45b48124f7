/*
 * Owns the single login dialog: showLoginAlert builds a view model, parents it to a dialog handle
 * and opens the QML dialog, keeping the handle, view model and requesting context in guarded
 * pointers. The handle's close callback disposes the view model and clears the context, and
 * dialog() and viewModel() return null unless that handle is still open.
 */
#include "business/userCenter/login/LoginBusinessService.h"

#include "base/user/UserInfoService.h"
#include "base/widget/AlertUtils.h"
#include "base/widget/DialogHandle.h"
#include "base/widget/WidgetLoader.h"
#include "business/userCenter/login/LoginViewModel.h"
#include "framework/core/Detached.h"
#include "framework/utils/Console.h"

LoginBusinessService &LoginBusinessService::instance()
{
    static LoginBusinessService service;
    return service;
}

void LoginBusinessService::showLoginAlert(QObject *context)
{
    // A handle that exists but is closed does not block a new dialog.
    if (_handle && _handle->isOpen()) {
        Console::log(QStringLiteral("[Login] login alert already shown"));
        return;
    }
    Console::log(QStringLiteral("[Login] show login alert"));
    _context = context;
    auto *viewModel = new LoginViewModel();
    // Guarded, so the close callback does nothing once the view model is gone.
    QPointer<LoginViewModel> watched(viewModel);
    auto *handle = new DialogHandle([](const QVariant &) {}, [this, watched] {
        // The view model goes with its dialog; its countdown stops here.
        if (watched)
            watched->dispose();
        _context = nullptr;
    });
    viewModel->setParent(handle);
    _handle = WidgetLoader::openDialog(QStringLiteral("../../business/userCenter/login/LoginWidget.qml"), viewModel,
                                       handle, QStringLiteral("[Login]"));
    // A failed open keeps no view model on record.
    _viewModel = _handle ? viewModel : nullptr;
}

void LoginBusinessService::dismissLoginAlert()
{
    if (_handle)
        _handle->close();
    // Cleared here too, whether or not a handle existed.
    _context = nullptr;
}

bool LoginBusinessService::isLogin() const
{
    return UserInfoService::instance().isLogin;
}

QQuickItem *LoginBusinessService::dialog() const
{
    return _handle && _handle->isOpen() ? _handle->dialog() : nullptr;
}

LoginViewModel *LoginBusinessService::viewModel() const
{
    return dialog() ? _viewModel.data() : nullptr;
}

void LoginBusinessService::confirmLogout()
{
    AlertUtils::Options options;
    options.clickCallBack = [](AlertAction action) {
        if (action == AlertAction::confirm)
            runDetached(UserInfoService::instance().logout(), QStringLiteral("[User] logout failed: "));
    };
    showAlert(QStringLiteral("确认登出?"), std::move(options));
}
