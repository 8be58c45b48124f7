#pragma once

#include <QString>

#include <functional>
#include <optional>

class QObject;

// Opens the voice list dialog and asks for the login dialog.
class VoiceListService {
public:
    using ShowHandler = std::function<void(const std::optional<QString> &bookName)>;

    // The voice list on the main page's context, for the open book; nothing without that
    // context, and nothing more while a list is open.
    static void show(const std::optional<QString> &bookName);
    // The login dialog on the calling view's context.
    static void showLogin(QObject *context);
    // Whether a voice list is open now.
    static bool isShowing();

    // A handler takes the place of the dialog (tests); empty restores the dialog.
    static void setShowHandler(ShowHandler handler);
};
