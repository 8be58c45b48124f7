#pragma once

#include <QString>

#include <functional>
#include <optional>

class QObject;

// Where the voice list dialog and the login dialog are asked for. Neither dialog exists yet:
// a request is logged and handed to the handler installed (by tests, later by the dialogs).
class VoiceListService {
public:
    using ShowHandler = std::function<void(const std::optional<QString> &bookName)>;
    using LoginHandler = std::function<void(QObject *context)>;

    // The voice list on the main page's context, for the open book.
    static void show(const std::optional<QString> &bookName);
    // The login dialog on the calling view's context.
    static void showLogin(QObject *context);

    static void setShowHandler(ShowHandler handler);
    static void setLoginHandler(LoginHandler handler);
};
