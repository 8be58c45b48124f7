#pragma once

#include <QPointer>
#include <QString>

class DialogHandle;
class LoginViewModel;
class QObject;
class QQuickItem;

// Opens and closes the login dialog. One object for the process; UI thread only.
class LoginBusinessService {
public:
    static LoginBusinessService &instance();

    // Remembers `context` (the view that asks) and opens the login dialog: modal, closed only by
    // its close icon or a login. While one is open it stays and no second one opens.
    void showLoginAlert(QObject *context);
    // Closes the login dialog by its own handle, whatever was opened above it, and forgets the
    // context. Nothing when none is open.
    void dismissLoginAlert();
    bool isLogin() const;

    // Asks "确认登出?" and logs out on "确认"; shared by every logout button.
    static void confirmLogout();

    // The context of the dialog open now; none after it closed.
    QObject *context() const { return _context; }
    // The open dialog and its view model; null while none is open.
    QQuickItem *dialog() const;
    LoginViewModel *viewModel() const;

private:
    LoginBusinessService() = default;

    QPointer<QObject> _context;
    QPointer<DialogHandle> _handle;
    QPointer<LoginViewModel> _viewModel;
};
