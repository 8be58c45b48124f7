#include "business/voice/list/VoiceListService.h"

#include "framework/utils/Console.h"

namespace {

VoiceListService::ShowHandler &showHandler()
{
    static VoiceListService::ShowHandler handler;
    return handler;
}

VoiceListService::LoginHandler &loginHandler()
{
    static VoiceListService::LoginHandler handler;
    return handler;
}

} // namespace

void VoiceListService::show(const std::optional<QString> &bookName)
{
    Console::log(QStringLiteral("[Voice]show voice list/") + bookName.value_or(QString()));
    if (showHandler())
        showHandler()(bookName);
}

void VoiceListService::showLogin(QObject *context)
{
    Console::log(QStringLiteral("[Voice]show login"));
    if (loginHandler())
        loginHandler()(context);
}

void VoiceListService::setShowHandler(ShowHandler handler)
{
    showHandler() = std::move(handler);
}

void VoiceListService::setLoginHandler(LoginHandler handler)
{
    loginHandler() = std::move(handler);
}
