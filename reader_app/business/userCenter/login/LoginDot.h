#pragma once

#include <QString>

// The one usage event of the login dialog. Nothing typed into the dialog is ever sent with it.
class LoginDot {
public:
    // A login from the dialog succeeded ("1") or failed ("0").
    static void evtkClickSignInInSignIn(const QString &ev);
};
