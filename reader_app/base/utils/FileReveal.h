#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>

#include <optional>

// Shows a file to the user in the desktop's file manager: selected in its folder through
// org.freedesktop.FileManager1 on the session bus, or, where no file manager answers there,
// its folder opened by the desktop's default handler. UI thread only.
class FileReveal {
public:
    static constexpr int kCallTimeoutMs = 10000;

    // Completes with whether the file or its folder was shown.
    static QCoro::Task<bool> show(QString path);

    // The bus to ask (tests: a private one); none restores the session bus.
    static void setBus(std::optional<QDBusConnection> bus);
};
