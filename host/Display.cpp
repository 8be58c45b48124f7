/*
 * Checks, before any Qt application object exists, whether the platforms a launch would use can
 * reach a display. canOpenDisplay builds the ordered list of platforms to try and returns true at
 * the first one that opens. X11 is probed with an xcb connection and Wayland with a Unix socket;
 * both are closed right after the probe.
 */
#include "Display.h"

#include <QFile>

#include <xcb/xcb.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace host {

namespace {

bool canOpenX11(const QString &display)
{
    const QByteArray name = QFile::encodeName(display);
    // An empty name is passed as null, so xcb falls back to the DISPLAY environment variable.
    xcb_connection_t *connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    // xcb_connect returns a connection object even when it fails, so it is disconnected whatever
    // the result.
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

// As libwayland finds the compositor: a socket handed down, else WAYLAND_DISPLAY (or
// "wayland-0") in the runtime folder.
bool canOpenWayland()
{
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return true;
    QString name = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    if (!name.startsWith(QLatin1Char('/'))) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        name = runtime + QLatin1Char('/') + name;
    }
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    // The address was zeroed by its initializer, and the path needs room for its terminating zero,
    // so a path as long as sun_path is refused rather than cut short.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool opened = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return opened;
}

} // namespace

bool canOpenDisplay(const CommandLine &line)
{
    QString asked = line.platform;
    if (asked.isEmpty())
        asked = qEnvironmentVariable("QT_QPA_PLATFORM");
    // A value made only of semicolons is not empty but splits into no platforms, so the loop below
    // is skipped and false is returned.
    QStringList platforms = asked.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (asked.isEmpty()) {
        platforms = {QStringLiteral("xcb")};
        if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
            platforms.append(QStringLiteral("wayland"));
    }
    for (const QString &platform : std::as_const(platforms)) {
        // A platform's arguments follow its name after a colon.
        const QString name = platform.section(QLatin1Char(':'), 0, 0);
        // Example: "wayland-egl" starts with "wayland" and is probed as Wayland; "offscreen" is
        // neither, so the condition is true and the launch goes on.
        if (name == QLatin1String("xcb") ? canOpenX11(line.display)
                                          : !name.startsWith(QLatin1String("wayland")) || canOpenWayland())
            return true;
    }
    return false;
}

} // namespace host
