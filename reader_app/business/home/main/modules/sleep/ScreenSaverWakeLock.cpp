/*
 * Holds the desktop screensaver inhibit over D-Bus while it is wanted. _wanted records the
 * caller's wish, _pending an Inhibit call in flight, and _cookie the held inhibit. keepOn starts
 * at most one call, whose reply lands in _onInhibited; _unInhibit returns the cookie and forgets
 * it.
 */
#include "business/home/main/modules/sleep/ScreenSaverWakeLock.h"

#include "framework/utils/Console.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

ScreenSaverWakeLock::ScreenSaverWakeLock(BusSource bus, QObject *parent)
    : QObject(parent)
    , _busSource(std::move(bus))
{
}

ScreenSaverWakeLock::~ScreenSaverWakeLock()
{
    // Cleared first so a reply cannot re-hold; the watcher's connection has this object as context
    // and goes with it.
    _wanted = false;
    _unInhibit();
}

void ScreenSaverWakeLock::keepOn()
{
    _wanted = true;
    // A held cookie or a call in flight already covers the wish; a second Inhibit would leave a
    // cookie no one returns.
    if (_cookie || _pending)
        return;
    _inhibit();
}

void ScreenSaverWakeLock::release()
{
    _wanted = false;
    // An inhibit still on its way is given up when its cookie arrives.
    _unInhibit();
}

void ScreenSaverWakeLock::_inhibit()
{
    // Fetched once and kept for every later Inhibit and UnInhibit.
    if (!_bus)
        _bus = _busSource ? _busSource() : QDBusConnection::sessionBus();
    if (!_bus->isConnected()) {
        // std::exchange sets the flag and returns its old value, so only the first failure, here
        // or in _onInhibited, is logged.
        if (!std::exchange(_unavailableLogged, true))
            Console::log(QStringLiteral("[SleepReminder] no session bus, the screen may blank while speaking"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Quorvel听书") << QStringLiteral("正在朗读");
    _pending = true;
    auto *watcher = new QDBusPendingCallWatcher(_bus->asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError())
            _onInhibited(std::nullopt, reply.error().message());
        else
            _onInhibited(reply.value(), {});
    });
}

void ScreenSaverWakeLock::_onInhibited(std::optional<uint> cookie, const QString &error)
{
    _pending = false;
    // On failure _wanted stays as it was; a later keepOn tries again, since neither _cookie nor
    // _pending is set.
    if (!cookie) {
        if (!std::exchange(_unavailableLogged, true))
            Console::log(QStringLiteral("[SleepReminder] screensaver inhibit failed: ") + error);
        return;
    }
    _cookie = cookie;
    // release came while the call was in flight: the fresh cookie is handed straight back.
    if (!_wanted)
        _unInhibit();
}

void ScreenSaverWakeLock::_unInhibit()
{
    if (!_cookie || !_bus)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << *_cookie;
    // Reset before sending, so isHeld turns false at once and a repeated release sends nothing.
    _cookie.reset();
    // Nothing waits for the answer: a screensaver that is gone has dropped the inhibit anyway.
    _bus->call(call, QDBus::NoBlock);
}
