#pragma once

// logind on a private bus, for the host's suspend watch.

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QStringList>

#include <mutex>
#include <vector>

#include <poll.h>
#include <unistd.h>

// logind's manager object as far as the host uses it: Inhibit hands out one end of a pipe
// and keeps the other, so the test sees when the host lets go of it; PrepareForSleep is sent
// when the test says.
class FakeLogin1 final : public QDBusVirtualObject {
public:
    struct Inhibitor {
        QStringList arguments;
        int keptEnd;
    };

    explicit FakeLogin1(QDBusConnection bus) : _bus(std::move(bus)) {}

    ~FakeLogin1() override
    {
        for (const Inhibitor &inhibitor : _inhibitors)
            ::close(inhibitor.keptEnd);
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != "org.freedesktop.login1.Manager" || message.member() != "Inhibit")
            return false;
        int ends[2];
        if (::pipe(ends) != 0) {
            connection.send(message.createErrorReply(QDBusError::Failed, "no pipe"));
            return true;
        }
        QStringList arguments;
        for (const QVariant &argument : message.arguments())
            arguments.append(argument.toString());
        {
            std::lock_guard lock(_mutex);
            _inhibitors.push_back({arguments, ends[0]});
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        ::close(ends[1]); // the reply carries its own copy
        return true;
    }

    QString introspect(const QString &) const override { return {}; }

    void prepareForSleep(bool sleeping)
    {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1",
                                                         "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << sleeping;
        _bus.send(signal);
    }

    std::vector<Inhibitor> inhibitors() const
    {
        std::lock_guard lock(_mutex);
        return _inhibitors;
    }

    // Inhibitors whose other end is still open somewhere.
    int held() const
    {
        std::lock_guard lock(_mutex);
        int open = 0;
        for (const Inhibitor &inhibitor : _inhibitors) {
            pollfd watch{inhibitor.keptEnd, POLLIN, 0};
            if (::poll(&watch, 1, 0) == 0)
                ++open;
        }
        return open;
    }

private:
    QDBusConnection _bus;
    mutable std::mutex _mutex;
    std::vector<Inhibitor> _inhibitors;
};
