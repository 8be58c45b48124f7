/*
 * Sends the login result event, with its outcome as the only field.
 */
#include "business/userCenter/login/LoginDot.h"

#include "base/track/EventTracker.h"

void LoginDot::evtkClickSignInInSignIn(const QString &ev)
{
    EventTracker::track(QStringLiteral("sign_in.click.click_sign_in.book-0607"), {{QStringLiteral("ev"), ev}});
}
