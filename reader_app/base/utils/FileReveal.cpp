/*
 * Asks the file manager over D-Bus to select the file. When the bus is not connected, or the call
 * fails or times out, it opens the file's folder with the desktop's default handler instead. The
 * bus is the session bus unless setBus installed another.
 */
#include "base/utils/FileReveal.h"

#include "base/utils/AsyncWait.h"
#include "framework/utils/Console.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <memory>

namespace {

std::optional<QDBusConnection> &busSlot()
{
    static std::optional<QDBusConnection> bus;
    return bus;
}

QDBusConnection bus()
{
    return busSlot() ? *busSlot() : QDBusConnection::sessionBus();
}

} // namespace

void FileReveal::setBus(std::optional<QDBusConnection> connection)
{
    busSlot() = std::move(connection);
}

QCoro::Task<bool> FileReveal::show(QString path)
{
    const QFileInfo file(path);
    bool shown = false;
    QDBusConnection connection = bus();
    if (connection.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // One file URI, built from the absolute path, and an empty second argument.
        call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
        // The watcher is made inside the start function and read after resuming, so it lives in
        // storage that both can reach.
        auto watcher = std::make_shared<QDBusPendingCallWatcher *>(nullptr);
        std::function<void(AsyncWait::Resume)> start = [&connection, &call, watcher](AsyncWait::Resume resume) {
            *watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, kCallTimeoutMs));
            QObject::connect(*watcher, &QDBusPendingCallWatcher::finished, *watcher, [resume] { resume(); });
        };
        co_await AsyncWait::until(std::move(start));
        const QDBusPendingReply<> reply = **watcher;
        (*watcher)->deleteLater();
        shown = !reply.isError();
        if (!shown)
            Console::log(QStringLiteral("[FileReveal] no file manager on the bus: ") + reply.error().message());
    }
    if (!shown)
        shown = QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
    co_return shown;
}
