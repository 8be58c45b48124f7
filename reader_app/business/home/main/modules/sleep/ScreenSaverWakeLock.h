#pragma once

#include "business/home/main/modules/sleep/DisplayWakeLock.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <optional>

// The desktop's screensaver inhibit (org.freedesktop.ScreenSaver Inhibit/UnInhibit) on the
// session bus. Without a session bus, or without a screensaver service on it, nothing is held
// and one line is logged. UI thread only.
class ScreenSaverWakeLock : public QObject, public DisplayWakeLock {
    Q_OBJECT

public:
    static constexpr int kCallTimeoutMs = 10000;
    static inline const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

    using BusSource = std::function<QDBusConnection()>;

    // `bus` is asked at the first `keepOn`; none: the session bus.
    explicit ScreenSaverWakeLock(BusSource bus = {}, QObject *parent = nullptr);
    ~ScreenSaverWakeLock() override;

    void keepOn() override;
    void release() override;

    // The inhibit is held (its cookie has come back and it was not given up since).
    bool isHeld() const { return _cookie.has_value(); }

private:
    void _inhibit();
    void _onInhibited(std::optional<uint> cookie, const QString &error);
    void _unInhibit();

    BusSource _busSource;
    std::optional<QDBusConnection> _bus;
    bool _wanted = false;
    bool _pending = false;
    bool _unavailableLogged = false;
    std::optional<uint> _cookie;
};
